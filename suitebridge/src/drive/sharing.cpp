// Who may open a Drive file: sharing with a person, a domain or anyone with the link, taking a share
// away, handing over ownership, and permissions of an explicit type.
#include "drive/sharing.hpp"

#include <nlohmann/json.hpp>

#include "drive/common.hpp"
#include "drive/tools.hpp"
#include "google/reply.hpp"
#include "vexa/log.hpp"

namespace suitebridge::drive {

namespace {

using nlohmann::json;

// Equal when the texts differ only in the case of the letters A to Z.
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Only the bytes of A to Z are folded, so "ANYONE" equals "anyone", while other bytes, including
  // each byte of a multibyte UTF-8 character, must match exactly.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Returns a pointer into `permissions`, good only while that JSON lives; the first match wins, a
// non-array gives null and elements that are not objects are passed over.
template <class Matches>
const json* find_permission(const json& permissions, Matches&& matches) {
  if (!permissions.is_array()) return nullptr;
  for (const json& permission : permissions) {
    if (permission.is_object() && matches(permission)) return &permission;
  }
  return nullptr;
}

const json* find_by_text(const json& permissions, std::string_view member, std::string_view target) {
  return find_permission(permissions, [&](const json& permission) {
    const auto value = google::text_member(permission, member);
    return value && ascii_iequals(*value, target);
  });
}

// The comparison is exact and case-sensitive, so "Reader" is not among {"reader", ...}.
bool is_one_of(std::string_view word, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words) {
    if (word == w) return true;
  }
  return false;
}

// The permissions collection of a file, and one permission in it.
google::Url permissions_url(const GoogleClient& client, const std::string& id) {
  // The collection address carries no query; each caller adds its own fields and
  // supportsAllDrives.
  return file_url(client, id).path("/permissions");
}
google::Url permission_url(const GoogleClient& client, const std::string& id, const std::string& permission_id) {
  // The permission id becomes one more path segment, and this address is what both revoke and
  // remove_permission delete.
  return permissions_url(client, id).segment(permission_id).fixed_query("supportsAllDrives", "true");
}

// The `permissions` array of the file, or "Failed to get permissions list".
vexa::Result<json> list_permissions(const GoogleClient& client, const std::string& id) {
  // One listing request; only id, type, role, emailAddress and domain are asked for, which is all
  // the find_* matchers read.
  auto reply = client.get(permissions_url(client, id)
                              .fixed_query("fields", "permissions(id,type,role,emailAddress,domain)")
                              .fixed_query("supportsAllDrives", "true"));
  if (!reply) return vexa::fail(reply.error());
  const json* permissions = google::member(*reply, "permissions");
  // A reply without a `permissions` array becomes an error rather than an empty list, so callers
  // report this failure instead of "No permission found".
  if (permissions == nullptr || !permissions->is_array()) return vexa::fail("Failed to get permissions list");
  return *permissions;
}

// The text `id` of a found permission.
std::optional<std::string> permission_id(const json* permission) {
  // A null pointer and a permission without a text id both give nullopt, so callers treat them
  // alike as nothing found.
  return permission != nullptr ? google::text_member(*permission, "id") : std::nullopt;
}

// An empty target must not silently make a file public: anyone with the link is asked for by name.
constexpr const char* kEmptyTarget =
    "email is empty: give an e-mail address, a domain name, or 'anyone' for anyone with the link";

// The permission type that a share target names: "anyone", "user" (an address) or "domain".
const char* target_type(std::string_view email) {
  if (is_anyone_target(email)) return "anyone";
  if (is_email_target(email)) return "user";
  return "domain";
}

vexa::Result<json> grant(const GoogleClient& client, const std::string& id, const std::string& email,
                         const std::string& role) {
  // The role is checked before the target, so "owner" is refused here with a pointer to
  // transfer_owner whatever the email holds.
  if (!is_one_of(role, {"reader", "commenter", "writer"})) {
    return vexa::fail("Invalid role '" + role +
                      "' for grant. Must be one of: reader, commenter, writer. To transfer ownership, use action "
                      "'transfer_owner' instead.");
  }
  // Without this check "" has no '@' and would be classified by target_type as a domain.
  if (email.empty()) return vexa::fail(kEmptyTarget);
  const std::string type = target_type(email);
  json body = {{"type", type}, {"role", role}};
  auto url = permissions_url(client, id)
                 .fixed_query("fields", "id,type,role,emailAddress,domain")
                 .fixed_query("supportsAllDrives", "true");
  // Each target type puts a different member in the body: anyone gets allowFileDiscovery false, a
  // user its emailAddress, a domain its domain name.
  if (type == "anyone") {
    body["allowFileDiscovery"] = false;
  } else if (type == "user") {
    body["emailAddress"] = email;
    url.fixed_query("sendNotificationEmail", "true");  // Drive tells the person
  } else {
    body["domain"] = email;
  }
  auto permission = client.post(url, body);
  if (!permission) return vexa::fail(permission.error());
  json result;
  result["email"] = email;
  result["file_id"] = id;
  result["permission"] = std::move(*permission);
  result["permission_type"] = type;
  result["role"] = role;
  result["status"] = "granted";
  // For an anyone target the summary says "anyone with the link" rather than the raw word the
  // caller typed, such as "ANYONE".
  result["summary"] = "Shared file " + id + " with " + (type == "anyone" ? std::string("anyone with the link") : email) +
                      " as " + role;
  return result;
}

vexa::Result<json> revoke(const GoogleClient& client, const std::string& id, const std::string& email) {
  // Checked before the listing request, so an empty target costs no call to Drive.
  if (email.empty()) return vexa::fail(kEmptyTarget);
  auto permissions = list_permissions(client, id);
  if (!permissions) return vexa::fail(permissions.error());
  const std::string type = target_type(email);
  // The target is classified exactly as grant does, so a share made with some text can be revoked
  // with the same text; only the first matching permission is deleted.
  const json* found = type == "anyone" ? find_anyone_permission(*permissions)
                      : type == "user" ? find_permission_by_email(*permissions, email)
                                       : find_permission_by_domain(*permissions, email);
  const auto pid = permission_id(found);
  // Both a missing match and a match without an id end here.
  if (!pid) return vexa::fail("No permission found for '" + email + "' on file '" + id + "'");
  auto deleted = client.delete_(permission_url(client, id, *pid));
  if (!deleted) return vexa::fail(deleted.error());
  json result;
  result["email"] = email;
  result["file_id"] = id;
  result["permission_id"] = *pid;
  result["status"] = "revoked";
  result["summary"] = "Revoked access for " + email + " on file " + id;
  return result;
}

vexa::Result<json> transfer_owner(const GoogleClient& client, const std::string& id, const std::string& email) {
  // transferOwnership=true is sent in the query; the body always names a user with role owner, and
  // `email` is sent as the address with no check of its form.
  const auto url = permissions_url(client, id)
                       .fixed_query("transferOwnership", "true")
                       .fixed_query("fields", "id,type,role,emailAddress")
                       .fixed_query("supportsAllDrives", "true");
  auto permission = client.post(url, json{{"type", "user"}, {"role", "owner"}, {"emailAddress", email}});
  if (!permission) return vexa::fail(permission.error());
  json result;
  result["file_id"] = id;
  result["new_owner"] = email;
  result["permission"] = std::move(*permission);
  result["status"] = "ownership_transferred";
  result["summary"] = "Ownership of file " + id + " transferred to " + email;
  return result;
}

// The caller has already limited permission_type to user, group, domain or anyone and the role to
// reader, commenter or writer.
vexa::Result<json> set_permission(const GoogleClient& client, const std::string& id, const tools::SetDrivePermissionsParams& p) {
  const std::string& type = p.permission_type;
  json body = {{"type", type}, {"role", p.role}};
  // A user or group needs an address, so its absence fails before any request is sent.
  if (type == "user" || type == "group") {
    if (!p.email_or_domain) return vexa::fail("email_or_domain is required for permission_type '" + type + "'");
    body["emailAddress"] = *p.email_or_domain;
  } else if (type == "domain") {
    if (!p.email_or_domain) return vexa::fail("email_or_domain (domain name) is required for permission_type 'domain'");
    body["domain"] = *p.email_or_domain;
  } else {
    // Only "anyone" reaches this branch after the caller's check; any email_or_domain given with
    // it is left out of the body.
    body["allowFileDiscovery"] = false;
  }
  const auto url = permissions_url(client, id)
                       .fixed_query("fields", "id,type,role,emailAddress,domain,expirationTime")
                       .fixed_query("supportsAllDrives", "true");
  auto permission = client.post(url, body);
  if (!permission) return vexa::fail(permission.error());
  json result;
  result["file_id"] = id;
  result["permission"] = std::move(*permission);
  result["status"] = "permission_set";
  // email_or_domain is named in the summary whenever present, even for an anyone permission;
  // "anyone" is shown only when it is absent.
  result["summary"] = "Set " + type + " permission (" + p.role + ") for " + p.email_or_domain.value_or("anyone") +
                      " on file " + id;
  return result;
}

vexa::Result<json> remove_permission(const GoogleClient& client, const std::string& id,
                                     const tools::SetDrivePermissionsParams& p) {
  // The permissions are listed first, so a failed listing stops the removal before any target is
  // looked at.
  auto permissions = list_permissions(client, id);
  if (!permissions) return vexa::fail(permissions.error());
  const std::string& type = p.permission_type;
  const json* found = nullptr;
  if (type == "anyone") {
    found = find_anyone_permission(*permissions);
  } else if (type == "domain") {
    if (!p.email_or_domain) return vexa::fail("email_or_domain (domain name) is required to remove permission_type 'domain'");
    found = find_permission_by_domain(*permissions, *p.email_or_domain);
  } else {
    if (!p.email_or_domain) return vexa::fail("email_or_domain is required to remove permission_type '" + type + "'");
    found = find_permission_by_email(*permissions, *p.email_or_domain);
  }
  const auto pid = permission_id(found);
  if (!pid) return vexa::fail("No matching '" + type + "' permission found to remove on file '" + id + "'");
  auto deleted = client.delete_(permission_url(client, id, *pid));
  if (!deleted) return vexa::fail(deleted.error());
  json result;
  result["file_id"] = id;
  result["permission_id"] = *pid;
  result["permission_type"] = type;
  result["status"] = "permission_removed";
  result["summary"] = "Removed " + type + " permission for " + p.email_or_domain.value_or("anyone") + " on file " + id;
  return result;
}

}  // namespace

// A permission without a text type compares unequal to "anyone", so only permissions whose type is
// exactly "anyone" are found, the first of them returned.
const json* find_anyone_permission(const json& permissions) {
  return find_permission(permissions,
                         [](const json& permission) { return google::text_member(permission, "type") == "anyone"; });
}

const json* find_permission_by_email(const json& permissions, std::string_view email) {
  return find_by_text(permissions, "emailAddress", email);
}

const json* find_permission_by_domain(const json& permissions, std::string_view domain) {
  return find_by_text(permissions, "domain", domain);
}

// A whole-text match ignoring ASCII case; "anyone " with a trailing space does not count.
bool is_anyone_target(std::string_view email) { return ascii_iequals(email, "anyone"); }

// Any '@' anywhere makes the text an address; nothing else about its form is checked.
bool is_email_target(std::string_view email) { return email.find('@') != std::string_view::npos; }

vexa::Result<json> run_drive_manage_access(const GoogleClient& client, tools::ManageDriveAccessParams&& p) {
  VLOG_DEBUG(kLogTarget, "drive::manage_access file_id={} action={} email={} role={}", p.file_id, p.action, p.email,
             p.role);
  // The file is resolved before the action is looked at.
  auto id = resolve_shortcut(client, p.file_id, kHopLimit);
  if (!id) return vexa::fail(id.error());
  // Actions match exactly and case-sensitively; because the file is resolved first, a bad file id
  // fails before an unknown action is reported.
  if (p.action == "grant") return grant(client, *id, p.email, p.role);
  if (p.action == "revoke") return revoke(client, *id, p.email);
  if (p.action == "transfer_owner") return transfer_owner(client, *id, p.email);
  return vexa::fail("Invalid action '" + p.action + "'. Must be one of: grant, revoke, transfer_owner");
}

vexa::Result<json> run_drive_set_permissions(const GoogleClient& client, tools::SetDrivePermissionsParams&& p) {
  VLOG_DEBUG(kLogTarget, "drive::set_permissions file_id={} type={} role={} target={}", p.file_id, p.permission_type,
             p.role, tools::debug_optional(p.email_or_domain));
  auto id = resolve_shortcut(client, p.file_id, kHopLimit);
  if (!id) return vexa::fail(id.error());
  // The type is checked after resolving the file and before the role, so a bad type fails even for
  // a removal.
  if (!is_one_of(p.permission_type, {"user", "group", "domain", "anyone"})) {
    return vexa::fail("Invalid permission_type '" + p.permission_type + "'. Must be one of: user, group, domain, anyone");
  }
  // "none" and "remove" go to removal before the role check, so they never reach set_permission.
  if (p.role == "none" || p.role == "remove") return remove_permission(client, *id, p);
  if (!is_one_of(p.role, {"reader", "commenter", "writer"})) {
    return vexa::fail("Invalid role '" + p.role +
                      "'. Must be one of: reader, commenter, writer (or 'none'/'remove' to delete a permission)");
  }
  return set_permission(client, *id, p);
}

}  // namespace suitebridge::drive
