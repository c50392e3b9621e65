// ha_get_camera_image against the fake Home Assistant.
#include <optional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/ha_fixture.hpp"
#include "tools/control/camera.hpp"

namespace domobridge::testing {
namespace {

// Eight bytes of a PNG signature: base64 "iVBORw0KGgo=".
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8);

class Camera : public HaFixture {
 protected:
  // Runs the tool through the fixture's call_tool and returns the outcome unchanged, so tests can
  // check both the MCP result text and JSON-RPC errors.
  vexa::mcp::Outcome snapshot(Json arguments) { return call_tool("ha_get_camera_image", std::move(arguments)); }

  // Turns an outcome into one comparable string. An RPC error becomes its numeric code, a space
  // and its message. A success is prefixed with "no error: ", so an unexpected success fails the
  // comparison and its text is shown.
  static std::string error_of(const vexa::mcp::Outcome& outcome) {
    return outcome ? "no error: " + *outcome : std::to_string(outcome.error().code) + " " + outcome.error().message;
  }
};

TEST_F(Camera, ImageThenDescription) {
  // A header too short to give the image's size: the description gives the size asked for.
  ha.on("GET", "/api/camera_proxy/camera.front_door", FakeHa::HttpReply::text(kPng, 200, "IMAGE/PNG"));
  // Width is a number and height is the text "240". Both end up as plain numbers in the query and
  // in the description, so the tool accepts either form.
  auto outcome = snapshot({{"entity_id", "camera.front_door"}, {"width", 320}, {"height", "240"}});
  ASSERT_TRUE(outcome) << outcome.error().message;
  // The result holds two content items in order: the image as base64 with its MIME type, then a
  // pretty-printed JSON description as text. Here size_bytes is the 8 bytes of kPng.
  EXPECT_EQ(*outcome,
            R"({"content":[{"type":"image","data":"iVBORw0KGgo=","mimeType":"image/png"},)"
            R"({"type":"text","text":"{\n  \"entity_id\": \"camera.front_door\",\n  \"content_type\": \"image/png\",\n)"
            R"(  \"size_bytes\": 8,\n  \"width\": 320,\n  \"height\": 240\n}"}],"isError":false})");
  const auto requests = ha.requests();
  ASSERT_EQ(requests.size(), 1u);
  // Only the dimensions given are added to the query, with width before height.
  EXPECT_EQ(requests[0].target, "/api/camera_proxy/camera.front_door?width=320&height=240");
  // The request carries the fixture's token as a bearer token.
  EXPECT_EQ(requests[0].header("Authorization").value_or(""), "Bearer " + ha.token());
}

// The bytes of a text written with escapes, NUL bytes included.
template <std::size_t N>
std::string bytes(const char (&text)[N]) {
  // N counts the array's terminating NUL, so N - 1 keeps every written byte, including embedded \0
  // bytes where a plain C-string constructor would stop.
  return std::string(text, N - 1);
}

// Headers of 225x154 images (the size Home Assistant sends for a request of 160x120 from a 4:3
// camera whose snapshot it scales), each cut after the part that gives the size.
const std::string kPng225x154 = bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\xe1\0\0\0\x9a\x08\x02");
// The frame header here is not the first segment. The parser must step over the APP0 and table
// segments and a fill byte before it, and must accept this frame marker as well as the baseline
// one.
const std::string kJpeg225x154 =
    bytes("\xff\xd8\xff\xe0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0"  // APP0
          "\xff\xc4\0\x03\0"                                              // a table before the frame
          "\xff\xff\xc2\0\x11\x08\0\x9a\0\xe1\x03\x01\x22\0");          // fill byte, progressive frame

// Calls image_size directly on header bytes. A readable header gives the size written in it;
// anything truncated, zero-sized or malformed gives nullopt.
TEST_F(Camera, ImageSizeFromTheHeader) {
  using tools::camera::ImageSize;
  using tools::camera::image_size;
  struct Case {
    const char* what;
    std::string bytes;
    std::optional<ImageSize> size;
  };
  // The failing JPEG cases cover a scan that starts before any frame header, a segment length
  // reaching past the end of the data, and a non-marker byte where a segment should begin. All of
  // them give nullopt rather than a partial guess.
  const Case cases[] = {
      {"png", kPng225x154, ImageSize{225, 154}},
      {"jpeg, baseline", bytes("\xff\xd8\xff\xc0\0\x11\x08\x01\xe0\x02\x80\x03"), ImageSize{640, 480}},
      {"jpeg, after other segments", kJpeg225x154, ImageSize{225, 154}},
      {"gif", bytes("GIF89a\x10\0\x20\0\xf7\0"), ImageSize{16, 32}},
      {"webp, lossy", bytes("RIFF\0\0\0\0WEBPVP8 \0\0\0\0\x30\x01\0\x9d\x01\x2a\xe1\x40\x9a\0"), ImageSize{225, 154}},
      {"webp, lossless", bytes("RIFF\0\0\0\0WEBPVP8L\0\0\0\0\x2f\xe0\x40\x26\0\0\0\0\0\0"), ImageSize{225, 154}},
      {"webp, extended", bytes("RIFF\0\0\0\0WEBPVP8X\x0a\0\0\0\0\0\0\0\xe0\0\0\x99\0\0"), ImageSize{225, 154}},
      // Unreadable: the size asked for is reported instead.
      {"png signature only", bytes("\x89PNG\r\n\x1a\n"), std::nullopt},
      {"png of zero width", bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\0\0\0\0\x9a"), std::nullopt},
      {"jpeg cut in the frame header", bytes("\xff\xd8\xff\xc0\0\x11\x08\x01"), std::nullopt},
      {"jpeg data before any frame", bytes("\xff\xd8\xff\xda\0\x08\x01\xe0\x02\x80\x03"), std::nullopt},
      {"jpeg segment running past the end", bytes("\xff\xd8\xff\xe0\xff\xf0\0"), std::nullopt},
      {"jpeg with garbage between segments", bytes("\xff\xd8\x00\xc0\0\x11\x08\x01\xe0\x02\x80\x03"), std::nullopt},
      {"gif cut short", bytes("GIF89a\x10"), std::nullopt},
      {"not an image", "abc", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) {
    // c.what names the case in the failure output, since inside a loop EXPECT_EQ would otherwise
    // show only the two values.
    EXPECT_EQ(image_size(c.bytes), c.size) << c.what;
  }
}

TEST_F(Camera, ReportsTheSizeOfTheImageSent) {
  ha.on("GET", "/api/camera_proxy/camera.front_door", FakeHa::HttpReply::text(kJpeg225x154, 200, "image/jpeg"));
  // The request asks for 160x120, but the header says 225x154. The description reports the
  // header's size, and size_bytes is 39, the length of kJpeg225x154.
  const Json result = Json::parse(snapshot({{"entity_id", "camera.front_door"}, {"width", 160}, {"height", 120}}).value());
  EXPECT_EQ(result["content"][1]["text"].get<std::string>(),
            "{\n  \"entity_id\": \"camera.front_door\",\n  \"content_type\": \"image/jpeg\",\n  \"size_bytes\": 39,\n"
            "  \"width\": 225,\n  \"height\": 154\n}");
}

TEST_F(Camera, QueryAndTypeVariants) {
  struct Case {
    Json arguments;
    const char* target;
    std::string content_type;  // empty: no header
    const char* mime;
  };
  // Without a Content-Type header, and for image/webp, the MIME type falls back to image/jpeg,
  // while image/gif passes through. Only the arguments given appear in the query.
  const Case cases[] = {
      {{{"entity_id", "camera.a"}}, "/api/camera_proxy/camera.a", "", "image/jpeg"},
      {{{"entity_id", "camera.a"}, {"height", 240}}, "/api/camera_proxy/camera.a?height=240", "image/gif", "image/gif"},
      {{{"entity_id", "camera.a"}, {"width", 1}}, "/api/camera_proxy/camera.a?width=1", "image/webp", "image/jpeg"},
  };
  for (const auto& c : cases) {
    // Records are cleared so that requests().at(0) is this case's request.
    ha.clear_records();
    ha.on("GET", "/api/camera_proxy/camera.a", FakeHa::HttpReply::text("abc", 200, c.content_type));
    // The body "abc" is no readable image, so the description's width and height can only come
    // from the arguments.
    const Json result = Json::parse(snapshot(c.arguments).value());
    EXPECT_EQ(ha.requests().at(0).target, c.target);
    EXPECT_EQ(result["content"][0]["mimeType"], c.mime);
    const Json description = Json::parse(result["content"][1]["text"].get<std::string>());
    EXPECT_EQ(description["content_type"], c.mime);
    // A dimension that was not given is JSON null in the description.
    EXPECT_EQ(text(description["width"]), c.arguments.contains("width") ? "1" : "null");
    EXPECT_EQ(text(description["height"]), c.arguments.contains("height") ? "240" : "null");
  }
}

// A wrong domain and a missing dot are refused as error results (isError true, with a JSON error
// in the text) rather than as RPC errors.
TEST_F(Camera, RefusedIdsAreErrorResultsAndSendNothing) {
  EXPECT_EQ(snapshot({{"entity_id", "sensor.kitchen"}}).value(),
            R"({"content":[{"type":"text","text":"{\n  \"success\": false,\n  \"error\": {\n)"
            R"(    \"code\": \"ENTITY_DOMAIN_MISMATCH\",\n)"
            R"(    \"message\": \"Entity sensor.kitchen is not a camera entity. Domain is 'sensor', expected 'camera'.\",\n)"
            R"(    \"suggestion\": \"Use a camera entity ID (e.g., 'camera.front_door')\",\n    \"suggestions\": [\n)"
            R"(      \"Use a camera entity ID (e.g., 'camera.front_door')\",\n)"
            R"(      \"Use ha_search_entities(domain_filter='camera') to find available cameras\"\n    ]\n  }\n}"}],)"
            R"("isError":true})");
  // An id without a dot gets the format error instead of the domain mismatch.
  EXPECT_EQ(snapshot({{"entity_id", "front_door"}}).value(),
            R"({"content":[{"type":"text","text":"{\n  \"success\": false,\n  \"error\": {\n)"
            R"(    \"code\": \"VALIDATION_INVALID_PARAMETER\",\n)"
            R"(    \"message\": \"Invalid entity_id format: front_door. Expected format: camera.entity_name\",\n)"
            R"(    \"suggestion\": \"Use format: camera.<name> (e.g., 'camera.front_door')\"\n  }\n}"}],"isError":true})");
  // The domain is the text before the first dot, compared exactly.
  EXPECT_THAT(snapshot({{"entity_id", "Camera.x"}}).value(), ::testing::HasSubstr("Domain is 'Camera'"));
  // Checked after all three calls, which shows that none of the refusals reached the server.
  EXPECT_TRUE(ha.requests().empty());
}

// Each failure is an RPC error with code -32603 whose message is chosen by the HTTP status alone.
TEST_F(Camera, FailedFetches) {
  struct Case {
    const char* id;
    FakeHa::HttpReply reply;
    std::string message;
  };
  const Case cases[] = {
      {"camera.gone", FakeHa::HttpReply::text("not here", 404),
       "Camera entity not found: camera.gone. Use ha_search_entities() to find available cameras."},
      {"camera.a", FakeHa::HttpReply::text("", 401), "Invalid authentication token for camera access"},
      {"camera.a", FakeHa::HttpReply::text("oops", 500),
       "Failed to retrieve camera image from camera.a: HTTP 500 from GET /api/camera_proxy/camera.a?width=1. Ensure "
       "the camera is online and accessible."},
      // "404" and "401" in the id itself do not decide anything: the status does.
      {"camera.room_404", FakeHa::HttpReply::text("", 500),
       "Failed to retrieve camera image from camera.room_404: HTTP 500 from GET /api/camera_proxy/camera.room_404?width=1. "
       "Ensure the camera is online and accessible."},
      {"camera.door_401", FakeHa::HttpReply::text("", 503),
       "Failed to retrieve camera image from camera.door_401: HTTP 503 from GET /api/camera_proxy/camera.door_401?width=1. "
       "Ensure the camera is online and accessible."},
      {"camera.a", FakeHa::HttpReply::text("", 200, "image/jpeg"),
       "Camera camera.a returned empty image data. The camera may be offline or unavailable."},
  };
  for (const auto& c : cases) {
    // A route is registered per id. Passing width=1 makes the request target predictable, and the
    // 500 and 503 messages quote that target.
    ha.on("GET", std::string("/api/camera_proxy/") + c.id, c.reply);
    EXPECT_EQ(error_of(snapshot({{"entity_id", c.id}, {"width", 1}})), "-32603 " + c.message);
  }
  // A lost connection: the client's own text.
  ha.on("GET", "/api/camera_proxy/camera.drop", FakeHa::HttpReply::dropping());
  // The transport error text depends on the HTTP client, so only the tool's prefix and trailing
  // advice are matched.
  EXPECT_THAT(error_of(snapshot({{"entity_id", "camera.drop"}})),
              ::testing::MatchesRegex("-32603 Failed to retrieve camera image from camera.drop: HTTP request failed: .*\\. "
                                      "Ensure the camera is online and accessible\\."));
}

TEST_F(Camera, TheIdIsOnePathSegment) {
  // Slashes and dots of the id cannot reach another endpoint.
  ha.on_prefix("GET", "/api/camera_proxy/", [](const FakeHa::HttpRequest&) {
    // on_prefix answers any path under camera_proxy, so a request that escaped to another endpoint
    // would still be recorded and answered.
    return FakeHa::HttpReply::text("jpg", 200, "image/jpeg");
  });
  auto outcome = snapshot({{"entity_id", "camera.a/../../config"}});
  ASSERT_TRUE(outcome);
  const auto requests = ha.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The whole id is percent-encoded as one path segment: each slash becomes %2F, and the dots are
  // left as they are.
  EXPECT_EQ(requests[0].target, "/api/camera_proxy/camera.a%2F..%2F..%2Fconfig");
  // The description keeps the id as the caller wrote it.
  EXPECT_THAT(*outcome, ::testing::HasSubstr(R"(\"entity_id\": \"camera.a/../../config\")"));
}

TEST_F(Camera, ImageSizeIsBounded) {
  // The expectations below show the limit to be 5242880 bytes, 5 MiB. Worked bound: 4 * ((5242880
  // + 2) / 3) = 6990508 base64 characters, plus 4096 for the rest of the message, gives 6994604,
  // which is under 10485760.
  const std::size_t limit = tools::camera::kMaxImageBytes;
  // As base64 the largest image still fits one message of 10 MiB with room to spare.
  EXPECT_LT(4 * ((limit + 2) / 3) + 4096, std::size_t(10) * 1024 * 1024);

  // A body of exactly the limit is accepted and reported whole.
  ha.on("GET", "/api/camera_proxy/camera.big", FakeHa::HttpReply::text(std::string(limit, 'x'), 200, "image/jpeg"));
  auto whole = snapshot({{"entity_id", "camera.big"}});
  ASSERT_TRUE(whole) << whole.error().message;
  EXPECT_THAT(*whole, ::testing::HasSubstr(R"(\"size_bytes\": 5242880)"));

  // One byte over the limit is an RPC error that asks the caller for a smaller width and height.
  ha.on("GET", "/api/camera_proxy/camera.big", FakeHa::HttpReply::text(std::string(limit + 1, 'x'), 200, "image/jpeg"));
  EXPECT_EQ(error_of(snapshot({{"entity_id", "camera.big"}})),
            "-32603 Camera camera.big returned an image larger than 5 MiB, too large to send. Request a smaller image "
            "with width and height.");
}

}  // namespace
}  // namespace domobridge::testing
