// The message view: header lookup, body data, HTML to text, attachments, the body cap and the choice of
// the body among a message's text parts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "gmail/view.hpp"
#include "vexa/fake/google/gmail.hpp"
#include "vexa/json_text.hpp"

namespace suitebridge::gmail {
namespace {

using nlohmann::json;
using namespace vexa::fake::gmail;

// Tests the Gmail message view on messages built by the fake Gmail helpers. The small pieces are
// checked alone first: header lookup, body decoding, HTML to text, the body cap and attachment
// listing. Then the whole view that format_message builds from a message and the web base is
// checked. Most expectations compare exact strings, so a change to a cap, a marker text, a summary
// line or the key order of the dumped JSON fails a test.
constexpr const char* kWeb = "https://mail.google.com";

// Wraps the payload in a message with ids m1 and t1 and the given headers, then formats it against
// kWeb. Cases built here differ only in their payload.
json view_of(const json& payload, const std::vector<std::pair<std::string, std::string>>& headers = {}) {
  return format_message(message("m1", "t1", headers, payload), kWeb);
}

// Names match in any case and the first match wins, so "TO" is found before "to". Entries that are
// not objects, or whose name is not a string, are passed over. "Subjects" does not match
// "Subject", so the lookup is not by prefix. A JSON object in place of the header array gives an
// empty string.
TEST(HeaderValue, FirstHeaderOfTheNameInAnyCase) {
  const json headers = json::parse(R"([
      "odd", {"name": 5, "value": "x"}, {"name": "TO", "value": "first@example.com"},
      {"name": "to", "value": "second@example.com"}, {"name": "Subject", "value": 7},
      {"name": "Subjects", "value": "longer name"}])");
  EXPECT_EQ(header_value(headers, "To"), "first@example.com");
  EXPECT_EQ(header_value(headers, "Subject"), "");  // found, but its value is no text
  EXPECT_EQ(header_value(headers, "Date"), "");
  EXPECT_EQ(header_value(json::object(), "To"), "");
}

// Each pair holds the encoded input and the text expected back. An empty expected text marks a
// refusal, so these cases cannot tell a refused input from an empty body; the last case shows that
// empty input gives the same answer. body_data makes the encoded form, and its second argument
// asks for padding.
TEST(DecodeBodyData, Base64UrlWithOrWithoutPadding) {
  const std::pair<std::string, std::string> cases[] = {
      {body_data("Hi ~?>"), "Hi ~?>"},
      {body_data("Hi ~?>", true), "Hi ~?>"},  // Gmail pads some bodies: correct padding is accepted
      {body_data("H", true), "H"},
      {"SGk==", ""},                        // too much padding
      {"SG=k", ""},                         // "=" inside
      {"SGk+", ""},                         // the standard alphabet's "+"
      {"SGkh-", ""},                        // one symbol alone in the last group
      {"SB", ""},                           // bits past the last byte not zero
      {body_data("\xff\xfe"), ""},          // not UTF-8
      {body_data("caf\u00e9 \U0001F600"), "caf\u00e9 \U0001F600"},
      {"", ""},
  };
  for (const auto& [data, text] : cases) EXPECT_EQ(decode_body_data(data), text) << data;
}

// A bare ">" in the text is dropped, but "&gt;" comes out as ">". So entities are decoded after
// the tag passes. "&amp;lt;" ends as "<", so the "&amp;" replacement feeds a later "&lt;" one.
// Numeric references other than "&#39;" are left as written. Script and style elements go with
// their contents up to a real closing tag: an unclosed one swallows the rest of the text, and so
// does an unclosed "<". No-break and em spaces, tabs and newlines collapse to single spaces, and
// both ends are trimmed.
TEST(HtmlToText, FivePasses) {
  const std::pair<std::string, std::string> cases[] = {
      {"<p>Hello&nbsp;<b>World</b></p>", "Hello World"},
      {"a<SCRIPT type=x>var a = '<p>';</ScRiPt>b", "ab"},
      {"a<scripts>x</script>b", "ab"},                    // whatever follows the word counts
      {"a<style>p{}</style >b<style>never closed", "a"},  // "</style >" is no closing tag
      {"x &amp;lt; y &#160; &quot;q&quot; &#39;s &apos;t &gt;", "x < y &#160; \"q\" 's 't >"},
      {"1 > 0<!-- a > b -->done", "1 0 b -- done"},          // a comment is a tag that ends at its first ">"
      {"caf\u00e9 \u4e2d\u6587 \U0001F600", "caf\u00e9 \u4e2d\u6587 \U0001F600"},
      {"  line\none\u00a0\u2003two\t", "line one two"},
      {"unclosed <tag and more", "unclosed"},
      {"", ""},
  };
  for (const auto& [html, text] : cases) EXPECT_EQ(html_to_text(html), text) << html;
}

// The cap is 20000 bytes. A text of exactly that size comes back unchanged. One byte more is cut
// to 20000 bytes and given the 24-byte marker, which makes 20024. In the accented case the first
// "é" takes bytes 19999 and 20000, so the cut steps back to 19999.
TEST(TruncateBody, CutsAtTheCapOnACharacterBoundary) {
  EXPECT_EQ(truncate_body(std::string(20000, 'a')), std::string(20000, 'a'));
  const std::string cut = truncate_body(std::string(20001, 'a'));
  EXPECT_EQ(cut.size(), 20024u);
  EXPECT_EQ(cut, std::string(20000, 'a') + "\n\n[Content truncated...]");
  // Byte 20000 inside a two-byte character: the character goes whole.
  const std::string accented = truncate_body(std::string(19999, 'a') + "\u00e9\u00e9");
  EXPECT_EQ(accented, std::string(19999, 'a') + "\n\n[Content truncated...]");
}

// The walk is depth first, so deep.png inside the nested multipart is listed before top.pdf. A
// part is listed only with a non-empty filename and an attachmentId, which rules out the html
// part, the empty-filename part and no-id.txt. A missing or non-string mimeType becomes
// application/octet-stream. A missing size and the size -1 both come out as 0.
TEST(CollectAttachments, DepthFirstWithDefaults) {
  const json tree = multipart(
      "multipart/mixed",
      {multipart("multipart/related", {text_part("text/html", "<p>x</p>"),
                                       multipart("multipart/x", {attachment_part("deep.png", "image/png", "a3", 3)})}),
       attachment_part("top.pdf", "application/pdf", "a4", 4),
       json::parse(R"({"filename": "no-type.bin", "body": {"attachmentId": "a5"}})"),
       json::parse(R"({"filename": "", "mimeType": "text/plain", "body": {"attachmentId": "a6", "size": 6}})"),
       json::parse(R"({"filename": "no-id.txt", "body": {"size": 1}})"),
       json::parse(R"({"filename": "typed.txt", "mimeType": 5, "body": {"attachmentId": "a7", "size": -1}})")});
  json list = json::array();
  collect_attachments(tree, list);
  EXPECT_EQ(list, json::parse(R"([
      {"attachmentId": "a3", "filename": "deep.png", "mimeType": "image/png", "size": 3},
      {"attachmentId": "a4", "filename": "top.pdf", "mimeType": "application/pdf", "size": 4},
      {"attachmentId": "a5", "filename": "no-type.bin", "mimeType": "application/octet-stream", "size": 0},
      {"attachmentId": "a7", "filename": "typed.txt", "mimeType": "application/octet-stream", "size": 0}])"));
  // A string in place of a part adds nothing and leaves the four entries already collected.
  collect_attachments("not a part", list);
  EXPECT_EQ(list.size(), 4u);
}

// The whole view of an ordinary message, as the reading tools hand it on.
TEST(FormatMessage, ViewOfAnAlternativeMessageWithAnAttachment) {
  const json payload = multipart(
      "multipart/mixed", {multipart("multipart/alternative",
                                    {text_part("text/plain", "Hello Ann,\r\nthe plan is attached."),
                                     text_part("text/html", "<p>Hello Ann,</p><p>the plan is attached.</p>")}),
                          attachment_part("plan.pdf", "application/pdf", "att-1", 2048)});
  const json view = format_message(
      message("m1", "t1",
              {{"Subject", "Plan"}, {"From", "Bob <bob@example.com>"}, {"To", "ann@example.com"},
               {"Cc", "eve@example.com"}, {"Date", "Mon, 1 Jan 2024 10:00:00 +0000"}, {"Message-ID", "<a1@mail>"},
               {"List-Id", "<team.example.com>"}, {"Precedence", ""}},
              payload, "Hello Ann, the plan"),
      kWeb);
  // The dump is sorted by key. The body is the plain part as is, CRLF kept. htmlBody is the raw
  // HTML part. The empty Precedence header adds no key. gmail_url is the web base,
  // "/mail/u/0/#all/" and the id. The summary puts From, To and Date on one line, then a CC line,
  // then Subject, a "---" line and the body.
  EXPECT_EQ(vexa::json::dump(view, true), R"({
  "attachments": [
    {
      "attachmentId": "att-1",
      "filename": "plan.pdf",
      "mimeType": "application/pdf",
      "size": 2048
    }
  ],
  "body": "Hello Ann,\r\nthe plan is attached.",
  "cc": "eve@example.com",
  "date": "Mon, 1 Jan 2024 10:00:00 +0000",
  "from": "Bob <bob@example.com>",
  "gmail_url": "https://mail.google.com/mail/u/0/#all/m1",
  "htmlBody": "<p>Hello Ann,</p><p>the plan is attached.</p>",
  "id": "m1",
  "labelIds": [
    "INBOX"
  ],
  "listId": "<team.example.com>",
  "messageId": "<a1@mail>",
  "snippet": "Hello Ann, the plan",
  "subject": "Plan",
  "summary": "From: Bob <bob@example.com> | To: ann@example.com | Date: Mon, 1 Jan 2024 10:00:00 +0000\nCC: eve@example.com\nSubject: Plan\n---\nHello Ann,\r\nthe plan is attached.",
  "threadId": "t1",
  "to": "ann@example.com"
})");
}

// Which text becomes the body: the plain part unless it is empty, holds an HTML comment or only points
// at the HTML part; then the HTML part's text; else the fixed text.
TEST(FormatMessage, ChoiceOfTheBody) {
  const std::string html = "<p>Rich <b>text</b></p>";
  struct Case {
    const char* name;
    json payload;
    std::string body;
    bool has_html;
  };
  // has_html tells whether a non-empty HTML part was found, not whether it won. It is true for
  // "plain beside html", where plain is the body, and for HTML that converts to nothing. Pointer
  // phrases match in any case and across a line break. A part at a shallower level beats a deeper
  // one that comes first, and an empty text, including data that fails to decode as "SB" does,
  // keeps the search going. A payload's own data is taken before its parts. Children are visited
  // only under a multipart type.
  const std::vector<Case> cases = {
      {"single plain payload", text_part("text/plain", "  just text \n"), "  just text \n", false},
      {"plain beside html",
       multipart("multipart/alternative", {text_part("text/plain", "plain one"), text_part("text/html", html)}),
       "plain one", true},
      {"plain holding a comment",
       multipart("multipart/alternative", {text_part("text/plain", "a <!-- b"), text_part("text/html", html)}),
       "Rich text", true},
      {"pointer phrase in capitals over two lines",
       multipart("multipart/alternative",
                 {text_part("text/plain", "Your client does NOT\r\n support HTML."), text_part("text/html", html)}),
       "Rich text", true},
      {"another pointer phrase",
       multipart("multipart/alternative",
                 {text_part("text/plain", "VIEW THIS EMAIL IN YOUR BROWSER"), text_part("text/html", html)}),
       "Rich text", true},
      {"only html", multipart("multipart/alternative", {text_part("text/html", html)}), "Rich text", true},
      {"nothing readable",
       multipart("multipart/alternative", {text_part("text/plain", ""), text_part("text/html", ""),
                                           json::parse(R"({"mimeType":"text/plain","body":{"data":"SB"}})")}),
       "[No readable content found]", false},
      {"html that converts to nothing", text_part("text/html", "<br><br>"), "[No readable content found]", true},
      {"padded data counts",
       multipart("multipart/alternative", {text_part("text/plain", "padded", true)}), "padded", false},
      {"the nearer plain part wins",
       multipart("multipart/mixed",
                 {multipart("multipart/alternative", {text_part("text/plain", "deep")}), text_part("text/plain", "near")}),
       "near", false},
      {"an empty part leaves the slot open",
       multipart("multipart/mixed", {text_part("text/plain", ""), multipart("multipart/alternative", {text_part("text/plain", "later")})}),
       "later", false},
      {"parts of a non-multipart part are not visited",
       multipart("multipart/mixed", {json{{"mimeType", "message/rfc822"}, {"parts", {text_part("text/plain", "inner")}}}}),
       "[No readable content found]", false},
      {"payload with parts and data of its own",
       json{{"mimeType", "text/plain"}, {"body", {{"data", body_data("own")}}}, {"parts", {text_part("image/png", "x")}}},
       "own", false},
  };
  for (const auto& c : cases) {
    // Every case uses the same headers, so only the payload decides the body.
    const json view = view_of(c.payload);
    EXPECT_EQ(view["body"], c.body) << c.name;
    EXPECT_EQ(view.contains("htmlBody"), c.has_html) << c.name;
    // The summary ends with the separator and the chosen body whichever way the body was chosen,
    // including the fixed text.
    EXPECT_TRUE(view["summary"].get<std::string>().ends_with("\n---\n" + c.body)) << c.name;
  }
}

// With no headers every slot of the summary frame is empty. Exactly 2000 body bytes go in whole.
// At 2001 bytes only the first 2000 stay and the note follows.
TEST(FormatMessage, SummaryPreviewAndCaps) {
  for (std::size_t size : {2000u, 2001u}) {
    const std::string body(size, 'b');
    const std::string summary = view_of(text_part("text/plain", body))["summary"];
    const std::string expected_tail = size == 2000 ? body
                                                   : std::string(2000, 'b') +
                                                         "...\n[Body truncated in summary -- full body in 'body' field]";
    EXPECT_EQ(summary, "From:  | To:  | Date: \nSubject: \n---\n" + expected_tail) << size;
  }
  // A preview cut inside a character keeps the character out whole.
  const std::string summary = view_of(text_part("text/plain", std::string(1999, 'a') + "\u20ac"))["summary"];
  EXPECT_TRUE(summary.ends_with("\n---\n" + std::string(1999, 'a') + "...\n[Body truncated in summary -- full body in 'body' field]"));

  // Both texts are capped before the choice; the HTML body is kept capped, not converted.
  const std::string big_html = "<p>" + std::string(30000, 'h') + "</p>";
  // big_html is 30007 bytes. Its first 20000 are "<p>" and 19997 letters, and the closing tag is
  // cut away. Converting the capped text drops "<p>" and turns the marker's newlines into one
  // space. That gives 19997 + 1 + 22 = 20020 bytes, which is cut again at 20000, right after "
  // [C".
  const json view = view_of(multipart("multipart/alternative", {text_part("text/html", big_html)}));
  EXPECT_EQ(view["htmlBody"], big_html.substr(0, 20000) + "\n\n[Content truncated...]");
  // The converted text (19997 letters, a blank and the marker's words) is over the cap again.
  EXPECT_EQ(view["body"], std::string(19997, 'h') + " [C\n\n[Content truncated...]");
}

TEST(FormatMessage, MissingMembersTakeTheirDefaults) {
  // A message holding only an empty Cc header gets every text member empty and labelIds as an
  // empty array. The empty Cc adds neither a cc key nor a CC line, and gmail_url ends at "#all/".
  const json view = format_message(json::parse(R"({"payload": {"headers": [{"name": "Cc", "value": ""}]}})"), kWeb);
  EXPECT_EQ(vexa::json::dump(view), R"({"body":"[No readable content found]","date":"","from":"",)"
                                    R"("gmail_url":"https://mail.google.com/mail/u/0/#all/","id":"","labelIds":[],)"
                                    R"("snippet":"","subject":"","summary":"From:  | To:  | Date: \nSubject: \n---\n)"
                                    R"([No readable content found]","threadId":"","to":""})");
  // Wrong types are treated differently. A numeric id becomes empty, a non-array labelIds is
  // passed on as it is, and a string payload gives the fixed body.
  const json odd = format_message(json::parse(R"({"id": 7, "labelIds": "x", "payload": "text"})"), kWeb);
  EXPECT_EQ(odd["labelIds"], "x");
  EXPECT_EQ(odd["id"], "");
  // Even an array in place of the whole message gives a view.
  EXPECT_EQ(format_message(json::array(), kWeb)["body"], "[No readable content found]");
  // An id that would change the link's route is written encoded.
  EXPECT_EQ(format_message(json{{"id", "a/b"}}, kWeb)["gmail_url"], "https://mail.google.com/mail/u/0/#all/a%2Fb");
}

}  // namespace
}  // namespace suitebridge::gmail
