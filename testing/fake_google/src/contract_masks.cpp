#include "contract_masks.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vexa::fake::google_contract {

namespace {

// A schema that any path may go below.
const json& open_schema() {
  static const json any = {{"type", "any"}};
  return any;
}

const json* named_schema(const Api& api, std::string_view name) {
  const json& schemas = part(api.document, "schemas");
  const auto it = schemas.find(std::string(name));
  return it == schemas.end() ? nullptr : &*it;
}

// The message (or value) a declared member holds: its reference followed, a list's items for the list.
const json& landed(const Api& api, const json& declared) {
  const json* schema = &declared;
  for (int depth = 0; depth < 4; ++depth) {
    if (const auto ref = schema->find("$ref"); ref != schema->end() && ref->is_string()) {
      schema = named_schema(api, ref->get_ref<const std::string&>());
      if (schema == nullptr) return open_schema();
    } else if (schema->value("type", "") == "array") {
      schema = &part(*schema, "items");
    } else {
      break;
    }
  }
  return *schema;
}

// Google's "any", or an object without declared members (a Struct, a map): whatever lies below goes.
bool is_open(const json& schema) {
  if (schema.contains("properties")) return false;
  const std::string type = schema.value("type", "");
  return type == "any" || type == "object" || type.empty();
}

// The member `name` (JSON or proto name) of `schema`, as what it holds; null when there is no such member.
const json* step(const Api& api, const json& schema, std::string_view name) {
  if (is_open(schema)) return &schema;
  const json& properties = part(schema, "properties");
  auto it = properties.find(std::string(name));
  if (it == properties.end()) it = properties.find(camel_case(name));
  return it == properties.end() ? nullptr : &landed(api, *it);
}

// What the dotted `path` ("textFormat.bold", "text_format.bold") names from `schema` down, or null.
const json* walk(const Api& api, const json& schema, std::string_view path) {
  const json* at = &schema;
  while (at != nullptr) {
    const auto dot = path.find('.');
    const std::string_view name = path.substr(0, dot);
    if (name.empty()) return nullptr;
    at = step(api, *at, name);
    if (dot == std::string_view::npos) return at;
    path.remove_prefix(dot + 1);
  }
  return nullptr;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Whether the mask's description lets a single "*" stand for every member.
bool takes_star(const json& declared) {
  const std::string description = declared.value("description", "");
  return description.find("\"*\"") != std::string::npos || description.find("`*`") != std::string::npos;
}

// A selection of members, as a partial response's `fields` and Google's field masks write it: paths
// separated by ",", "." (or "/") going below a member, "(...)" selecting below it
// ("userEnteredFormat(backgroundColor,textFormat)"), "*" for every member where it is taken.
class Selection {
 public:
  Selection(const Api& api, std::string_view text, bool star) : api_(api), text_(trimmed(text)), star_(star) {}

  // The first name that is no member where it stands (the whole text when it does not parse), or
  // nothing. An empty selection selects nothing and passes.
  std::optional<std::string> unknown(const json& root) {
    if (text_.empty()) return std::nullopt;
    list(root);
    if (!bad_ && at_ != text_.size()) bad_ = std::string(text_);
    return bad_;
  }

 private:
  void list(const json& schema) {
    while (!bad_) {
      item(schema);
      if (bad_ || at_ >= text_.size() || text_[at_] != ',') return;
      ++at_;
    }
  }

  // One item: a path of names, then perhaps a sub-selection. An unknown name is shown with the path
  // that leads to it, as written ("files(title)", "files/owner").
  void item(const json& schema) {
    const json* at = &schema;
    std::string written;
    while (true) {
      const std::string name = next_name();
      if (name.empty()) {
        bad_ = std::string(text_);
        return;
      }
      written += name;
      at = name == "*" && star_ ? &open_schema() : step(api_, *at, name);
      if (at == nullptr) {
        bad_ = written;
        return;
      }
      if (at_ >= text_.size() || (text_[at_] != '/' && text_[at_] != '.')) break;
      written += text_[at_++];
    }
    if (at_ >= text_.size() || text_[at_] != '(') return;
    ++at_;
    list(*at);
    if (bad_) {
      if (*bad_ != text_) bad_ = written + "(" + *bad_ + ")";
      return;
    }
    if (at_ < text_.size() && text_[at_] == ')') {
      ++at_;
      skip_spaces();
    } else {
      bad_ = std::string(text_);
    }
  }

  std::string next_name() {
    skip_spaces();
    const std::size_t start = at_;
    while (at_ < text_.size() && std::string_view(",/.() ").find(text_[at_]) == std::string_view::npos) ++at_;
    std::string name(text_.substr(start, at_ - start));
    skip_spaces();
    return name;
  }

  void skip_spaces() {
    while (at_ < text_.size() && text_[at_] == ' ') ++at_;
  }

  const Api& api_;
  std::string_view text_;
  bool star_;
  std::size_t at_ = 0;
  std::optional<std::string> bad_;
};

const json* request_schema(const Method& method) {
  const json& request = part(*method.definition, "request");
  return request.contains("$ref") ? named_schema(*method.api, request.value("$ref", "")) : nullptr;
}

const json* response_schema(const Method& method) {
  const json& response = part(*method.definition, "response");
  return response.contains("$ref") ? named_schema(*method.api, response.value("$ref", "")) : nullptr;
}

// The message a field-mask query parameter applies to; null for one whose paths start elsewhere
// (People's "requestMask.includeField" paths start with "person.").
const json* query_mask_root(const Method& method, const std::string& name) {
  static constexpr std::pair<const char*, const char*> kPeople[] = {
      {"personFields", "Person"}, {"readMask", "Person"}, {"updatePersonFields", "Person"}, {"groupFields", "ContactGroup"}};
  if (name == "updateMask") return request_schema(method);
  for (const auto& [mask, schema] : kPeople) {
    if (name == mask) return named_schema(*method.api, schema);
  }
  return nullptr;
}

// The root a mask's description states: "The root `text_style` is implied", "The root 'properties'
// is implied", "The root is the CellData;". Empty when it states none.
std::string stated_root(std::string_view description) {
  const auto at = description.find("The root ");
  if (at == std::string_view::npos) return {};
  description.remove_prefix(at + 9);
  if (!description.empty() && (description.front() == '`' || description.front() == '\'')) {
    const auto end = description.find(description.front(), 1);
    return end == std::string_view::npos ? std::string() : std::string(description.substr(1, end - 1));
  }
  if (description.starts_with("is the ")) {
    description.remove_prefix(7);
    return std::string(description.substr(0, description.find_first_of(";. ")));
  }
  return {};
}

// Body masks whose descriptions state no root: a member of the mask's message, or a schema's name.
struct UnstatedRoot {
  const char* owner;
  const char* mask;
  const char* root;
};
constexpr UnstatedRoot kUnstatedRoots[] = {
    {"UpdateItemRequest", "updateMask", "item"},
    {"SetPublishSettingsRequest", "updateMask", "publishSettings"},
    {"BatchCreateContactsRequest", "readMask", "Person"},
    {"BatchUpdateContactsRequest", "readMask", "Person"},
    {"BatchUpdateContactsRequest", "updateMask", "Person"},
    {"CopyOtherContactToMyContactsGroupRequest", "copyMask", "Person"},
    {"CopyOtherContactToMyContactsGroupRequest", "readMask", "Person"},
    {"UpdateContactPhotoRequest", "personFields", "Person"},
    {"CreateContactGroupRequest", "readGroupFields", "ContactGroup"},
    {"UpdateContactGroupRequest", "readGroupFields", "ContactGroup"},
    {"UpdateContactGroupRequest", "updateGroupFields", "ContactGroup"},
};

// The message the mask member `mask` of a message of schema `owner` applies to, or null when unknown.
const json* body_mask_root(const Api& api, const json& owner, const std::string& mask, const json& declared) {
  std::string root = stated_root(declared.value("description", ""));
  for (const UnstatedRoot& r : kUnstatedRoots) {
    if (root.empty() && owner.value("id", "") == r.owner && mask == r.mask) root = r.root;
  }
  if (root.empty()) return nullptr;
  if (const json* member = walk(api, owner, root)) return member;
  return named_schema(api, root);
}

// Google's words for a mask path that names no member: a batch update's request names itself.
std::string mask_refusal(const std::string& owner_path, const std::string& mask, const std::string& path) {
  if (owner_path.starts_with("requests[")) {
    const auto close = owner_path.find("].");
    if (close != std::string::npos && owner_path.find('.', close + 2) == std::string::npos) {
      return "Invalid " + owner_path.substr(0, close + 1) + "." + camel_case(owner_path.substr(close + 2)) +
             ": Invalid field: " + path;
    }
  }
  return "Invalid " + mask + " mask path: \"" + path + "\"";
}

// Finds the field-mask members of a body, at any depth, and checks each against its message.
class BodyMasks {
 public:
  BodyMasks(const Api& api, std::vector<Violation>& out) : api_(api), out_(out) {}

  void message(const json& value, const json& schema, const std::string& path) {
    if (!value.is_object()) return;
    const json& properties = part(schema, "properties");
    for (const auto& [name, member] : value.items()) {
      auto it = properties.find(name);
      if (it == properties.end()) it = properties.find(camel_case(name));
      if (it == properties.end()) continue;
      if (it->value("format", "") == "google-fieldmask") {
        if (member.is_string()) mask(schema, it.key(), *it, member.get_ref<const std::string&>(), path);
        continue;
      }
      values(member, *it, path.empty() ? snake_case(it.key()) : path + "." + snake_case(it.key()));
    }
  }

 private:
  void values(const json& value, const json& declared, const std::string& path) {
    const json* schema = &declared;
    if (const auto ref = declared.find("$ref"); ref != declared.end() && ref->is_string()) {
      schema = named_schema(api_, ref->get_ref<const std::string&>());
      if (schema == nullptr) return;
    }
    if (schema->value("type", "") == "array" && value.is_array()) {
      for (std::size_t i = 0; i < value.size(); ++i) values(value[i], part(*schema, "items"), path + "[" + std::to_string(i) + "]");
    } else if (schema->contains("properties")) {
      message(value, *schema, path);
    } else if (const auto items = schema->find("additionalProperties"); items != schema->end() && value.is_object()) {
      for (const auto& [key, item] : value.items()) values(item, *items, path + "[" + key + "]");
    }
  }

  void mask(const json& owner, const std::string& name, const json& declared, const std::string& text,
            const std::string& owner_path) {
    const json* root = body_mask_root(api_, owner, name, declared);
    if (root == nullptr) return;
    if (const auto bad = Selection(api_, text, takes_star(declared)).unknown(*root)) {
      const std::string field = owner_path.empty() ? snake_case(name) : owner_path + "." + snake_case(name);
      out_.push_back({field, mask_refusal(owner_path, name, *bad)});
    }
  }

  const Api& api_;
  std::vector<Violation>& out_;
};

}  // namespace

void check_response_fields(const Method& method, const RecordedRequest& request, std::vector<Violation>& out) {
  const auto pairs = request.query_pairs();
  for (const auto& [name, value] : pairs) {
    if (name == "alt" && value == "media") return;  // the file itself, no message to select from
  }
  const json* schema = response_schema(method);
  if (schema == nullptr) return;
  for (const auto& [name, value] : pairs) {
    if (name != "fields") continue;
    if (const auto bad = Selection(*method.api, value, true).unknown(*schema)) {
      out.push_back({"fields", "Invalid field selection " + *bad});
    }
  }
}

void check_query_masks(const Method& method, const RecordedRequest& request, std::vector<Violation>& out) {
  const json& parameters = part(*method.definition, "parameters");
  for (const auto& [name, value] : request.query_pairs()) {
    auto it = parameters.find(name);
    if (it == parameters.end()) it = parameters.find(camel_case(name));
    if (it == parameters.end() || it->value("format", "") != "google-fieldmask") continue;
    const json* root = query_mask_root(method, it.key());
    if (root == nullptr) continue;
    if (const auto bad = Selection(*method.api, value, takes_star(*it)).unknown(*root)) {
      out.push_back({snake_case(it.key()), "Invalid " + it.key() + " mask path: \"" + *bad + "\""});
    }
  }
}

void check_body_masks(const Method& method, const json& body, std::vector<Violation>& out) {
  const json* schema = request_schema(method);
  if (schema == nullptr) return;
  BodyMasks(*method.api, out).message(body, *schema, "");
}

}  // namespace vexa::fake::google_contract
