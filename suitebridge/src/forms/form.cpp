/*
 * Turns a form from the Forms API into flat item objects and text listings. `get_form` fetches the
 * form and builds one object per item with `item_object`. That function hands questions to
 * `describe_question` and question groups to `grid_of`, and names other kinds from a table.
 * `get_form` then reads `title`, `type` and `required` back from each object to write its two
 * listings. `valued_options` filters both choice options and grid columns. The link helpers give
 * empty text whenever the Url carries an error.
 */
#include "forms/form.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "google/reply.hpp"

namespace suitebridge::forms {

namespace {

using nlohmann::json;

// The text member when it is a text, else `fallback`; a number or null also gives the fallback.
std::string text_or(const json& value, std::string_view name, std::string_view fallback) {
  return google::text_member(value, name).value_or(std::string(fallback));
}

// The boolean member, or false.
bool flag(const json& value, std::string_view name) {
  const json* member = google::member(value, name);
  // Only a real JSON true counts: an absent member, the text "true" or the number 1 all give
  // false.
  return member != nullptr && member->is_boolean() && member->get<bool>();
}

// `required` (always) and `questionId` (when a text) of a question or a grid row.
void add_question_members(json& item, const json& question) {
  // `required` is always written, so that get_form can read it for questions and grid rows.
  item["required"] = flag(question, "required");
  if (auto id = google::text_member(question, "questionId")) item["questionId"] = *id;
}

// The type of a question by the first kind it carries, and its options for a choice question.
void describe_question(json& item, const json& question) {
  if (const json* choice = google::member(question, "choiceQuestion")) {
    const auto type = google::text_member(*choice, "type");
    // A choice type that is missing, or other than the three listed, becomes "CHOICE".
    item["type"] = type == "RADIO" || type == "CHECKBOX" || type == "DROP_DOWN" ? *type : "CHOICE";
    if (const json* options = google::member(*choice, "options"); options != nullptr && options->is_array()) {
      item["options"] = valued_options(*options);
    }
  } else if (const json* text = google::member(question, "textQuestion")) {
    item["type"] = flag(*text, "paragraph") ? "PARAGRAPH" : "TEXT";
  } else {
    // The first kind in this order that the question carries wins. A question with none of them
    // stays "QUESTION".
    static constexpr std::pair<const char*, const char*> kKinds[] = {
        {"scaleQuestion", "SCALE"}, {"dateQuestion", "DATE"}, {"timeQuestion", "TIME"},
        {"fileUploadQuestion", "FILE_UPLOAD"}, {"ratingQuestion", "RATING"}, {"rowQuestion", "GRID_ROW"}};
    item["type"] = "QUESTION";
    for (const auto& [member, type] : kKinds) {
      if (google::member(question, member) != nullptr) {
        item["type"] = type;
        break;
      }
    }
  }
  add_question_members(item, question);
}

// The rows and the valued columns of a question group.
json grid_of(const json& group) {
  json rows = json::array();
  if (const json* questions = google::member(group, "questions"); questions != nullptr && questions->is_array()) {
    for (const json& question : *questions) {
      // Questions without a rowQuestion still add a row, with an empty title, so there is one row
      // per question.
      const json* row = google::member(question, "rowQuestion");
      json entry;
      entry["title"] = row != nullptr ? text_or(*row, "title", "") : "";
      add_question_members(entry, question);
      rows.push_back(std::move(entry));
    }
  }
  const json* grid = google::member(group, "grid");
  const json* columns = grid != nullptr ? google::member(*grid, "columns") : nullptr;
  // When grid, columns or options is missing, the columns are an empty array.
  const json* options = columns != nullptr ? google::member(*columns, "options") : nullptr;
  return {{"rows", std::move(rows)}, {"columns", options != nullptr ? valued_options(*options) : json::array()}};
}

// The item object of the form's i-th item (from 1).
json item_object(const json& item, std::size_t i) {
  json out;
  out["index"] = i;
  out["itemId"] = google::copied_member(item, "itemId");
  // An untitled third item gets the title "Question 3".
  out["title"] = text_or(item, "title", fmt::format("Question {}", i));
  // An empty description is left out, just like a missing one.
  if (auto description = google::text_member(item, "description"); description && !description->empty()) {
    out["description"] = *description;
  }
  const json* question_item = google::member(item, "questionItem");
  // A questionItem with no question falls through to the group check and then to the table, and
  // ends as "UNKNOWN" if nothing matches.
  const json* question = question_item != nullptr ? google::member(*question_item, "question") : nullptr;
  if (question != nullptr) {
    describe_question(out, *question);
  } else if (const json* group = google::member(item, "questionGroupItem")) {
    out["type"] = "GRID";
    out["grid"] = grid_of(*group);
  } else {
    static constexpr std::pair<const char*, const char*> kOthers[] = {
        {"pageBreakItem", "PAGE_BREAK"}, {"textItem", "TEXT_ITEM"}, {"imageItem", "IMAGE"}, {"videoItem", "VIDEO"}};
    out["type"] = "UNKNOWN";
    // The first member in the table's order that is present decides the type.
    for (const auto& [member, type] : kOthers) {
      if (google::member(item, member) != nullptr) {
        out["type"] = type;
        break;
      }
    }
  }
  return out;
}

// " -- Options: a, b" when the item object has options, else nothing.
std::string options_part(const json& item) {
  std::string values;
  if (const json* options = google::member(item, "options"); options != nullptr && options->is_array()) {
    for (const json& option : *options) {
      // Options whose value is not a text are skipped. Values are joined with ", ", giving " --
      // Options: a, b".
      if (auto value = google::text_member(option, "value")) values += (values.empty() ? "" : ", ") + *value;
    }
  }
  return values.empty() ? std::string() : " -- Options: " + values;
}

// The URL's text, or "" when building it failed, e.g. when an id cannot be a path segment.
std::string link(google::Url url) { return url.error() == nullptr ? url.text() : std::string(); }

}  // namespace

google::Url form_url(const google::GoogleClient& client, std::string_view form_id) {
  auto url = client.url(google::Host::FormsApi, "/v1/forms");
  url.segment(form_id);
  return url;
}

std::string editor_link(const google::GoogleClient& client, std::string_view form_id) {
  return link(client.url(google::Host::FormsWeb, "/forms/d").segment(form_id).path("/edit"));
}

std::string responder_link(const google::GoogleClient& client, std::string_view form_id) {
  return link(client.url(google::Host::FormsWeb, "/forms/d").segment(form_id).path("/viewform"));
}

json valued_options(const json& options) {
  json valued = json::array();
  if (!options.is_array()) return valued;
  for (const json& option : options) {
    const auto value = google::text_member(option, "value");
    // The whole option object is kept, not just its value, and its order is preserved.
    if (value && !value->empty()) valued.push_back(option);
  }
  return valued;
}

vexa::Result<json> get_form(const google::GoogleClient& client, std::string_view form_id) {
  auto form = client.get(form_url(client, form_id));
  if (!form) return vexa::fail(form.error());

  // With `info` missing, an empty object makes every text_or below return its fallback.
  const json info = google::copied_member(*form, "info", json::object());
  const std::string title = text_or(info, "title", "No Title");
  const json* items = google::member(*form, "items");
  // The count is 0 when items is missing or not an array, so the loop never dereferences a null
  // `items`.
  const std::size_t count = items != nullptr && items->is_array() ? items->size() : 0;

  json objects = json::array();
  std::string item_lines;
  std::string summary = fmt::format("Form: {} ({} questions)", title, count);
  for (std::size_t i = 1; i <= count; ++i) {
    json object = item_object((*items)[i - 1], i);
    // Item objects of kinds other than questions have no `required`, so `flag` gives false for
    // them.
    const bool required = flag(object, "required");
    const std::string item_title = object["title"].get<std::string>();
    const std::string type = object["type"].get<std::string>();
    // Lines after the first start with a line break, and each is indented two spaces: "  2. Name
    // [TEXT] (Required)".
    item_lines += fmt::format("{}  {}. {} [{}]{}", i == 1 ? "" : "\n", i, item_title, type,
                              required ? " (Required)" : "");
    // The summary uses its own layout: type before title, lower-case "(required)", and the options
    // part at the end.
    summary += fmt::format("\n{}. [{}] {}{}{}", i, type, item_title, required ? " (required)" : "", options_part(object));
    objects.push_back(std::move(object));
  }

  json result;
  result["title"] = title;
  result["description"] = text_or(info, "description", "No Description");
  result["document_title"] = text_or(info, "documentTitle", title);
  result["form_id"] = form_id;
  result["edit_url"] = editor_link(client, form_id);
  // The reply's responderUri when it is a text, else the built viewform link.
  result["responder_url"] = google::text_member(*form, "responderUri").value_or(responder_link(client, form_id));
  result["items_count"] = count;
  result["items_summary"] = std::move(item_lines);
  result["items"] = std::move(objects);
  result["summary"] = std::move(summary);
  // The whole reply moves in last, after `info` and the item objects have been copied out of it.
  result["raw"] = std::move(*form);
  return result;
}

}  // namespace suitebridge::forms
