/*
 * Implements the HTTP client on libcurl easy handles, along with the URL, query and form encoding
 * helpers. Both send overloads call transfer. transfer checks cancellation, validates the method
 * and headers, builds a curl header list, sets up one new easy handle for the call and runs it to
 * the end on the calling thread. The write, header and progress callbacks get pointers to locals
 * of transfer, which stay alive because curl_easy_perform runs inside it. After perform, the body
 * limit, then cancellation, then curl's error code decide the result or its ErrorKind.
 */
#include "vexa/http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include <fmt/format.h>

namespace vexa::http {
namespace {

CURLcode global_init() {
  // A function-local static is initialised once even when several threads arrive together, so
  // curl_global_init runs once per process. Every later call returns the stored code, so a failed
  // init stays failed and each transfer reports it as NotSent.
  static CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
  return code;
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

bool iequals(std::string_view a, std::string_view b) {
  // Case folding covers ASCII A-Z only; any other byte, UTF-8 included, must match exactly, and
  // the sizes must agree first.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// RFC 9110 token characters: method words and header names.
bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    // Control bytes, space, DEL and every byte at or above 0x80 are refused, so "Bad Name" fails
    // here and an empty name fails above.
    if (c <= 0x20 || c >= 0x7f) return false;
    if (std::string_view("\"(),/:;<=>?@[\\]{}").find(char(c)) != std::string_view::npos) return false;
  }
  return true;
}

// The explicit length 3 keeps the NUL in the search set; a plain literal would end at it, and NUL
// bytes would pass.
bool is_header_value(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) == s.npos; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // Only the end strips CR and LF, because header lines arrive with their "\r\n": "X-Thing: a b
  // \r\n" yields the value "a b".
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Where the body of one answer goes, and how much of it may be kept.
struct BodyBuffer {
  std::string* body;
  std::size_t limit;
  bool cut_at_limit;
  bool over_limit = false;
};

// Keeps the body up to the limit; past it receiving stops (a short count makes curl end the transfer),
// with the first `limit` bytes kept when the request asked to cut rather than fail.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodyBuffer*>(user);
  const size_t n = size * count;
  // This cannot underflow, because the body only ever grows by at most room, so its size never
  // passes the limit. Example: limit 8, empty body and a 9-byte piece give room 8, so the piece
  // goes to the branch below.
  const size_t room = sink->limit - sink->body->size();
  if (n <= room) {
    sink->body->append(data, n);
    return n;
  }
  sink->over_limit = true;
  if (sink->cut_at_limit) sink->body->append(data, room);
  // Returning a count other than n makes curl stop with a write error. transfer checks over_limit
  // before that code, so the caller sees TooLarge or a cut body rather than a transport failure.
  return 0;
}

// curl calls this often while a transfer runs, and about once a second while it waits; a non-zero
// answer aborts the transfer.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // The flag is owned by the Request's shared_ptr, which outlives the transfer. Returning 1 makes
  // curl_easy_perform end with CURLE_ABORTED_BY_CALLBACK.
  return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

Error cancelled_error() { return Error("HTTP request cancelled", ErrorKind::Cancelled); }

// The body of a request with a sink: each piece goes to the sink with the answer's status.
struct SinkTarget {
  CURL* handle;
  const BodySink* sink;
};

size_t on_body_to_sink(char* data, size_t size, size_t count, void* user) {
  auto* target = static_cast<SinkTarget*>(user);
  long status = 0;
  // The status line has already been parsed when body bytes arrive, so every piece can carry the
  // status. A sink can then tell an error page from data without waiting for the end.
  curl_easy_getinfo(target->handle, CURLINFO_RESPONSE_CODE, &status);
  (*target->sink)(int(status), std::string_view(data, size * count));
  // The whole piece is always accepted, which is why the body limit never applies on the sink
  // path.
  return size * count;
}

// Header lines of every answer head arrive here; a status line starts a new head (after a
// "100 Continue" or an informational answer), so only the final answer's headers are kept.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* headers = static_cast<Headers*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A status line restarts the list, so the lines of a "100 Continue" head are dropped. The
    // blank line that ends a head has no colon and is ignored, as is a line starting with ':'.
    headers->clear();
  } else if (auto colon = line.find(':'); colon != line.npos && colon > 0) {
    headers->emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
  }
  return size * count;
}

// Failures that by their nature happen before any byte of the request is written.
bool fails_before_writing(CURLcode code) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_PROXY:
    case CURLE_BAD_FUNCTION_ARGUMENT:
    case CURLE_FAILED_INIT:
      return true;
    default:
      return false;
  }
}

Error transfer_error(CURL* h, CURLcode code, const char* detail, std::chrono::milliseconds limit) {
  long written = 0;
  curl_easy_getinfo(h, CURLINFO_REQUEST_SIZE, &written);
  // CURLINFO_REQUEST_SIZE counts the request bytes curl sent. Zero is the only evidence here that
  // the peer saw nothing, and NotSent is granted only on that evidence.
  const bool nothing_written = written == 0;
  std::string reason = curl_easy_strerror(code);
  // curl's error buffer often holds a more specific text. It is appended in parentheses unless it
  // is empty or the same as the generic text: reason "X" with detail "Y" gives "X (Y)".
  if (detail[0] != '\0' && reason != detail) reason = fmt::format("{} ({})", reason, detail);

  // A timeout is split on the same evidence. With nothing written it is NotSent ("... after 200 ms
  // before it was sent"); otherwise it is Timeout.
  if (code == CURLE_OPERATION_TIMEDOUT) {
    auto text = fmt::format("HTTP request timed out after {} ms", limit.count());
    return Error(nothing_written ? text + " before it was sent" : text,
                 nothing_written ? ErrorKind::NotSent : ErrorKind::Timeout);
  }
  // A send error counts as NotSent only with zero bytes written. Any code that comes with a
  // non-zero request size ends as Transport, even a code from the before-writing list.
  if (nothing_written && (fails_before_writing(code) || code == CURLE_SEND_ERROR))
    return Error("HTTP request could not be sent: " + reason, ErrorKind::NotSent);
  return Error("HTTP request failed: " + reason, ErrorKind::Transport);
}

bool method_sends_body(std::string_view method) {
  return method == "POST" || method == "PUT" || method == "PATCH";
}

}  // namespace

const std::string* Response::header(std::string_view name) const {
  // The search runs in received order, so with duplicate names the first one wins.
  for (const auto& [n, v] : headers)
    if (iequals(n, name)) return &v;
  return nullptr;
}

Client::Client(ClientOptions options, std::string ca_file) : options_(options), ca_file_(std::move(ca_file)) {
  // Initialising here keeps the global setup out of the first send. The constructor cannot report
  // a failure, so transfer checks the stored code again.
  global_init();
}

Result<Response> Client::send(const Request& request) const { return transfer(request, nullptr); }

Result<Response> Client::send(const Request& request, const BodySink& sink) const { return transfer(request, &sink); }

Result<Response> Client::transfer(const Request& request, const BodySink* body_sink) const {
  // A request cancelled before it starts returns before any curl call, so nothing reaches the
  // peer.
  if (request.cancelled && request.cancelled->load()) return fail(cancelled_error());
  if (global_init() != CURLE_OK) return fail("HTTP client could not be initialised", ErrorKind::NotSent);
  if (!is_token(request.method)) return fail("invalid HTTP method", ErrorKind::NotSent);

  HeaderList header_list;
  auto add_line = [&](const std::string& line) -> bool {
    // When the list is non-empty, curl_slist_append returns the old head. Releasing before reset
    // keeps the unique_ptr from freeing that same head. On failure null comes back, and the old
    // list stays owned.
    curl_slist* next = curl_slist_append(header_list.get(), line.c_str());
    if (!next) return false;
    header_list.release();
    header_list.reset(next);
    return true;
  };
  bool has_content_type = false;
  for (const auto& [name, value] : request.headers) {
    // Validation finishes before any handle exists. The error names the header but never echoes
    // its value, and an invalid name is reported only as "name", so injected text never reaches
    // the message.
    if (!is_token(name) || !is_header_value(value))
      return fail(fmt::format("invalid value for HTTP header {}", is_token(name) ? name : "name"),
                  ErrorKind::NotSent);
    if (iequals(name, "Content-Type")) has_content_type = true;
    // curl drops a header written as "Name:"; "Name;" sends it with an empty value.
    if (!add_line(value.empty() ? name + ";" : name + ": " + value))
      return fail("out of memory", ErrorKind::NotSent);
  }
  // Example: DELETE with no body sends no body and no Content-Length; POST with an empty body
  // sends Content-Length: 0.
  const bool sends_body = !request.body.empty() || method_sends_body(request.method);
  // No "Expect: 100-continue" pause, and no form content type that the caller did not ask for.
  if (!add_line("Expect:")) return fail("out of memory", ErrorKind::NotSent);
  if (sends_body && !has_content_type && !add_line("Content-Type:"))
    return fail("out of memory", ErrorKind::NotSent);

  // Each call gets its own handle, so concurrent sends share nothing but the global init.
  // EasyHandle frees it on every return path below.
  EasyHandle handle(curl_easy_init());
  if (!handle) return fail("HTTP client could not create a request", ErrorKind::NotSent);
  CURL* h = handle.get();

  auto limit = request.timeout.value_or(options_.default_timeout);
  // curl reads a timeout of 0 as no limit, so 0 or a negative value becomes 1 ms, which ends
  // almost at once as NotSent or Timeout.
  if (limit <= std::chrono::milliseconds::zero()) limit = std::chrono::milliseconds(1);

  Response response;
  BodyBuffer sink{&response.body, request.body_limit.value_or(options_.default_body_limit), request.cut_body_at_limit};
  // curl writes its detail text here during perform. The buffer is zeroed so that an unused buffer
  // reads as "no detail" in transfer_error.
  char detail[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps curl from raising or catching signals, which it otherwise may do for time limits while
  // sends run on many threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  if (!ca_file_.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, ca_file_.c_str());
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(limit.count()));
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
  // curl uses the list until perform ends; header_list is a local and is freed only on return.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());
  SinkTarget sink_target{h, body_sink};
  if (body_sink) {
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body_to_sink);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink_target);
  } else {
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  }
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &response.headers);

  // GET and HEAD use their own options; any other token is sent verbatim as a custom method.
  if (request.method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (sends_body) {
    // The size is set before the data, so curl does not measure the body as a C string and NUL
    // bytes can be sent. POSTFIELDS points into request.body, which lives through the call.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
  }

  if (request.cancelled) {
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, request.cancelled.get());
    // Progress callbacks only run with NOPROGRESS cleared, so requests without a flag never poll.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  }

  CURLcode code = curl_easy_perform(h);
  // This check comes first because refusing bytes in on_body also makes perform fail. A cut body
  // falls through instead, and over_limit keeps it out of the error branch below.
  if (sink.over_limit && !sink.cut_at_limit)
    return fail(fmt::format("HTTP response body is larger than the limit of {} bytes", sink.limit), ErrorKind::TooLarge);
  // Here only on_progress can return an abort from a callback, so this code means the flag was
  // set.
  if (code == CURLE_ABORTED_BY_CALLBACK) return fail(cancelled_error());
  if (code != CURLE_OK && !sink.over_limit) return fail(transfer_error(h, code, detail, limit));
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  response.status = int(status);
  // Example: limit 8, a 9-byte body and cut_body_at_limit give status 200, 8 body bytes and
  // body_cut true.
  response.body_cut = sink.over_limit;
  return response;
}

std::optional<std::string> loopback_base(std::string_view value) {
  constexpr std::string_view kScheme = "http://";
  if (!value.starts_with(kScheme)) return std::nullopt;
  const std::string_view rest = value.substr(kScheme.size());
  std::string_view host;
  // The three hosts share no prefix, so at most one matches. The colon in each forces an explicit
  // port.
  for (std::string_view h : {"127.0.0.1:", "localhost:", "[::1]:"}) {
    if (rest.starts_with(h)) host = h;
  }
  if (host.empty()) return std::nullopt;
  const std::string_view port = rest.substr(host.size());
  // The port must be one to five digits without a leading zero, which also refuses port 0. Five
  // digits cannot overflow unsigned, and the check below refuses 65536 to 99999. Anything after
  // the port, even "/", fails the digit loop.
  if (port.empty() || port.size() > 5 || port.front() == '0') return std::nullopt;
  unsigned number = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<unsigned>(c - '0');
  }
  if (number > 65535) return std::nullopt;
  return std::string(value);
}

std::string percent_encode(std::string_view text, std::string_view kept) {
  // Each escaped byte becomes its two hex digits, high nibble first: 0xC3 0xA9 gives "%C3%A9", and
  // a space gives "%20".
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        kept.find(char(c)) != std::string_view::npos) {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xf];
    }
  }
  return out;
}

std::string percent_decode(std::string_view text) {
  auto hex_value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A triple needs two characters after the '%' (i + 2 < size). In "%41%4" the first triple
    // decodes to "A" and the short "%4" is kept.
    const int high = text[i] == '%' && i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
    const int low = high >= 0 ? hex_value(text[i + 2]) : -1;
    if (low >= 0) {
      out += static_cast<char>(high * 16 + low);
      // Skipping the two digits means decoded output is never scanned again: "%2541" gives "%41",
      // not "A".
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

Result<std::string> encode_path_segment(std::string_view segment) {
  // Only these exact segments are refused. Dots elsewhere pass, and a "/" inside is escaped, so
  // "../config" becomes "..%2Fconfig".
  if (segment.empty() || segment == "." || segment == "..")
    return fail(fmt::format("invalid URL path segment \"{}\"", segment));
  return percent_encode(segment, "-._~");
}

std::string form_encode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    // Unlike percent_encode, this keeps "*", escapes "~", and turns a space into "+" rather than
    // "%20".
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
        c == '.' || c == '_') {
      out += char(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xf];
    }
  }
  return out;
}

std::string form_encode_pairs(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    if (!out.empty()) out += '&';
    out += form_encode(name);
    out += '=';
    out += form_encode(value);
  }
  return out;
}

std::string append_query(std::string url, const std::vector<std::pair<std::string, std::string>>& pairs) {
  if (pairs.empty()) return url;
  auto q = url.find('?');
  if (q == url.npos) {
    url += '?';
  } else if (url.back() != '?' && url.back() != '&') {
    url += '&';
  }
  url += form_encode_pairs(pairs);
  return url;
}

}  // namespace vexa::http
