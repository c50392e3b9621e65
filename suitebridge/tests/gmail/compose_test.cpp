// Composition: the three shapes of the message, the reply-subject rule of each tool, the requests, and
// what caller texts cannot do to the message (add header lines, break its structure, corrupt a file).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "gmail/mime.hpp"
#include "gmail/tools.hpp"
#include "suitebridge/testing/fixture.hpp"
#include "vexa/base64.hpp"
#include "vexa/fake/google/gmail.hpp"
#include "vexa/text.hpp"
#include "vexa/utf8.hpp"

namespace suitebridge::gmail {
namespace {

using nlohmann::json;
using suitebridge::testing::GoogleFixture;
using suitebridge::testing::kFixedNow;
using vexa::fake::Reply;
using namespace vexa::fake::gmail;

// The fixture's clock in nanoseconds: the first boundary of every message it builds.
constexpr const char* kBoundary = "boundary_1700000000000000000";
constexpr const char* kNextBoundary = "boundary_1700000000000000001";

TimeSource fixed_clock() {
  return [] { return kFixedNow; };
}

// Builds the message with build_mime and gives back its decoded text. A build failure is recorded
// and yields an empty string. Text that will not decode as base64url yields "<not base64url>", so
// the caller's comparison fails and shows the bad input.
std::string message_text(const MailContent& mail, const TimeSource& clock = fixed_clock()) {
  auto raw = build_mime(mail, clock);
  EXPECT_TRUE(raw.has_value()) << raw.error().message;
  if (!raw) return {};
  // Padding, the standard alphabet's '+' and '/', and line breaks cannot appear in unpadded
  // single-line base64url, so finding any of them fails the check.
  EXPECT_EQ(raw->find_first_of("=+/\r\n"), std::string::npos);  // base64url, unpadded, one line
  return vexa::base64::decode(*raw, vexa::base64::Alphabet::Url).value_or("<not base64url>");
}

// Uses the default alphabet. The attachment tests feed this as standard base64 data.
std::string b64(std::string_view bytes) { return vexa::base64::encode(bytes); }

// A message text read back as a recorded send of it would be.
SentMessage parsed(std::string_view text) {
  // Wraps the text the way a send request carries it, as a JSON body of the form {"raw":
  // base64url}. The fake's own sent_message parser then splits it into headers and parts. The
  // value() call throws if that parse fails.
  vexa::fake::RecordedRequest request;
  request.body = json{{"raw", vexa::base64::encode(text, vexa::base64::Alphabet::Url)}}.dump();
  return sent_message(request).value();
}

// Pins the header order (MIME-Version, From, To, Cc, Bcc, Subject, In-Reply-To, References,
// Content-Type), the ", " joining of lists and the default From of "me". The subject holds a
// non-ASCII character, so it is written as an encoded word. The body's bare LF line ends are kept
// as given.
TEST(BuildMime, PlainShape) {
  const std::vector<std::string> cc = {"c1@example.com", "c2@example.com"};
  const std::vector<std::string> bcc = {"hidden@example.com"};
  EXPECT_EQ(message_text({.to = "ann@example.com", .subject = "Caf\u00e9? no: Plan", .body = "Hi\nline two\n",
                          .cc = cc, .bcc = bcc, .in_reply_to = "<m1@mail>", .references = "<m0@mail> <m1@mail>"}),
            "MIME-Version: 1.0\r\nFrom: me\r\nTo: ann@example.com\r\nCc: c1@example.com, c2@example.com\r\n"
            "Bcc: hidden@example.com\r\nSubject: =?UTF-8?B?Q2Fmw6k/IG5vOiBQbGFu?=\r\nIn-Reply-To: <m1@mail>\r\n"
            "References: <m0@mail> <m1@mail>\r\nContent-Type: text/plain; charset=\"UTF-8\"\r\n\r\nHi\nline two\n");
  // Empty lists and texts give no line; the message ends with the body's last byte.
  EXPECT_EQ(message_text({.to = "a@b", .subject = "S", .body = "x", .in_reply_to = "", .references = ""}),
            "MIME-Version: 1.0\r\nFrom: me\r\nTo: a@b\r\nSubject: S\r\nContent-Type: text/plain; charset=\"UTF-8\"\r\n\r\nx");
}

// With html set, the plain part is made from the HTML: tags are dropped and "&amp;" becomes "&".
// Each part is followed by CRLF before the next boundary line, and the closing line is the
// boundary with a trailing "--".
TEST(BuildMime, AlternativeShape) {
  EXPECT_EQ(message_text({.to = "a@b", .subject = "S", .body = "<p>Hi &amp; bye</p>", .html = true}),
            std::string("MIME-Version: 1.0\r\nFrom: me\r\nTo: a@b\r\nSubject: S\r\n") +
                "Content-Type: multipart/alternative; boundary=\"" + kBoundary + "\"\r\n\r\n" +
                "--" + kBoundary + "\r\nContent-Type: text/plain; charset=\"UTF-8\"\r\n\r\nHi & bye\r\n" +
                "--" + kBoundary + "\r\nContent-Type: text/html; charset=\"UTF-8\"\r\n\r\n<p>Hi &amp; bye</p>\r\n" +
                "--" + kBoundary + "--\r\n");
}

// HTML with attachments: the alternative part first, then each attachment; the inner boundary differs
// from the outer one although the clock read the same twice.
TEST(BuildMime, MixedShape) {
  // A non-object entry and an empty object are still written. Each becomes an
  // application/octet-stream part named "attachment" with an empty body.
  const std::vector<json> attachments = {
      {{"filename", "a.txt"}, {"mime_type", "text/plain"}, {"data", b64("hello")}},
      "not an object",
      json::object(),
  };
  // The outer multipart/mixed takes the clock's boundary. The inner alternative part gets the
  // count one higher.
  const std::string text =
      message_text({.to = "a@b", .subject = "S", .body = "<b>Hi</b>", .html = true, .attachments = attachments});
  // The outer (mixed) boundary.
  const std::string m = kBoundary;
  // The inner (alternative) boundary.
  const std::string a = kNextBoundary;
  EXPECT_EQ(text, "MIME-Version: 1.0\r\nFrom: me\r\nTo: a@b\r\nSubject: S\r\n"
                  "Content-Type: multipart/mixed; boundary=\"" + m + "\"\r\n\r\n"
                  "--" + m + "\r\n"
                  "Content-Type: multipart/alternative; boundary=\"" + a + "\"\r\n\r\n"
                  "--" + a + "\r\nContent-Type: text/plain; charset=\"UTF-8\"\r\n\r\nHi\r\n"
                  "--" + a + "\r\nContent-Type: text/html; charset=\"UTF-8\"\r\n\r\n<b>Hi</b>\r\n"
                  "--" + a + "--\r\n"
                  "--" + m + "\r\nContent-Type: text/plain; name=\"a.txt\"\r\nContent-Transfer-Encoding: base64\r\n"
                  "Content-Disposition: attachment; filename=\"a.txt\"\r\n\r\naGVsbG8=\r\n"
                  "--" + m + "\r\nContent-Type: application/octet-stream; name=\"attachment\"\r\n"
                  "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"attachment\"\r\n\r\n\r\n"
                  "--" + m + "\r\nContent-Type: application/octet-stream; name=\"attachment\"\r\n"
                  "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"attachment\"\r\n\r\n\r\n"
                  "--" + m + "--\r\n");

  // Plain text with an attachment; the boundaries come from the clock's own readings.
  const std::string plain = message_text({.to = "a@b", .subject = "S", .body = "x", .attachments = {attachments.data(), 1}},
                                         [] { return std::chrono::system_clock::time_point(std::chrono::nanoseconds(7)); });
  // The clock reads 7 ns, so the boundary is "boundary_7". The span {attachments.data(), 1} keeps
  // only the "a.txt" attachment. Without HTML, the first part is the text/plain body itself, with
  // no alternative part inside.
  const SentMessage mixed = parsed(plain);
  EXPECT_EQ(mixed.header("Content-Type"), "multipart/mixed; boundary=\"boundary_7\"");
  ASSERT_EQ(mixed.parts.size(), 2u);
  EXPECT_EQ(mixed.parts[0].header_lines, std::vector<std::string>{"Content-Type: text/plain; charset=\"UTF-8\""});
  EXPECT_EQ(mixed.parts[0].body, "x");
  EXPECT_EQ(decoded_part(mixed.parts[1]), "hello");
}

// A boundary never appears inside the texts written under it: the count goes up until it does not.
TEST(BuildMime, BoundariesAvoidTheBodyText) {
  // The HTML quotes the first boundary line, so that boundary cannot be used.
  const std::string body = std::string("<p>quoted: --") + kBoundary + "</p>";
  const std::string text = message_text({.to = "a@b", .subject = "S", .body = body, .html = true});
  const SentMessage alternative = parsed(text);
  // The builder moved one count on, to kNextBoundary.
  EXPECT_EQ(alternative.header("Content-Type"), std::string("multipart/alternative; boundary=\"") + kNextBoundary + "\"");
  ASSERT_EQ(alternative.parts.size(), 2u);
  // The quoted line reaches the HTML part unchanged.
  EXPECT_EQ(alternative.parts[1].body, body);
}

// The prefix check compares the first three characters with "re:" ignoring case. "RE: Plan" and
// "re:plan" are kept as they are. A leading space, a short text like "R", or an empty text does
// not match, so "Re: " is put in front: " Re: Plan" becomes "Re:  Re: Plan" and "" becomes "Re: ".
TEST(ReplySubject, RePrefixInAnyCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"Plan", "Re: Plan"},       {"RE: Plan", "RE: Plan"}, {"re:plan", "re:plan"},
      {"Fwd: Plan", "Re: Fwd: Plan"}, {" Re: Plan", "Re:  Re: Plan"}, {"", "Re: "}, {"R", "Re: R"},
  };
  for (const auto& [subject, reply] : cases) EXPECT_EQ(reply_subject(subject), reply) << subject;
}

// Send and draft read the same input differently: the reply rule, threadId and the body's shape.
TEST(ComposeTools, SendAndDraftRequests) {
  // Fields of each case. request_without_raw is the JSON request body once "raw" is removed.
  // subject is the expected Subject line. reply_headers says whether In-Reply-To and References
  // must both be "<m1@mail>". A null answer means the answer text is not compared.
  struct Case {
    const char* tool;
    json arguments;
    const char* path;
    json request_without_raw;
    const char* subject;
    bool reply_headers;
    const char* answer;
  };
  // Send adds "Re: " once in_reply_to and thread_id are passed, even as empty strings. It puts
  // threadId at the top level, "" included. With the same empty values, draft keeps "Plan" and
  // sends an empty "message" object. A draft's threadId goes inside "message".
  const std::vector<Case> cases = {
      {"gmail_send", {{"to", "ann@example.com"}, {"subject", "Plan"}, {"body", "Hi"}}, kSendPath, json::object(),
       "Plan", false,
       "{\n  \"messageId\": \"m9\",\n  \"status\": \"sent\",\n  \"summary\": \"Message sent successfully. ID: m9, Thread: t9\",\n  \"threadId\": \"t9\"\n}"},
      {"gmail_send",
       {{"to", "ann@example.com"}, {"subject", "Plan"}, {"body", "Hi"}, {"in_reply_to", ""}, {"thread_id", ""}},
       kSendPath, {{"threadId", ""}}, "Re: Plan", false, nullptr},
      {"gmail_send",
       {{"to", "ann@example.com"}, {"subject", "Plan"}, {"body", "Hi"}, {"in_reply_to", "<m1@mail>"}, {"thread_id", "t1"},
        {"from_email", "alias@example.com"}},
       kSendPath, {{"threadId", "t1"}}, "Re: Plan", true, nullptr},
      {"gmail_create_draft", {{"to", "ann@example.com"}, {"subject", "Plan"}, {"body", "Hi"}}, kDraftsPath,
       {{"message", json::object()}}, "Plan", false,
       "{\n  \"draftId\": \"m9\",\n  \"status\": \"draft_created\",\n  \"summary\": \"Draft created successfully. Draft ID: m9\"\n}"},
      {"gmail_create_draft",
       {{"to", "ann@example.com"}, {"subject", "Plan"}, {"body", "Hi"}, {"in_reply_to", ""}, {"thread_id", ""}},
       kDraftsPath, {{"message", json::object()}}, "Plan", false, nullptr},
      {"gmail_create_draft",
       {{"to", "ann@example.com"}, {"subject", "RE: Plan"}, {"body", "Hi"}, {"in_reply_to", "<m1@mail>"}, {"thread_id", "t1"}},
       kDraftsPath, {{"message", {{"threadId", "t1"}}}}, "RE: Plan", true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.dump());
    GoogleFixture f;
    // Both tools get the same reply. Send reports its id and threadId, while draft reports the id
    // as draftId.
    f.google.on("POST", c.path, Reply::json(200, R"({"id": "m9", "threadId": "t9"})"));
    auto answer = f.call(c.tool, c.arguments);
    ASSERT_TRUE(answer.ok) << answer;
    if (c.answer != nullptr) {
      EXPECT_EQ(answer.text, c.answer);
    }
    const auto requests = f.google.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.target, c.path);
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    const auto sent = sent_message(request);
    ASSERT_TRUE(sent.has_value());
    // The raw message sits inside "message" for a draft and at the top level for a send. It is
    // removed from whichever holds it, so the rest can be compared whole.
    json without_raw = sent->request;
    if (without_raw.contains("message")) {
      without_raw["message"].erase("raw");
    } else {
      without_raw.erase("raw");
    }
    EXPECT_EQ(without_raw, c.request_without_raw);
    EXPECT_EQ(sent->header("Subject"), c.subject);
    EXPECT_EQ(sent->header("In-Reply-To"), c.reply_headers ? "<m1@mail>" : "");
    EXPECT_EQ(sent->header("References"), c.reply_headers ? "<m1@mail>" : "");
    // With no from_email argument, the From line is "me".
    EXPECT_EQ(sent->header("From"), c.arguments.value("from_email", "me"));
    EXPECT_EQ(sent->body, "Hi");
  }
}

TEST(ComposeTools, RepliesWithoutIdsAndRefusals) {
  GoogleFixture f;
  // An id that is a number rather than a string, or a reply with no id, is reported as "unknown".
  f.google.on("POST", kSendPath, Reply::json(200, R"({"id": 5})"));
  f.google.on("POST", kDraftsPath, Reply::json(200, "{}"));
  const json args = {{"to", "a@b"}, {"subject", "S"}, {"body", "x"}};
  EXPECT_EQ(f.call("gmail_send", args).json()["summary"], "Message sent successfully. ID: unknown, Thread: unknown");
  EXPECT_EQ(f.call("gmail_create_draft", args).json()["draftId"], "unknown");

  // Registering the same route again replaces the earlier reply for the calls that follow.
  f.google.on("POST", kSendPath, Reply::json(400, R"({"error": {"code": 400, "message": "Invalid To header"}})"));
  f.google.on("POST", kDraftsPath, Reply::json(500, "oops"));
  auto sent = f.call("gmail_send", args);
  // Both failures give code -32603 and the tool's fixed text. Gmail's own error message does not
  // appear in the answer.
  EXPECT_EQ(sent.code, -32603);
  EXPECT_EQ(sent.message, "Failed to send Gmail message");
  auto draft = f.call("gmail_create_draft", args);
  EXPECT_EQ(draft.code, -32603);
  EXPECT_EQ(draft.message, "Failed to create Gmail draft");
}

// No caller text can start a header line of its own: control characters leave every header value.
TEST(ComposeTools, HeaderValuesCannotAddHeaders) {
  GoogleFixture f;
  f.google.on("POST", kSendPath, Reply::json(200, R"({"id": "m1", "threadId": "t1"})"));
  // CR, LF, tab, \x01 and \x7f are removed and the text around them is joined. A Bcc entry's
  // trailing LF is dropped. The given in_reply_to also makes the subject "Re: " and is copied into
  // References after stripping.
  auto answer = f.call("gmail_send", {{"to", "ann@example.com\r\nBcc: spy@evil.example"},
                                      {"subject", "Hi\nBcc: spy@evil.example\tX\x01\x7f"},
                                      {"body", "Body"},
                                      {"cc", {"c@example.com\r\nX-Injected: 1"}},
                                      {"bcc", {"b@example.com\n"}},
                                      {"in_reply_to", "<m1@mail>\r\nBcc: spy@evil.example"},
                                      {"attachments", {{{"filename", "a\r\nBcc: spy.txt"}, {"data", ""}}}}});
  ASSERT_TRUE(answer.ok) << answer;
  const SentMessage sent = *sent_message(f.google.requests().at(0));
  EXPECT_EQ(sent.header_lines, (std::vector<std::string>{
                                   "MIME-Version: 1.0",
                                   "From: me",
                                   "To: ann@example.comBcc: spy@evil.example",
                                   "Cc: c@example.comX-Injected: 1",
                                   "Bcc: b@example.com",
                                   "Subject: Re: HiBcc: spy@evil.exampleX",
                                   "In-Reply-To: <m1@mail>Bcc: spy@evil.example",
                                   "References: <m1@mail>Bcc: spy@evil.example",
                                   std::string("Content-Type: multipart/mixed; boundary=\"") + kBoundary + "\"",
                               }));
  ASSERT_EQ(sent.parts.size(), 2u);
  // The attachment's file name is stripped the same way as the header values.
  EXPECT_EQ(sent.parts[1].header("Content-Type"), "application/octet-stream; name=\"aBcc: spy.txt\"");
}

// A sender given by the caller is the From line (Gmail sends only from the account's own send-as
// addresses); none, an empty one or "me" is the account itself. A sender holding a line break or another
// control character is refused unsent: stripping it would make another address.
TEST(ComposeTools, FromEmailIsTheSender) {
  // The given sender is trimmed of surrounding white space before it becomes the From line.
  const std::pair<const char*, const char*> senders[] = {
      {"alias@example.com", "alias@example.com"},
      {" Work <work@example.com> ", "Work <work@example.com>"},
      {"me", "me"},
      {"", "me"},
  };
  for (const auto& [from, line] : senders) {
    SCOPED_TRACE(from);
    GoogleFixture f;
    f.google.on("POST", kSendPath, Reply::json(200, R"({"id": "m1", "threadId": "t1"})"));
    ASSERT_TRUE(f.call("gmail_send", {{"to", "a@b"}, {"subject", "S"}, {"body", "x"}, {"from_email", from}}).ok);
    EXPECT_EQ(sent_message(f.google.requests().at(0))->header("From"), line);
  }
  GoogleFixture f;
  f.google.on("POST", kSendPath, Reply::json(200, R"({"id": "m1", "threadId": "t1"})"));
  ASSERT_TRUE(f.call("gmail_send", {{"to", "a@b"}, {"subject", "S"}, {"body", "x"}, {"from_email", "Jos\u00e9 <j@example.com>"}}).ok);
  // A display name with a non-ASCII character is written as an encoded word, and decode_words
  // restores the original.
  EXPECT_EQ(decode_words(sent_message(f.google.requests().at(0))->header("From")), "Jos\u00e9 <j@example.com>");

  // Drops the earlier successful send, so the final check sees only the refused calls.
  f.google.clear_requests();
  for (const char* from : {"alias@example.com\r\nBcc: spy@evil.example", "alias@example.com\n", "a\x01@example.com"}) {
    auto refused = f.call("gmail_send", {{"to", "a@b"}, {"subject", "S"}, {"body", "x"}, {"from_email", from}});
    EXPECT_EQ(refused.code, -32603) << from;
    EXPECT_EQ(refused.message,
              "from_email must be one address on one line: it holds a line break or another control character");
  }
  EXPECT_TRUE(f.google.requests().empty());
}

// Subjects and display names outside ASCII (or holding "=?") become encoded words of at most 75
// characters on lines of at most 76; addresses stay as they were given.
TEST(ComposeTools, EncodedWordsForSubjectsAndDisplayNames) {
  GoogleFixture f;
  f.google.on("POST", kSendPath, Reply::json(200, R"({"id": "m1", "threadId": "t1"})"));
  // Mixes two-, three- and four-byte UTF-8 characters with a 40-character run. This makes the
  // encoded subject longer than one line can hold, so it must fold.
  const std::string long_subject = "R\u00e9union \u00e0 12h \u2014 " + std::string(40, 'x') + " \U0001F600 \u65e5\u672c\u8a9e fin";
  // Non-ASCII display names are encoded, and a quoted name's escaped quotes are unescaped first.
  // "Plain Name" stays as given. The name "=?x?=" is encoded because it holds "=?".
  auto answer = f.call("gmail_send", {{"to", "Jos\u00e9 \u00d1o\u00f1o <jose@example.com>, bob@example.com, \"Ren\u00e9e \\\"R\\\"\" <r@example.com>"},
                                      {"subject", long_subject},
                                      {"body", "x"},
                                      {"cc", {"\"Plain Name\" <p@example.com>", "=?x?= <q@example.com>"}},
                                      {"bcc", {"\u00fcser@example.com"}}});
  ASSERT_TRUE(answer.ok) << answer;
  const SentMessage sent = *sent_message(f.google.requests().at(0));

  EXPECT_EQ(decode_words(sent.header("Subject")), long_subject);
  EXPECT_EQ(decode_words(sent.header("To")), "Jos\u00e9 \u00d1o\u00f1o <jose@example.com>, bob@example.com, Ren\u00e9e \"R\" <r@example.com>");
  EXPECT_EQ(decode_words(sent.header("Cc")), "\"Plain Name\" <p@example.com>, =?x?= <q@example.com>");
  EXPECT_EQ(sent.header("Bcc"), "\u00fcser@example.com");  // an address alone is written as given
  // The display name holding "=?" appears as its own encoded word.
  EXPECT_NE(sent.header("Cc").find("=?UTF-8?B?PT94Pz0=?="), std::string::npos);

  // Every header line holding an encoded word must be at most 76 characters. At least one must be
  // a continuation line starting with a space.
  bool saw_fold = false;
  for (const std::string& line : sent.header_lines) {
    if (line.find("=?UTF-8?B?") == std::string::npos) continue;
    EXPECT_LE(line.size(), 76u) << line;
    saw_fold = saw_fold || line.starts_with(' ');
    for (std::size_t at = line.find("=?"); at != std::string::npos; at = line.find("=?", at + 2)) {
      // The search for "?=" starts 10 characters in, past the "=?UTF-8?B?" opener, so the opener's
      // own "?" is not mistaken for the end.
      const std::size_t end = line.find("?=", at + 10);
      ASSERT_NE(end, std::string::npos) << line;
      // end + 2 - at is the word's length from its "=?" through its "?=".
      EXPECT_LE(end + 2 - at, 75u) << line;
      // The next search starts at end + 2, past this word's "?=".
      at = end;
    }
    // Each word holds whole characters: its text alone is valid UTF-8.
    EXPECT_TRUE(vexa::is_valid_utf8(decode_words(std::string(vexa::text::trim_white_space(line)))));
  }
  EXPECT_TRUE(saw_fold);
  // An empty text gives no encoded words at all.
  EXPECT_EQ(encoded_words("").size(), 0u);
  // A four-byte character never straddles two words.
  for (const std::string& word : encoded_words(std::string(38, 'a') + "\U0001F600")) {
    EXPECT_TRUE(vexa::is_valid_utf8(decode_words(word))) << word;
  }
}

// Attachment data is decoded (base64 or base64url, lines allowed) and written again as standard base64
// in lines of 76; names are quoted or RFC 2231 encoded; what cannot be written is refused unsent.
TEST(ComposeTools, AttachmentsAreReencodedAndChecked) {
  // Since 7 is odd, i * 7 runs through every value modulo 256 over 256 consecutive i. The first
  // 256 bytes therefore cover every byte value, including those above 127.
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i * 7 + 251);
  GoogleFixture f;
  f.google.on("POST", kSendPath, Reply::json(200, R"({"id": "m1", "threadId": "t1"})"));
  // The first attachment's data is unpadded base64url. The second's is standard base64 wrapped at
  // 60 characters. Both must decode to the same bytes.
  const json attachments = {
      {{"filename", "data \"v2\" \\ x.bin"}, {"mime_type", "application/octet-stream"},
       {"data", vexa::base64::encode(bytes, vexa::base64::Alphabet::Url, vexa::base64::Padding::None)}},
      {{"filename", "r\u00e9sum\u00e9 2024.pdf"}, {"mime_type", "application/pdf"},
       {"data", vexa::base64::encode_lines(bytes, 60)}},
  };
  auto answer = f.call("gmail_send", {{"to", "a@b"}, {"subject", "S"}, {"body", "x"}, {"attachments", attachments}});
  ASSERT_TRUE(answer.ok) << answer;
  const SentMessage sent = *sent_message(f.google.requests().at(0));
  ASSERT_EQ(sent.parts.size(), 3u);
  // A name with quotes and a backslash is written as a quoted string with each escaped.
  EXPECT_EQ(sent.parts[1].header("Content-Type"), R"(application/octet-stream; name="data \"v2\" \\ x.bin")");
  EXPECT_EQ(sent.parts[1].header("Content-Disposition"), R"(attachment; filename="data \"v2\" \\ x.bin")");
  // A non-ASCII name uses the RFC 2231 form name*=UTF-8'' with percent-encoded bytes, so the space
  // becomes %20.
  EXPECT_EQ(sent.parts[2].header("Content-Type"), "application/pdf; name*=UTF-8''r%C3%A9sum%C3%A9%202024.pdf");
  EXPECT_EQ(sent.parts[2].header("Content-Disposition"), "attachment; filename*=UTF-8''r%C3%A9sum%C3%A9%202024.pdf");
  for (int i = 1; i <= 2; ++i) {
    EXPECT_EQ(sent.parts[i].header("Content-Transfer-Encoding"), "base64");
    EXPECT_EQ(decoded_part(sent.parts[i]), bytes);
    // Whatever form the data came in, the body is standard base64 in lines of 76.
    EXPECT_EQ(sent.parts[i].body, vexa::base64::encode_lines(bytes, 76));
  }

  struct Refusal {
    json attachment;
    const char* message;
  };
  // Each refused attachment is the second one, so the message names it "Attachment 2". A missing
  // filename is shown as "attachment". A mime_type must be a bare type/subtype, so a parameter, a
  // line break or an empty value is refused. Data holding a boundary line and headers is refused
  // as not base64. "SGk+_w" mixes the standard '+' with base64url's '_' and is refused.
  const std::vector<Refusal> refusals = {
      {{{"filename", "a.txt"}, {"mime_type", "text/plain\r\nBcc: spy@evil.example"}},
       R"(Attachment 2 ("a.txt"): mime_type "text/plain\r\nBcc: spy@evil.example" is not a media type of the form type/subtype)"},
      {{{"filename", "a.txt"}, {"mime_type", "text/plain; charset=x"}},
       R"(Attachment 2 ("a.txt"): mime_type "text/plain; charset=x" is not a media type of the form type/subtype)"},
      {{{"mime_type", ""}}, R"(Attachment 2 ("attachment"): mime_type "" is not a media type of the form type/subtype)"},
      {{{"filename", "b.bin"}, {"data", "not base64!"}}, R"(Attachment 2 ("b.bin"): data is not base64 or base64url)"},
      {{{"filename", "c.bin"},
        {"data", std::string("QUJD\r\n--") + kBoundary + "\r\nContent-Type: text/html\r\n\r\n<p>x</p>"}},
       R"(Attachment 2 ("c.bin"): data is not base64 or base64url)"},
      {{{"filename", "d.bin"}, {"data", "SGk+_w"}}, R"(Attachment 2 ("d.bin"): data is not base64 or base64url)"},
  };
  // The valid first attachment goes with each bad one. One bad attachment stops the whole message,
  // and no request is made.
  for (const auto& r : refusals) {
    f.google.clear_requests();
    auto refused = f.call("gmail_send", {{"to", "a@b"}, {"subject", "S"}, {"body", "x"},
                                         {"attachments", {attachments[0], r.attachment}}});
    EXPECT_EQ(refused.code, -32603) << refused;
    EXPECT_EQ(refused.message, r.message);
    EXPECT_TRUE(f.google.requests().empty());
  }
}

TEST(ComposeTools, AttachmentsOverGmailsLimitAreRefusedUnsent) {
  GoogleFixture f;
  // Two attachments of half the limit plus one byte total kMaxAttachmentBytes + 2. The shown limit
  // of 26214400 is 25 × 1024 × 1024.
  const std::string half(kMaxAttachmentBytes / 2 + 1, 'z');
  const json attachment = {{"filename", "big.bin"}, {"data", vexa::base64::encode(half)}};
  auto refused = f.call("gmail_send", {{"to", "a@b"}, {"subject", "S"}, {"body", "x"}, {"attachments", {attachment, attachment}}});
  EXPECT_EQ(refused.code, -32603) << refused;
  EXPECT_EQ(refused.message, "The attachments hold more than 26214400 bytes (25 MB), the most Gmail accepts in one "
                             "message. Send large files as Drive links instead.");
  // No route is registered, and none is needed, because the refusal comes before any request.
  EXPECT_TRUE(f.google.requests().empty());
}

// A message too large for a JSON request goes as one multipart upload: the metadata, then the message.
TEST(ComposeTools, LargeMessagesGoAsUploads) {
  // Four MiB of data: the send carries it as an attachment, and the draft carries it as its body.
  const std::string file(4 * 1024 * 1024, 'q');
  struct Case {
    const char* tool;
    json arguments;
    const char* path;
    json metadata;
  };
  const std::vector<Case> cases = {
      {"gmail_send",
       {{"to", "a@b"}, {"subject", "S"}, {"body", "x"}, {"thread_id", "t1"},
        {"attachments", {{{"filename", "big.txt"}, {"mime_type", "text/plain"}, {"data", vexa::base64::encode(file)}}}}},
       kUploadSendPath, {{"threadId", "t1"}}},
      {"gmail_create_draft", {{"to", "a@b"}, {"subject", "S"}, {"body", file}}, kUploadDraftsPath, {{"message", json::object()}}},
  };
  for (const auto& c : cases) {
    GoogleFixture f;
    f.google.on("POST", c.path, Reply::json(200, R"({"id": "m1", "threadId": "t1"})"));
    auto answer = f.call(c.tool, c.arguments);
    ASSERT_TRUE(answer.ok) << answer;
    const auto requests = f.google.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    // Both tools switch to the upload path with uploadType=multipart.
    EXPECT_EQ(request.target, std::string(c.path) + "?uploadType=multipart");
    EXPECT_TRUE(request.header("Content-Type").starts_with("multipart/related; boundary=upload_")) << request.header("Content-Type");
    const auto sent = sent_message(request);
    ASSERT_TRUE(sent.has_value());
    // The metadata part holds only the send's threadId, or the draft's empty "message" object,
    // with no raw message in it.
    EXPECT_EQ(sent->request, c.metadata);
    EXPECT_EQ(sent->header("To"), "a@b");
    if (std::string_view(c.path) == kUploadSendPath) {
      ASSERT_EQ(sent->parts.size(), 2u);
      // The sent message keeps its body part first, so the file is the second part.
      EXPECT_EQ(decoded_part(sent->parts[1]), file);
    } else {
      EXPECT_EQ(sent->body, file);
    }
  }
}

// A send whose request went out is never sent again, even when its answer never comes.
TEST(ComposeTools, ASendThatTimesOutIsNotRepeated) {
  vexa::fake::FakeGoogle fake;
  // The fake never answers this request.
  fake.on("POST", kSendPath, Reply::hanging());
  auto options = suitebridge::testing::options_at(fake);
  // A short timeout lets the hanging request fail quickly.
  options.request_timeout = std::chrono::milliseconds(300);
  // The token is valid for an hour past the fixture clock, so only the send request reaches the
  // fake.
  const google::GoogleClient client("id", "secret",
                                    google::TokenState{"token", "refresh", kFixedNow + std::chrono::hours(1)}, options);
  tools::SendGmailParams p;
  p.to = "a@b";
  p.subject = "S";
  p.body = "x";
  auto sent = run_gmail_send(client, std::move(p));
  ASSERT_FALSE(sent.has_value());
  EXPECT_EQ(sent.error().message, "Failed to send Gmail message");
  // Exactly one POST reached the fake, so the timed-out send was not tried again.
  EXPECT_EQ(fake.count("POST", kSendPath), 1u);
}

}  // namespace
}  // namespace suitebridge::gmail
