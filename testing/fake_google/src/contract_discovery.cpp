/*
 * Reads Google's discovery documents into a Contract once per process, and finds the method that a
 * request's HTTP method and path belong to. load_contract parses each listed document, walks its
 * nested resources for methods, and turns each method's path and media upload paths into segment
 * templates. find_method tries every template of every method with that HTTP method and keeps the
 * one that matches the most literal characters.
 */
#include "contract_discovery.hpp"

#include <fstream>
#include <stdexcept>

#include "vexa/fake/google/contract.hpp"

namespace vexa::fake::google_contract {

// The member `key` of a document's object, or an empty object when it has none.
const json& part(const json& object, const char* key) {
  // The static empty object lives for the whole program, so callers can chain part(part(x, "a"),
  // "b") without checking each step.
  static const json none = json::object();
  if (!object.is_object()) return none;
  const auto it = object.find(key);
  return it == object.end() ? none : *it;
}

std::vector<std::string_view> split_path(std::string_view path) {
  std::vector<std::string_view> out;
  // For "/a//b/" the result is "a", "", "b", "": empty segments are kept, and an empty path gives
  // one empty segment.
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  while (true) {
    const auto slash = path.find('/');
    out.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) return out;
    path.remove_prefix(slash + 1);
  }
}

namespace {

// Each name is read as <name>.json from the discovery folder; one missing file stops loading with
// an error.
constexpr const char* kDocuments[] = {"calendar.v3", "chat.v1",   "customsearch.v1", "docs.v1",
                                      "drive.v3",    "forms.v1",  "gmail.v1",        "people.v1",
                                      "script.v1",   "sheets.v4", "slides.v1",       "tasks.v1"};

Template parse_template(std::string_view path) {
  Template out;
  for (std::string_view piece : split_path(path)) {
    Segment s;
    const auto open = piece.find('{');
    const auto close = piece.find('}');
    // A piece without braces in order is a literal. Otherwise only its first {...} counts:
    // "{documentId}:batchUpdate" gives a variable with suffix ":batchUpdate", and "{+name}" spans
    // because a '+' follows the '{'.
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
      s.prefix = std::string(piece);
    } else {
      s.variable = true;
      s.spans = piece.substr(open + 1, 1) == "+";
      s.prefix = std::string(piece.substr(0, open));
      s.suffix = std::string(piece.substr(close + 1));
    }
    out.push_back(std::move(s));
  }
  return out;
}

void add_methods(Api& api, const json& node, const std::string& service_path) {
  if (const auto methods = node.find("methods"); methods != node.end()) {
    for (const auto& [name, definition] : methods->items()) {
      Method m;
      m.api = &api;
      m.id = definition.value("id", name);
      m.http_method = definition.value("httpMethod", "GET");
      m.definition = &definition;
      // The flat path is the exact one: a "{+name}" of the path stands for a pattern ("spaces/*") that
      // only the flat path spells out. Where both have as many segments and the path ends in "{+name}",
      // the flat path's last variable spans segments (a "**" pattern).
      const std::string path = definition.value("path", "");
      // Without a flatPath, the path itself serves as the exact one.
      const std::string flat = definition.value("flatPath", path);
      Template exact = parse_template("/" + service_path + flat);
      const Template loose = parse_template("/" + service_path + path);
      if (exact.size() == loose.size() && !loose.empty() && loose.back().spans) exact.back().spans = true;
      m.templates.push_back(std::move(exact));
      if (definition.value("supportsMediaUpload", false)) {
        for (const auto& [protocol, spec] : part(part(definition, "mediaUpload"), "protocols").items()) {
          std::string upload = spec.value("path", "");
          // The upload path embeds the method's path; replacing that with the flat path gives
          // upload templates the exact patterns too.
          if (const auto at = upload.find(path); at != std::string::npos && !path.empty()) upload.replace(at, path.size(), flat);
          m.templates.push_back(parse_template(upload));
        }
      }
      api.methods.push_back(std::move(m));
    }
  }
  if (const auto resources = node.find("resources"); resources != node.end()) {
    for (const auto& [name, resource] : resources->items()) add_methods(api, resource, service_path);
  }
}

std::unique_ptr<Contract> load_contract() {
  auto contract = std::make_unique<Contract>();
  const std::string folder = vexa::fake::google_discovery_folder();
  for (const char* name : kDocuments) {
    const std::string file = folder + "/" + name + ".json";
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      throw std::runtime_error("fake Google: Google's discovery document " + file +
                               " cannot be read: run scripts/google-discovery (scripts/setup does)");
    }
    auto api = std::make_unique<Api>();
    try {
      api->document = json::parse(in);
    } catch (const json::exception& e) {
      throw std::runtime_error("fake Google: " + file + " is not JSON: " + e.what());
    }
    api->newer_front_end = part(api->document, "parameters").contains("$.xgafv");
    add_methods(*api, api->document, api->document.value("servicePath", ""));
    for (const Method& m : api->methods) {
      for (const Template& t : m.templates) {
        // Only literal first segments become prefixes; google_contract_refusal lets through any
        // request whose first segment is not among them.
        if (!t.empty() && !t.front().variable) contract->prefixes.insert(t.front().prefix);
      }
    }
    contract->apis.push_back(std::move(api));
  }
  return contract;
}

}  // namespace

const Contract& discovery() {
  // The static is initialized on the first call only; if load_contract throws, initialization does
  // not complete and a later call tries again.
  static const std::unique_ptr<Contract> loaded = load_contract();
  return *loaded;
}


namespace {

// Matches `segments` from `si` against `t` from `ti`; `score` counts the literal characters matched, so
// that "files/generateIds" wins over "files/{fileId}".
bool match(const Template& t, std::size_t ti, const std::vector<std::string_view>& segments, std::size_t si,
           std::size_t& score) {
  // Reaching the end of both means a full match; a template that ends with segments left over
  // fails.
  if (ti == t.size()) return si == segments.size();
  if (si == segments.size()) return false;
  const Segment& s = t[ti];
  if (!s.variable) {
    if (segments[si] != s.prefix) return false;
    // The +1 counts the separating slash.
    score += s.prefix.size() + 1;
    return match(t, ti + 1, segments, si + 1, score);
  }
  if (s.spans) {
    // A spanning variable tries the shortest run first and takes the first run that lets the rest
    // of the template match; every segment it covers must be non-empty.
    for (std::size_t end = si + 1; end <= segments.size(); ++end) {
      std::size_t inner = score;
      bool all_filled = true;
      for (std::size_t k = si; k < end; ++k) all_filled = all_filled && !segments[k].empty();
      if (all_filled && match(t, ti + 1, segments, end, inner)) {
        score = inner;
        return true;
      }
    }
    return false;
  }
  const std::string_view seg = segments[si];
  // A single-segment variable must hold at least one character beyond its prefix and suffix.
  // "abc:batchUpdate" matches "{documentId}:batchUpdate" and scores 12, the length of
  // ":batchUpdate".
  if (seg.size() <= s.prefix.size() + s.suffix.size() || !seg.starts_with(s.prefix) || !seg.ends_with(s.suffix)) {
    return false;
  }
  score += s.prefix.size() + s.suffix.size();
  return match(t, ti + 1, segments, si + 1, score);
}

}  // namespace

const Method* find_method(const Contract& c, std::string_view http_method, std::string_view path) {
  const auto segments = split_path(path);
  const Method* best = nullptr;
  std::size_t best_score = 0;
  for (const auto& api : c.apis) {
    for (const Method& m : api->methods) {
      if (m.http_method != http_method) continue;
      for (const Template& t : m.templates) {
        std::size_t score = 0;
        // The literal "generateIds" scores 12 where "{fileId}" scores 0. On a tie, the first match
        // is kept, because only a strictly higher score replaces it.
        if (match(t, 0, segments, 0, score) && (best == nullptr || score > best_score)) {
          best = &m;
          best_score = score;
        }
      }
    }
  }
  return best;
}

}  // namespace vexa::fake::google_contract
