// Spaces and their messages: listing spaces, reading a space's newest messages, sending a message
// and reacting to one.
#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "chat/common.hpp"
#include "chat/tools.hpp"
#include "google/reply.hpp"

namespace suitebridge::chat {

namespace {

using nlohmann::json;

// The type of a listed space: its `spaceType`, else its `type`, when that is a text; "SPACE" otherwise.
std::string space_type(const json& space) {
  for (const char* name : {"spaceType", "type"}) {
    if (const json* type = google::member(space, name)) return type->is_string() ? type->get<std::string>() : "SPACE";
  }
  return "SPACE";
}

// The time of day of a message's `createTime`: what lies after its first "T" (up to a further "T"),
// without the fraction of a second; the whole text when it has no "T"; empty without a text.
std::string message_time(const json& message) {
  const auto created = google::text_member(message, "createTime");
  if (!created) return "";
  std::string_view time = *created;
  if (const auto t = time.find('T'); t != std::string_view::npos) {
    time.remove_prefix(t + 1);
    time = time.substr(0, time.find('T'));
  }
  return std::string(time.substr(0, time.find('.')));
}

}  // namespace

vexa::Result<json> run_chat_list_spaces(const GoogleClient& client, tools::ListChatSpacesParams&& p) {
  auto reply = client.get_with_params(client.url(google::Host::ChatApi, "/v1/spaces"),
                                      {{"pageSize", std::to_string(p.max_results)}});
  if (!reply) return vexa::fail(reply.error());
  const json* spaces = google::member(*reply, "spaces");
  const bool listed = spaces != nullptr && spaces->is_array();
  std::string summary = "Spaces (" + std::to_string(listed ? spaces->size() : 0) + "):";
  if (listed) {
    for (std::size_t i = 0; i < spaces->size(); ++i) {
      const json& space = (*spaces)[i];
      const std::string type = space_type(space);
      summary += "\n" + std::to_string(i + 1) + ". " + (type == "DIRECT_MESSAGE" ? "DM with " : "#") +
                 google::text_member(space, "displayName").value_or("(unnamed)") + " (" + type + ")";
    }
  }
  return tools::with_summary(std::move(*reply), std::move(summary));
}

vexa::Result<json> run_chat_get_messages(const GoogleClient& client, tools::GetChatMessagesParams&& p) {
  auto reply = client.get_with_params(messages_url(client, p.space),
                                      {{"pageSize", std::to_string(std::min<std::uint32_t>(p.max_results, 1000))},
                                       {"orderBy", "createTime desc"}});
  if (!reply) return vexa::fail(reply.error());
  const json* messages = google::member(*reply, "messages");
  const bool listed = messages != nullptr && messages->is_array();
  std::string summary = "Messages in space (" + std::to_string(listed ? messages->size() : 0) + "):";
  if (listed) {
    for (const json& message : *messages) {
      summary += "\n---\n" + sender_name(message) + " (" + message_time(message) + "): " + text_preview(message, 100);
    }
  }
  return tools::with_summary(std::move(*reply), std::move(summary));
}

vexa::Result<json> run_chat_send_message(const GoogleClient& client, tools::SendChatMessageParams&& p) {
  json body = {{"text", p.text}};
  auto url = messages_url(client, p.space);
  if (p.thread_key) {
    // A thread's resource name, or a key of the caller's own that names a thread.
    const bool resource_name = p.thread_key->starts_with("spaces/");
    body["thread"] = {{resource_name ? "name" : "threadKey", *p.thread_key}};
    url.fixed_query("messageReplyOption", "REPLY_MESSAGE_FALLBACK_TO_NEW_THREAD");
  }
  auto sent = client.post(url, body);
  if (!sent) return vexa::fail(sent.error());
  return tools::with_summary(std::move(*sent), "Message sent to space '" + p.space + "'");
}

vexa::Result<json> run_chat_create_reaction(const GoogleClient& client, tools::CreateChatReactionParams&& p) {
  auto url = client.url(google::Host::ChatApi, "/v1");
  url.resource(p.message, "spaces/*/messages/*").path("/reactions");
  auto reaction = client.post(url, json{{"emoji", {{"unicode", p.emoji}}}});
  if (!reaction) return vexa::fail(reaction.error());
  return tools::with_summary(std::move(*reaction), "Added " + p.emoji + " reaction to message");
}

}  // namespace suitebridge::chat
