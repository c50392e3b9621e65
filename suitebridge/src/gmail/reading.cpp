// Reading mail: search, single and batched messages and threads, attachments.
#include "gmail/reading.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "gmail/common.hpp"
#include "gmail/tools.hpp"
#include "gmail/view.hpp"
#include "google/attachment_limit.hpp"
#include "google/reply.hpp"
#include "vexa/base64.hpp"

namespace suitebridge::gmail {

namespace {

using nlohmann::json;

// When text_member yields nothing, the empty string stands in, so summaries and items show blanks
// instead of failing.
std::string text_of(const json& value, std::string_view name) { return google::text_member(value, name).value_or(""); }

// The web client's base address, which format_message needs to build each view's gmail_url link.
std::string_view gmail_web(const GoogleClient& client) { return client.endpoints().base(Host::GmailWeb); }

// A batch of more ids than a call takes is refused before any request.
vexa::Result<void> check_batch_size(std::size_t count, std::string_view what) {
  // A count equal to kMaxBatchIds still passes. Both callers answer an empty list before calling,
  // so zero never reaches here.
  if (count <= kMaxBatchIds) return {};
  return vexa::fail(fmt::format("Too many {} IDs: {} given, at most {} per call. Split them into several calls.", what,
                                count, kMaxBatchIds));
}

// The full message `id`, or the verb's error (an id that cannot be a path segment is refused unsent).
vexa::Result<json> full_message(const GoogleClient& client, std::string_view id) {
  // No context is added here: run_gmail_get_message adds its own, while the message batch reports
  // this bare error message against the id.
  return client.get_with_params(client.url(Host::GmailApi, kMessages).segment(id), {{"format", "full"}});
}

// One search entry: the summary line and the result item, with its Subject, From and Date when the
// metadata request succeeds, else the list's entry as it came.
std::pair<std::string, json> search_entry(const GoogleClient& client, std::size_t number, const json& entry) {
  const std::string id = text_of(entry, "id");
  const std::string thread_id = text_of(entry, "threadId");
  // One extra request per listed message. It asks only for the three headers the summary line
  // shows, so the whole message body is not fetched.
  auto metadata = client.get_with_params(client.url(Host::GmailApi, kMessages).segment(id),
                                         {{"format", "metadata"},
                                          {"metadataHeaders", "Subject"},
                                          {"metadataHeaders", "From"},
                                          {"metadataHeaders", "Date"}});
  // A failed metadata request does not fail the search. The line carries only the numbers and ids,
  // and the item is the list's entry unchanged.
  if (!metadata) return {fmt::format("{}. ID: {} | Thread: {}\n", number, id, thread_id), entry};
  const json* payload = google::member(*metadata, "payload");
  const json* headers = payload != nullptr ? google::member(*payload, "headers") : nullptr;
  // A null value, which header_value treats as not an array, so a missing payload or headers gives
  // empty strings.
  const json none;
  const std::string subject = header_value(headers != nullptr ? *headers : none, "Subject");
  const std::string from = header_value(headers != nullptr ? *headers : none, "From");
  const std::string date = header_value(headers != nullptr ? *headers : none, "Date");
  const std::string snippet = text_of(*metadata, "snippet");
  std::string line = fmt::format("{}. Subject: {} | From: {} | Date: {}\n   Snippet: {}\n   ID: {} | Thread: {}\n",
                                 number, subject, from, date, snippet, id, thread_id);
  return {std::move(line),
          json{{"id", id}, {"threadId", thread_id}, {"subject", subject}, {"from", from}, {"date", date}, {"snippet", snippet}}};
}

}  // namespace

vexa::Result<json> format_thread(const GoogleClient& client, std::string_view thread_id) {
  auto url = client.url(Host::GmailApi, kThreads).segment(thread_id);
  // The address's own error is returned unchanged and unsent, so the "Failed to get Gmail thread"
  // context marks only failed requests.
  if (const vexa::Error* invalid = url.error()) return vexa::fail(*invalid);
  auto thread = client.get_with_params(url, {{"format", "full"}});
  if (!thread) return vexa::fail(thread.error().context("Failed to get Gmail thread"));

  json views = json::array();
  // A missing or non-array messages member gives no views and a summary such as "Thread abc (0
  // messages):".
  if (const json* messages = google::member(*thread, "messages"); messages != nullptr && messages->is_array()) {
    for (const json& message : *messages) views.push_back(format_message(message, gmail_web(client)));
  }
  // Falls back to the requested id when the response carries none.
  const std::string id = google::text_member(*thread, "id").value_or(std::string(thread_id));
  std::string summary = fmt::format("Thread {} ({} messages):\n", id, views.size());
  for (std::size_t i = 0; i < views.size(); ++i) {
    // get_ref is sound because format_message always sets subject, from and date as strings.
    const json& view = views[i];
    summary += fmt::format("\n  {}. {} | From: {} | Date: {}", i + 1, view["subject"].get_ref<const std::string&>(),
                           view["from"].get_ref<const std::string&>(), view["date"].get_ref<const std::string&>());
  }
  return json{{"summary", std::move(summary)}, {"threadId", id}, {"messages", std::move(views)}};
}

vexa::Result<json> run_gmail_search(const GoogleClient& client, tools::SearchGmailParams&& p) {
  // A request for more than kMaxSearchResults asks Gmail for only that many.
  const std::uint32_t max_results = std::min(p.max_results, kMaxSearchResults);
  auto list = client.get_with_params(client.url(Host::GmailApi, kMessages),
                                     {{"q", p.query}, {"maxResults", std::to_string(max_results)}});
  if (!list) return vexa::fail(list.error().context("Gmail search failed"));

  const json* entries = google::member(*list, "messages");
  // A missing or non-array messages member counts as zero. The summary is then "Found 0 messages:"
  // and the hint line is left out.
  const std::size_t count = entries != nullptr && entries->is_array() ? entries->size() : 0;
  std::vector<std::string> lines{fmt::format("Found {} messages:\n", count)};
  json items = json::array();
  for (std::size_t i = 0; i < count; ++i) {
    // A pause goes between metadata requests, never before the first, so n entries take n-1
    // pauses.
    if (i > 0) client.pause(kSearchPause);
    auto [line, item] = search_entry(client, i + 1, (*entries)[i]);
    lines.push_back(std::move(line));
    items.push_back(std::move(item));
  }
  if (count > 0) lines.emplace_back("(Use gmail_get_message with the ID for full content)");

  // Each entry line already ends in a line break, so joining with "\n" leaves a blank line between
  // entries.
  json result = {{"summary", joined(lines, "\n")},
                 {"messages", std::move(items)},
                 {"resultSizeEstimate", non_negative(google::member(*list, "resultSizeEstimate")).value_or(0)}};
  // Copied only when Gmail returns one, so the caller can ask for the next page.
  if (const json* token = google::member(*list, "nextPageToken")) result["nextPageToken"] = *token;
  return result;
}

vexa::Result<json> run_gmail_get_message(const GoogleClient& client, tools::GmailMessageIdParams&& p) {
  // The address is built only to check the id before any request; full_message builds it again. A
  // bad id thus fails without the "Failed to get Gmail message" context.
  auto url = client.url(Host::GmailApi, kMessages).segment(p.message_id);
  if (const vexa::Error* invalid = url.error()) return vexa::fail(*invalid);
  auto message = full_message(client, p.message_id);
  if (!message) return vexa::fail(message.error().context("Failed to get Gmail message"));
  return format_message(*message, gmail_web(client));
}

vexa::Result<json> run_gmail_batch_get_messages(const GoogleClient& client, tools::BatchGetGmailParams&& p) {
  // An empty list is answered without any request and before the size check.
  if (p.message_ids.empty()) return json{{"summary", "No messages requested."}, {"messages", json::array()}};
  if (auto checked = check_batch_size(p.message_ids.size(), "message"); !checked) return vexa::fail(checked.error());

  std::vector<std::string> lines{fmt::format("Fetched {} messages:\n", p.message_ids.size())};
  json items = json::array();
  for (std::size_t i = 0; i < p.message_ids.size(); ++i) {
    const std::string& id = p.message_ids[i];
    // Fetches are spaced by kBatchPause, with none before the first.
    if (i > 0) client.pause(kBatchPause);
    auto message = full_message(client, id);
    // One failed id does not fail the batch. Its line and item carry the error, the remaining ids
    // are still fetched, and items keep the order of message_ids.
    if (!message) {
      const std::string& error = message.error().message;
      lines.push_back(fmt::format("{}. [Error] ID: {} -- {}", i + 1, id, error));
      items.push_back({{"id", id}, {"error", "Failed to fetch message: " + error}});
      continue;
    }
    json view = format_message(*message, gmail_web(client));
    lines.push_back(fmt::format("{}. Subject: {} | From: {} | Date: {}", i + 1, view["subject"].get_ref<const std::string&>(),
                                view["from"].get_ref<const std::string&>(), view["date"].get_ref<const std::string&>()));
    items.push_back(std::move(view));
  }
  return json{{"summary", joined(lines, "\n")}, {"messages", std::move(items)}};
}

vexa::Result<json> run_gmail_get_thread(const GoogleClient& client, tools::GmailThreadIdParams&& p) {
  return format_thread(client, p.thread_id);
}

vexa::Result<json> run_gmail_batch_get_threads(const GoogleClient& client, tools::BatchGetGmailThreadsParams&& p) {
  if (p.thread_ids.empty()) return json{{"summary", "No threads requested."}, {"threads", json::array()}};
  if (auto checked = check_batch_size(p.thread_ids.size(), "thread"); !checked) return vexa::fail(checked.error());

  std::vector<std::string> lines{fmt::format("Fetched {} threads:\n", p.thread_ids.size())};
  json items = json::array();
  for (std::size_t i = 0; i < p.thread_ids.size(); ++i) {
    const std::string& id = p.thread_ids[i];
    if (i > 0) client.pause(kBatchPause);
    auto thread = format_thread(client, id);
    if (!thread) {
      const std::string& error = thread.error().message;
      lines.push_back(fmt::format("{}. Thread {} -- [Error: {}]", i + 1, id, error));
      items.push_back({{"threadId", id}, {"error", "Failed to fetch thread: " + error}});
      continue;
    }
    // format_thread always sets messages to an array, so an empty thread takes "(no subject)" and
    // reports 0 messages.
    const json& messages = (*thread)["messages"];
    const std::string subject =
        messages.empty() ? std::string("(no subject)") : messages[0]["subject"].get<std::string>();
    lines.push_back(fmt::format("{}. Thread {} -- \"{}\" ({} messages)", i + 1, id, subject, messages.size()));
    // The item is the whole thread result, its own summary included.
    items.push_back(std::move(*thread));
  }
  return json{{"summary", joined(lines, "\n")}, {"threads", std::move(items)}};
}

vexa::Result<json> run_gmail_get_attachment(const GoogleClient& client, tools::GetGmailAttachmentParams&& p) {
  // The address is messages/{message_id}/attachments/{attachment_id}. An id that cannot be a path
  // segment leaves an error on the address, checked before sending.
  auto url = client.url(Host::GmailApi, kMessages).segment(p.message_id).path("/attachments").segment(p.attachment_id);
  if (const vexa::Error* invalid = url.error()) return vexa::fail(*invalid);
  auto attachment = client.get(url);
  if (!attachment) return vexa::fail(attachment.error().context("Failed to get Gmail attachment"));
  // The data goes back inline, as the Chat attachments do, and under their bound. Its size is read from
  // the length of the base64url text, whose padding (when there is any) stands for no bytes.
  const json* data = google::member(*attachment, "data");
  // (A conditional with "" would make a temporary copy of the text, which the view would outlive.)
  std::string_view symbols;
  if (data != nullptr && data->is_string()) symbols = data->get_ref<const std::string&>();
  while (symbols.ends_with('=')) symbols.remove_suffix(1);
  // The bound is checked on the measured text, before any summary is built. Oversized data is
  // refused with the attachment's id rather than returned.
  if (vexa::base64::decoded_size(symbols.size()) > google::kMaxAttachmentBytes) {
    return vexa::fail(google::attachment_too_large(p.attachment_id));
  }
  // The reported size comes from Gmail's size member, not from the measured data, and is 0 when
  // non_negative yields nothing.
  const std::uint64_t size = non_negative(google::member(*attachment, "size")).value_or(0);
  // The response object itself is returned, data member included, with the summary added to it.
  return tools::with_summary(std::move(*attachment),
                             fmt::format("Attachment retrieved ({} bytes). Message: {}, Attachment: {}", size,
                                         p.message_id, p.attachment_id));
}

}  // namespace suitebridge::gmail
