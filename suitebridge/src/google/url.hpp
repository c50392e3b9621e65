#pragma once
// Addresses of Google requests (and of the web links that tools hand back), built so that no caller
// value can change which resource they name:
//
//   auto url = client.url(Host::SheetsApi, "/v4/spreadsheets").segment(p.spreadsheet_id).path(":batchUpdate");
//   auto msg = client.url(Host::ChatApi, "/v1").resource(p.message, "spaces/*/messages/*").path("/reactions");
//   auto file = client.url(Host::DriveApi, "/drive/v3/files").segment(id).query("alt", "media");
//
// Fixed pieces are string literals (`Literal`); every caller value enters through `segment`, `resource` or
// `query`, encoded. A value that cannot be a segment (empty, "." or "..") spoils the address: the first
// such error is kept, later steps do nothing, and the verbs of `GoogleClient` send nothing for it but
// return that error.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "google/endpoints.hpp"
#include "vexa/error.hpp"

namespace suitebridge::google {

// A fixed piece of an address written in the code: a path ("/drive/v3/files"), a custom method
// (":batchUpdate"), a query name ("fields") or a resource pattern ("spaces/*"). Only a string literal
// converts to it, so text built at run time, which may hold caller input, can never stand where a fixed
// piece is expected. A piece holding "?", "#", "%", a space or a control byte does not compile.
class Literal {
 public:
  template <std::size_t N>
  consteval Literal(const char (&text)[N]) : text_(text, N - 1) {
    for (char c : text_) {
      if (c == '?' || c == '#' || c == '%' || c <= ' ' || c == '\x7f') throw "not a fixed piece of an address";
    }
  }
  [[nodiscard]] constexpr std::string_view text() const { return text_; }

 private:
  std::string_view text_;
};

class Url {
 public:
  // `host`'s address followed by `path`.
  Url(const GoogleEndpoints& endpoints, Host host, Literal path);

  // Appends a fixed piece: more path ("/permissions") or a custom method (":batchUpdate").
  Url& path(Literal piece);
  // Appends "/" and `value` as one percent-encoded segment (vexa::http::encode_path_segment): a "/",
  // "?", "#" or ":" in it stays inside the segment. Empty, "." and ".." spoil the address.
  Url& segment(std::string_view value);
  // Appends "/" and `encoded`, a segment that the caller has percent-encoded more strictly than `segment`
  // does (Sheets ranges, where only letters and digits stay). It must be non-empty and hold nothing but
  // ASCII letters, digits, "-", ".", "_", "~" and %XX triples, and must not read "." or ".." (decoded
  // or not); anything else spoils the address, so the text still names exactly one segment.
  Url& encoded_segment(std::string_view encoded);
  // Appends "/" and a resource name given by the caller ("people/c123", "spaces/AAA/messages/BBB"),
  // checked against `pattern`: split at "/", the name's parts match the pattern's one for one; a fixed
  // part must be equal, a "*" takes one part (encoded as `segment` does), and a final "**" takes all the
  // parts left, at least one. A name that does not match spoils the address.
  Url& resource(std::string_view name, Literal pattern);
  // Appends `name=value` to the query, the value form-encoded (vexa::http::form_encode).
  Url& query(Literal name, std::string_view value);
  // Appends `name=value` to the query as written, for fixed values of the code that read plainly
  // unencoded ("fields" = "id,name,mimeType", "mimeType" = "application/pdf"). Caller values go
  // through `query`.
  Url& fixed_query(Literal name, Literal value);

  // The first error of the steps above, or null.
  [[nodiscard]] const vexa::Error* error() const { return error_ ? &*error_ : nullptr; }
  // The address built so far: host, path, then "?" and the query pairs joined by "&".
  [[nodiscard]] std::string text() const;

 private:
  void spoil(vexa::Error error);

  std::string path_;
  std::string query_;
  std::optional<vexa::Error> error_;
};

}  // namespace suitebridge::google
