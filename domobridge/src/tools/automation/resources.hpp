#pragma once
// Dashboard resource tools: ha_config_list_dashboard_resources, ha_config_set_dashboard_resource and
// ha_config_delete_dashboard_resource, over Home Assistant's registry of the JavaScript modules and
// style sheets that dashboards load.
//
// Inline code is not stored in Home Assistant: it is packed into a URL under the inline-resource
// origin (the setting INLINE_RESOURCE_BASE_URL), "<origin>/<content as padded URL-safe base64>?type=
// <type>", which is registered as the resource's URL; the list tool unpacks such URLs again. Every
// browser that opens a dashboard loads that code from the origin, so without the setting inline
// resources are refused and no URL is read as inline.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/handles.hpp"
#include "tools/params.hpp"

namespace domobridge {
class WsPool;
}

namespace domobridge::tools::resources {

using Json = nlohmann::ordered_json;

// The most bytes of inline content (so the encoded part of its URL has at most 32000 characters).
inline constexpr std::size_t kMaxInlineBytes = 24000;
// The most bytes of decoded text a listing shows as `_preview`.
inline constexpr std::size_t kPreviewBytes = 150;

// The inline URL of some content under an origin.
std::string inline_url(std::string_view origin, std::string_view content, std::string_view resource_type);

// The text packed into a URL under the origin: the part after "<origin>/" up to the first '?', read as
// padded URL-safe base64, when that decodes to valid UTF-8. Nothing for any other URL, and for every
// URL when the origin is empty.
std::optional<std::string> inline_content(std::string_view origin, std::string_view url);

// Sends the create (no resource id) or update command and answers the success or error object; `size`
// is the byte count of inline content, shown instead of the (long) URL.
Json save_dashboard_resource(WsPool& ws, const std::string& url, const std::string& resource_type,
                             const std::optional<std::string>& resource_id, std::optional<std::size_t> size);

// The bodies of the three tools; each answers a success or an error object.
Json list_resources(const ToolHandles& h, const params::ListResourcesParams& p);
Json set_resource(const ToolHandles& h, const params::SetResourceParams& p);
Json delete_resource(const ToolHandles& h, const params::DeleteResourceParams& p);

}  // namespace domobridge::tools::resources
