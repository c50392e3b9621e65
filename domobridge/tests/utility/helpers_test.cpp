// The small decisions the utility tools rest on: the restart outcome, RFC 3339 times, the form
// encoding of the issue title, the camera's MIME type and base64.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "tools/control/camera.hpp"
#include "tools/control/utility.hpp"
#include "util/restart.hpp"
#include "util/time_text.hpp"
#include "vexa/error.hpp"

namespace domobridge::testing {
namespace {

using vexa::Error;
using vexa::ErrorKind;

TEST(RestartOutcome, DecidedFromKindAndStatusNotWords) {
  struct Case {
    Error error;
    bool started;
  };
  const Case cases[] = {
      // The restart cut its own answer off, or a proxy answered for Home Assistant going down.
      {Error("HTTP request failed: Server returned nothing", ErrorKind::Transport), true},
      {Error("HTTP request timed out after 5000 ms", ErrorKind::Timeout), true},
      {Error::http(502, "HTTP 502 from POST /api/services/homeassistant/restart: "), true},
      {Error::http(504, "HTTP 504 from POST /api/services/homeassistant/restart: "), true},
      // Never sent: Home Assistant never got the request, whatever the text says.
      {Error("HTTP request could not be sent: Couldn't connect to server", ErrorKind::NotSent), false},
      // Refused, or failing for a reason of its own: the words "closed" or "504" in it do not count.
      {Error::http(401, "Authentication failed (401) — check your access token"), false},
      {Error::http(500, "HTTP 500 from POST /api/services/homeassistant/restart: connection closed 504"), false},
      {Error("error decoding response body: closed", ErrorKind::Protocol), false},
      {Error("something closed the connect", ErrorKind::Other), false},
  };
  for (const auto& c : cases) EXPECT_EQ(util::restart_probably_started(c.error), c.started) << c.error.message;
}

TEST(Rfc3339, UtcWithNumericOffsetAndShortestExactFraction) {
  using namespace std::chrono;
  const sys_seconds base = sys_days(year{2024} / 2 / 29) + hours(23) + minutes(5) + seconds(9);
  const std::pair<nanoseconds, const char*> cases[] = {
      {nanoseconds(0), "2024-02-29T23:05:09+00:00"},
      {milliseconds(250), "2024-02-29T23:05:09.250+00:00"},
      {microseconds(1), "2024-02-29T23:05:09.000001+00:00"},
      {microseconds(123456), "2024-02-29T23:05:09.123456+00:00"},
      {nanoseconds(1), "2024-02-29T23:05:09.000000001+00:00"},
      {nanoseconds(987654321), "2024-02-29T23:05:09.987654321+00:00"},
  };
  for (const auto& [fraction, text] : cases)
    EXPECT_EQ(util::utc_text(system_clock::time_point(duration_cast<system_clock::duration>(base.time_since_epoch() + fraction))),
              text);
  EXPECT_EQ(util::utc_text(system_clock::time_point{}), "1970-01-01T00:00:00+00:00");
}

TEST(IssueTitleEncoding, OneCharacterAtATime) {
  const std::pair<char, const char*> cases[] = {
      {'A', "A"}, {'z', "z"}, {'0', "0"}, {'-', "-"}, {'.', "."}, {'_', "_"}, {'~', "~"}, {' ', "+"},
      {'[', "%5B"}, {']', "%5D"}, {'*', "%2A"}, {'+', "%2B"}, {'\n', "%0A"}, {'\xff', "%FF"},
  };
  for (const auto& [c, encoded] : cases) EXPECT_EQ(tools::utility::form_urlencode(c), encoded) << int(c);
}

TEST(CameraMimeType, FromTheContentTypeHeader) {
  const std::pair<const char*, const char*> cases[] = {
      {"image/png", "image/png"},
      {"IMAGE/PNG", "image/png"},
      {"image/gif", "image/gif"},
      {"image/png; name=a.gif", "image/png"},
      {"image/webp", "image/jpeg"},
      {"image/jpeg", "image/jpeg"},
      {"text/plain\tpng", "image/png"},   // a tab is allowed
      {"image/png\x80", "image/jpeg"},    // a byte beyond visible ASCII is not
      {"image/\x01png", "image/jpeg"},
  };
  for (const auto& [header, mime] : cases) {
    const std::string value = header;
    EXPECT_EQ(tools::camera::mime_type(&value), mime) << header;
  }
  EXPECT_EQ(tools::camera::mime_type(nullptr), "image/jpeg");
}

TEST(CameraBase64, StandardAlphabetWithPadding) {
  const std::pair<std::string, const char*> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xfb\xff", "+/8="},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(tools::camera::base64(bytes), text);
  // Longer than one piece of the encoder: the pieces join without padding between them.
  const std::string big(3 * 1024 * 1024 + 2, 'a');
  const std::string encoded = tools::camera::base64(big);
  EXPECT_EQ(encoded.size(), 4 * ((big.size() + 2) / 3));
  EXPECT_EQ(encoded.substr(0, 8), "YWFhYWFh");
  EXPECT_EQ(encoded.substr(encoded.size() - 4), "YWE=");
  EXPECT_EQ(encoded.find('='), encoded.size() - 1);
}

}  // namespace
}  // namespace domobridge::testing
