#!/usr/bin/env python3
"""Writes the golden `tools/list` result of domobridge (tools_list.json beside this script).

The tool data below (names, records, field types, defaults and descriptions) is written out by hand, and
the schema rules are implemented here on their own, apart from the C++ declarations and generator, so
that the catalogue test compares two separate derivations of the same schemas byte for byte.

Schema rules: an input schema has "type" "object", "properties" (one per field, in field order; absent
without fields), "required" (names of the fields that are neither optional, "?" types, nor defaulted;
absent when empty), "title" (the record name), "$schema" (draft 2020-12) and, for BulkControlParams only,
"$defs" with the BulkOperation definition. A property holds its type's members, then "description", then
"default" when one is declared, then "nullable": true for "?" types that carry a "type".

Run: python3 make_golden.py   (rewrites tools_list.json)
"""
import json
import os

NO_DEFAULT = object()
DIALECT = "https://json-schema.org/draft/2020-12/schema"

TYPE_MEMBERS = {
    "string": {"type": "string"},
    "bool": {"type": "boolean"},
    "uint": {"type": "integer", "format": "uint", "minimum": 0},
    "uint64": {"type": "integer", "format": "uint64", "minimum": 0},
    "uint16": {"type": "integer", "format": "uint16", "minimum": 0, "maximum": 65535},
    "int32": {"type": "integer", "format": "int32"},
    "number": {"type": "number", "format": "double"},
    "string list": {"type": "array", "items": {"type": "string"}},
    "any": {},
    "BulkOperation list": {"type": "array", "items": {"$ref": "#/$defs/BulkOperation"}},
}

# (name, type, default, description)
BULK_OPERATION = [
    ("entity_id", "string", NO_DEFAULT, "Target entity ID"),
    ("domain", "string", "", "Service domain (required when action is omitted)"),
    ("service", "string", "", "Service name (required when action is omitted)"),
    ("action", "string?", NO_DEFAULT,
     'User-facing action ("on", "off", "toggle", "set", etc.). When present,\n'
     "routes through build_service_call for action-to-service mapping."),
    ("parameters", "any?", NO_DEFAULT,
     "Additional service data / action parameters. Accepts both legacy\n"
     "`data` key and canonical `parameters` key (`parameters` is preferred)."),
    ("timeout_seconds", "uint64?", None, "Per-operation timeout in seconds (default 10)"),
    ("validate_first", "bool?", None, "Validate the entity exists before issuing the service call (default true)"),
]

# (tool name, parameter type, description, fields), in registration order.
TOOLS = [
    ('ha_search_entities', 'SearchEntitiesParams',
     'PRIMARY tool for finding entities (lights, switches, sensors, valves, pumps, covers, locks, thermostats, media players, cameras, plants, irrigation, etc.) by name, area, or domain. Use FIRST to look up any entity_id. Set exact_match=false for fuzzy matching. Empty query + domain_filter lists all entities of that type.',
     [
         ('query', 'string', NO_DEFAULT, 'Search query — matches entity names, IDs, and areas'),
         ('limit', 'uint', 10, 'Maximum number of results (default: 10)'),
         ('offset', 'uint', 0, 'Offset for pagination (default: 0)'),
         ('include_attributes', 'bool', False, 'Include full attributes in results'),
         ('domain_filter', 'string?', NO_DEFAULT, 'Filter by domain (e.g. "light", "sensor")'),
         ('area_filter', 'string?', NO_DEFAULT, 'Filter by area name or ID'),
         ('group_by_domain', 'bool', False, 'Group results by domain'),
         ('exact_match', 'bool', True, 'Use exact substring matching (true, default) or fuzzy BM25 matching (false)'),
     ]),
    ('ha_get_overview', 'GetOverviewParams',
     "Get a system overview of Home Assistant: entity counts by domain, HA version, location, timezone, areas, active notifications. Call FIRST before broad searches to learn the home's scale, naming, and rooms. Supports minimal/standard/full detail levels.",
     [
         ('detail_level', 'string', 'minimal', 'Detail level: "minimal" (default), "standard", or "full"'),
         ('max_entities_per_domain', 'uint?', None, 'Max entities per domain'),
         ('include_state', 'bool?', None, 'Include entity state values'),
         ('include_entity_id', 'bool?', None, 'Include entity IDs'),
         ('domains_filter', 'string list?', NO_DEFAULT, 'Filter to specific domains. Accepts the alternative `domains` field name\nvia alias.'),
         ('limit', 'uint?', None, 'Max total entities'),
         ('offset', 'uint', 0, 'Offset for pagination'),
         ('include_notifications', 'bool', True, 'Include persistent notifications (default: true)'),
     ]),
    ('ha_deep_search', 'DeepSearchParams',
     'Search INSIDE automation/script/helper/dashboard CONFIGURATIONS — NOT for finding entity IDs. Use to find automations by what they DO (call a specific service, reference an entity, contain an action). For entity IDs by name, use ha_search_entities.',
     [
         ('query', 'string', NO_DEFAULT, 'Search query'),
         ('search_types', 'string list?', NO_DEFAULT, 'Types to search: "automation", "script", "helper", "dashboard" (singular or plural)'),
         ('limit', 'uint', 5, 'Maximum results per type (default: 5)'),
         ('offset', 'uint', 0, 'Offset for pagination'),
         ('include_config', 'bool', False, 'Include full config in results'),
         ('exact_match', 'bool', True, 'Exact substring match (true, default) or fuzzy BM25 match (false)'),
         ('concurrency_limit', 'uint', 20, 'Max concurrent API calls (default: 20)'),
     ]),
    ('ha_get_state', 'GetStateParams',
     'Get current state, value, and attributes of one or more entities (lights, switches, sensors, thermostats, covers, locks, valves, pumps, fans, media players, cameras, plants). Use to CHECK if something is on/off/open/closed, read sensor values, temperatures, battery, brightness. Pass a single entity_id or a list (max 100).',
     [
         ('entity_id', 'any', NO_DEFAULT, 'Single entity ID, comma-separated list, or JSON array (max 100)'),
     ]),
    ('ha_call_service', 'CallServiceParams',
     'DESTRUCTIVE: PRIMARY tool to CONTROL any Home Assistant entity — turn on/off, toggle, open/close, lock/unlock, start/stop, set, trigger, activate, run, water. Use for lights, switches, valves, pumps, covers, locks, thermostats, fans, media players, vacuums, scenes, scripts, automations, irrigation/sprinklers. Services follow domain.service (light.turn_on, switch.turn_on, valve.open_valve, climate.set_temperature, script.turn_on, automation.trigger).',
     [
         ('domain', 'string', NO_DEFAULT, 'Service domain (e.g. "light", "switch", "homeassistant")'),
         ('service', 'string', NO_DEFAULT, 'Service name (e.g. "turn_on", "turn_off", "toggle")'),
         ('entity_id', 'string?', NO_DEFAULT, 'Target entity ID (optional for domain-wide services)'),
         ('data', 'any?', NO_DEFAULT, 'Additional service data as JSON object'),
         ('return_response', 'bool', False, 'Whether the service returns data (default: false)'),
         ('wait', 'bool', True, 'Wait for state change after call (default: true)'),
     ]),
    ('ha_bulk_control', 'BulkControlParams',
     'DESTRUCTIVE: Execute MULTIPLE device control operations in parallel or sequentially — turn on/off many lights, open/close several valves, water a whole zone, lock all doors, set thermostats. Each op specifies entity_id + action (or domain+service) + optional parameters/timeout/validate_first. Blast radius scales with count — review every entity_id first.',
     [
         ('operations', 'BulkOperation list', NO_DEFAULT, 'List of operations'),
         ('parallel', 'bool', True, 'Run operations in parallel (default: true)'),
     ]),
    ('ha_get_operation_status', 'GetOperationStatusParams',
     'Check real-time status of one or more device operations initiated by ha_bulk_control or ha_call_service, by operation ID. For current entity states, use ha_get_state instead.',
     [
         ('operation_id', 'string', NO_DEFAULT, 'Single operation ID or comma-separated list'),
         ('timeout_seconds', 'uint64', 10, 'Timeout for pending operation check in seconds (default: 10)'),
     ]),
    ('ha_config_get_automation', 'GetAutomationParams',
     'Get full automation config (triggers, conditions, actions, mode) by entity_id or unique_id. Omit identifier to list all automations.',
     [
         ('identifier', 'string?', NO_DEFAULT, 'Automation entity_id or unique_id. Omit to list all.'),
     ]),
    ('ha_config_set_automation', 'SetAutomationParams',
     'Create or update a Home Assistant automation. Provide full config with alias, triggers, conditions, and actions. Supports regular and blueprint-based automations. Use ha_config_get_category to assign a category.',
     [
         ('config', 'any', NO_DEFAULT, 'Full automation config (alias, triggers, conditions, actions, etc.)'),
         ('identifier', 'string?', NO_DEFAULT, 'Existing automation unique_id to update. Omit to create new.'),
         ('category', 'string?', NO_DEFAULT, 'Category to assign'),
         ('wait', 'bool', True, 'Wait for entity registration (default: true)'),
     ]),
    ('ha_config_remove_automation', 'RemoveAutomationParams',
     'Delete an automation by entity_id or unique_id.',
     [
         ('identifier', 'string', NO_DEFAULT, 'Automation entity_id or unique_id to delete'),
         ('wait', 'bool', True, 'Wait for entity removal (default: true)'),
     ]),
    ('ha_config_get_script', 'GetScriptParams',
     'Get script config by entity_id or script_id. Omit identifier to list all scripts.',
     [
         ('identifier', 'string?', NO_DEFAULT, 'Script entity_id or script_id. Omit to list all.'),
     ]),
    ('ha_config_set_script', 'SetScriptParams',
     'Create or update a Home Assistant script (named sequence of actions callable via script.turn_on). Provide sequence of actions, alias, mode (single/restart/queued/parallel). Supports blueprint-based scripts via use_blueprint.',
     [
         ('config', 'any', NO_DEFAULT, 'Full script config (sequence, mode, etc.)'),
         ('script_id', 'string', NO_DEFAULT, 'Script ID (e.g. "my_script"). Required for create/update.'),
         ('category', 'string?', NO_DEFAULT, 'Category to assign'),
         ('wait', 'bool', True, 'Wait for entity registration (default: true)'),
     ]),
    ('ha_config_remove_script', 'RemoveScriptParams',
     'Delete a script by entity_id or script_id.',
     [
         ('identifier', 'string', NO_DEFAULT, 'Script entity_id or script_id to delete'),
         ('wait', 'bool', True, 'Wait for entity removal (default: true)'),
     ]),
    ('ha_config_get_dashboard', 'GetDashboardParams',
     'List dashboards, get dashboard config, or search for cards within a dashboard.',
     [
         ('dashboard_id', 'string?', NO_DEFAULT, 'Dashboard URL path (e.g. "lovelace"). Omit to list all.\nAccepts the alternative `url_path` field name via alias.'),
         ('list_only', 'bool', False, 'Explicitly list all dashboards (the `list_only` parameter).\nWhen true, `dashboard_id`/`url_path` is ignored and the response\nis a flat list of dashboards.'),
         ('entity_id', 'string?', NO_DEFAULT, 'Search for cards by entity_id (supports wildcards)'),
         ('card_type', 'string?', NO_DEFAULT, 'Search for cards by card type (e.g. "tile", "heading")'),
         ('heading', 'string?', NO_DEFAULT, 'Search for cards by heading text (case-insensitive partial match)'),
         ('force_reload', 'bool', False, 'Force reload dashboard config from HA'),
         ('include_config', 'bool', False, 'Include matched card configs in search results'),
     ]),
    ('ha_config_set_dashboard', 'SetDashboardParams',
     'Create or update a dashboard. Set title, icon, sidebar visibility, or full Lovelace config.',
     [
         ('dashboard_id', 'string', NO_DEFAULT, 'Dashboard URL path. Accepts the alternative `url_path` field name via alias.'),
         ('config', 'any?', NO_DEFAULT, 'Full dashboard config (views, cards, etc.)'),
         ('python_transform', 'string?', NO_DEFAULT, 'Python expression for targeted edits — evaluated against the\ncurrent config (which is bound to `config` in the expression\nenvironment). Mutually exclusive with `config`.'),
         ('config_hash', 'string?', NO_DEFAULT, 'Config hash for optimistic locking (required for transforms)'),
         ('title', 'string?', NO_DEFAULT, 'Dashboard title'),
         ('icon', 'string?', NO_DEFAULT, 'Icon for the dashboard'),
         ('show_in_sidebar', 'bool?', None, 'Whether to show in sidebar'),
         ('require_admin', 'bool?', None, 'Whether to require admin'),
     ]),
    ('ha_config_delete_dashboard', 'DeleteDashboardParams',
     'Delete a storage-mode dashboard by URL path.',
     [
         ('dashboard_id', 'string', NO_DEFAULT, 'Dashboard URL path or internal ID to delete. Accepts the alternative\n`url_path` field name via alias.'),
     ]),
    ('ha_config_list_dashboard_resources', 'ListResourcesParams',
     'List Lovelace dashboard resources (JS/CSS modules).',
     [
         ('include_content', 'bool', False, 'Include decoded content for inline resources'),
     ]),
    ('ha_config_set_dashboard_resource', 'SetResourceParams',
     'Create or update a Lovelace resource (JS module or CSS file).',
     [
         ('url', 'string?', NO_DEFAULT, 'Resource URL (JS/CSS file path). Required for external resources.'),
         ('content', 'string?', NO_DEFAULT, 'Inline JavaScript/CSS content. Required for inline resources.'),
         ('resource_type', 'string', 'module', 'Resource type: "module", "js", or "css"'),
         ('resource_id', 'string?', NO_DEFAULT, 'Existing resource ID to update. Omit to create.'),
     ]),
    ('ha_config_delete_dashboard_resource', 'DeleteResourceParams',
     'Delete a Lovelace resource by ID.',
     [
         ('resource_id', 'string', NO_DEFAULT, 'Resource ID to delete'),
     ]),
    ('ha_config_list_helpers', 'ListHelpersParams',
     'List helper entities by type (input_boolean, input_number, counter, timer, schedule, etc).',
     [
         ('helper_type', 'string?', NO_DEFAULT, 'Helper type: "input_boolean", "input_number", "input_select", "input_text",\n"input_datetime", "input_button", "counter", "timer", "schedule", "zone", "person", "tag"'),
     ]),
    ('ha_config_set_helper', 'SetHelperParams',
     'Create or update a helper entity: input_boolean, input_number, input_text, input_select, input_datetime, input_button, counter, timer, schedule, zone, person, tag. Used for UI toggles, numeric sliders, countdown timers, weekly schedules. For template sensors, use ha_set_config_entry_helper.',
     [
         ('helper_type', 'string', NO_DEFAULT, 'Helper type'),
         ('name', 'string', NO_DEFAULT, 'Helper name'),
         ('icon', 'string?', NO_DEFAULT, 'Icon (e.g. "mdi:lightbulb")'),
         ('config', 'any?', NO_DEFAULT, 'Type-specific config (min, max, options, etc.)'),
         ('entity_id', 'string?', NO_DEFAULT, 'Existing entity/helper ID to update. Accepts the alternative `helper_id`\nfield name via alias (entity_id is the canonical name).'),
         ('area_id', 'string?', NO_DEFAULT, 'Area ID to assign'),
         ('labels', 'string list?', NO_DEFAULT, 'Labels to assign'),
         ('category', 'string?', NO_DEFAULT, 'Category to assign'),
         ('wait', 'bool', True, 'Wait for entity registration (default: true)'),
     ]),
    ('ha_config_remove_helper', 'RemoveHelperParams',
     'Delete a helper entity by entity_id.',
     [
         ('entity_id', 'string', NO_DEFAULT, 'Helper entity ID to delete. Accepts the alternative `helper_id` field name\nvia alias.'),
         ('helper_type', 'string?', NO_DEFAULT, 'Helper type (optional, inferred from entity_id if omitted)'),
         ('wait', 'bool', True, 'Wait for entity removal (default: true)'),
     ]),
    ('ha_get_helper_schema', 'GetHelperSchemaParams',
     'Get the config flow schema for a helper type, showing available fields and their types.',
     [
         ('helper_type', 'string', NO_DEFAULT, 'Helper type to get the config flow schema for'),
         ('menu_option', 'string?', NO_DEFAULT, 'Menu option to drill into (for menu-based helpers like template, group)'),
     ]),
    ('ha_set_config_entry_helper', 'SetConfigEntryHelperParams',
     'Create or update config-entry-based helpers (template sensors, groups, min/max, etc).',
     [
         ('helper_type', 'string', NO_DEFAULT, 'Helper type (template, group, min_max, etc.)'),
         ('config', 'any', NO_DEFAULT, 'Helper configuration'),
         ('entry_id', 'string?', NO_DEFAULT, 'Existing config entry ID to update (omit to create)'),
     ]),
    ('ha_set_entity', 'SetEntityParams',
     'Update entity registry properties: area/room, display name, icon, enabled/disabled, hidden, aliases, labels, voice-assistant exposure (Alexa/Google/Assist), or RENAME entity_id. Also renames associated device via new_device_name. Supports bulk ops. WARNING: enabled=false removes from state machine (registry disable, not the same as turning off).',
     [
         ('entity_id', 'string', NO_DEFAULT, 'Entity ID(s) to update (single or comma-separated for bulk)'),
         ('name', 'string?', NO_DEFAULT, 'New friendly name'),
         ('icon', 'string?', NO_DEFAULT, 'New icon'),
         ('area_id', 'string?', NO_DEFAULT, 'Area ID to assign'),
         ('enabled', 'bool?', None, 'Enable entity (true) or disable (false)'),
         ('hidden', 'bool?', None, 'Hide entity (true) or show (false)'),
         ('disabled_by', 'string?', NO_DEFAULT, 'Raw disabled_by value (alternative to enabled bool)'),
         ('hidden_by', 'string?', NO_DEFAULT, 'Raw hidden_by value (alternative to hidden bool)'),
         ('new_entity_id', 'string?', NO_DEFAULT, 'New entity ID (rename)'),
         ('labels', 'string list?', NO_DEFAULT, 'Labels to assign'),
         ('label_operation', 'string', 'set', 'Label operation: "set" (replace all), "add", or "remove"'),
         ('aliases', 'string list?', NO_DEFAULT, 'Aliases'),
         ('categories', 'any?', NO_DEFAULT, 'Categories (scope -> category_id mapping)'),
         ('expose_to', 'any?', NO_DEFAULT, 'Voice assistant exposure settings (assistant -> bool mapping)'),
         ('new_device_name', 'string?', NO_DEFAULT, 'Rename the associated device'),
     ]),
    ('ha_get_entity', 'GetEntityParams',
     'Get entity registry info for one or more entities (name, area, icon, labels, etc).',
     [
         ('entity_id', 'string', NO_DEFAULT, 'Single entity ID or comma-separated list'),
     ]),
    ('ha_remove_entity', 'RemoveEntityParams',
     'Remove an entity from the entity registry.',
     [
         ('entity_id', 'string', NO_DEFAULT, 'Entity ID to remove from registry'),
     ]),
    ('ha_get_device', 'GetDeviceParams',
     'Get device info or list devices with filters (area, integration, manufacturer, model). Includes Zigbee (ZHA/Zigbee2MQTT — ieee_address, LQI, RSSI) and Z-Wave JS enrichment (node_id, node_status). Lookup by entity_id, device_id, or browse all.',
     [
         ('device_id', 'string?', NO_DEFAULT, 'Device ID. Omit to list all with optional filters.'),
         ('entity_id', 'string?', NO_DEFAULT, 'Look up device by entity ID'),
         ('area_id', 'string?', NO_DEFAULT, 'Filter by area_id'),
         ('manufacturer', 'string?', NO_DEFAULT, 'Filter by manufacturer'),
         ('model', 'string?', NO_DEFAULT, 'Filter by model'),
         ('integration', 'string?', NO_DEFAULT, 'Filter by integration type (e.g. "zha", "zwave_js", "zigbee2mqtt")'),
         ('detail_level', 'string', 'summary', 'Detail level: "summary" (default) or "full"'),
         ('limit', 'uint', 50, 'Max results (default: 50)'),
         ('offset', 'uint', 0, 'Offset for pagination'),
     ]),
    ('ha_update_device', 'UpdateDeviceParams',
     'Update a device in the device registry: rename display name, assign to area/room, disable/enable, set labels. Renaming a device does NOT rename its entities — use ha_set_entity(new_entity_id=...) for that.',
     [
         ('device_id', 'string', NO_DEFAULT, 'Device ID to update'),
         ('name', 'string?', NO_DEFAULT, 'New name (use empty string to clear user-set name)'),
         ('area_id', 'string?', NO_DEFAULT, 'Area ID (use empty string to clear)'),
         ('disabled_by', 'string?', NO_DEFAULT, 'Disable device (use empty string to clear)'),
         ('labels', 'string list?', NO_DEFAULT, 'Labels'),
     ]),
    ('ha_remove_device', 'RemoveDeviceParams',
     'Remove an orphaned device from the device registry.',
     [
         ('device_id', 'string', NO_DEFAULT, 'Device ID to remove'),
         ('config_entry_id', 'string?', NO_DEFAULT, 'Config entry ID (optional — auto-discovered if omitted)'),
     ]),
    ('ha_config_list_areas', 'ListAreasParams',
     'List all areas with entity counts.',
     [
     ]),
    ('ha_config_set_area', 'SetAreaParams',
     'Create or update an area (name, icon, floor, aliases, labels).',
     [
         ('name', 'string?', NO_DEFAULT, 'Area name (required for create, optional for update)'),
         ('area_id', 'string?', NO_DEFAULT, 'Area ID to update. Omit to create.'),
         ('aliases', 'string list?', NO_DEFAULT, 'Aliases'),
         ('icon', 'string?', NO_DEFAULT, 'Icon (empty string to clear)'),
         ('floor_id', 'string?', NO_DEFAULT, 'Floor ID (empty string to clear)'),
         ('labels', 'string list?', NO_DEFAULT, 'Labels'),
         ('picture', 'string?', NO_DEFAULT, 'Picture URL (empty string to clear)'),
     ]),
    ('ha_config_remove_area', 'RemoveAreaParams',
     'Delete an area by ID.',
     [
         ('area_id', 'string', NO_DEFAULT, 'Area ID to delete'),
     ]),
    ('ha_config_list_floors', 'ListFloorsParams',
     'List all floors with area assignments.',
     [
     ]),
    ('ha_config_set_floor', 'SetFloorParams',
     'Create or update a floor (name, level, icon).',
     [
         ('name', 'string?', NO_DEFAULT, 'Floor name (required for create, optional for update)'),
         ('floor_id', 'string?', NO_DEFAULT, 'Floor ID to update. Omit to create.'),
         ('icon', 'string?', NO_DEFAULT, 'Icon (empty string to clear)'),
         ('level', 'int32?', None, 'Level (sort order)'),
         ('aliases', 'string list?', NO_DEFAULT, 'Aliases'),
     ]),
    ('ha_config_remove_floor', 'RemoveFloorParams',
     'Delete a floor by ID.',
     [
         ('floor_id', 'string', NO_DEFAULT, 'Floor ID to delete'),
     ]),
    ('ha_config_get_label', 'GetLabelParams',
     'List labels or get a specific label by ID.',
     [
         ('label_id', 'string?', NO_DEFAULT, 'Label ID. Omit to list all.'),
     ]),
    ('ha_config_set_label', 'SetLabelParams',
     'Create or update a label (name, color, icon, description).',
     [
         ('name', 'string', NO_DEFAULT, 'Label name'),
         ('label_id', 'string?', NO_DEFAULT, 'Label ID to update. Omit to create.'),
         ('color', 'string?', NO_DEFAULT, 'Color (hex)'),
         ('icon', 'string?', NO_DEFAULT, 'Icon'),
         ('description', 'string?', NO_DEFAULT, 'Description'),
     ]),
    ('ha_config_remove_label', 'RemoveLabelParams',
     'Delete a label by ID.',
     [
         ('label_id', 'string', NO_DEFAULT, 'Label ID to delete'),
     ]),
    ('ha_config_get_category', 'GetCategoryParams',
     'List categories for a scope (automation, script, helper, etc).',
     [
         ('scope', 'string', NO_DEFAULT, 'Scope: "automation", "script", "helper", etc.'),
         ('category_id', 'string?', NO_DEFAULT, 'Category ID. Omit to list all in scope.'),
     ]),
    ('ha_config_set_category', 'SetCategoryParams',
     'Create or update a category in a scope.',
     [
         ('scope', 'string', NO_DEFAULT, 'Scope'),
         ('name', 'string', NO_DEFAULT, 'Category name'),
         ('category_id', 'string?', NO_DEFAULT, 'Category ID to update. Omit to create.'),
         ('icon', 'string?', NO_DEFAULT, 'Icon'),
     ]),
    ('ha_config_remove_category', 'RemoveCategoryParams',
     'Delete a category from a scope.',
     [
         ('scope', 'string', NO_DEFAULT, 'Scope'),
         ('category_id', 'string', NO_DEFAULT, 'Category ID to delete'),
     ]),
    ('ha_config_list_groups', 'ListGroupsParams',
     'List all entity groups.',
     [
     ]),
    ('ha_config_set_group', 'SetGroupParams',
     'Create or update an entity group.',
     [
         ('name', 'string?', NO_DEFAULT, 'Group name (required for create, optional for update)'),
         ('entities', 'string list?', NO_DEFAULT, 'Entity IDs in this group (full replacement)'),
         ('add_entities', 'string list?', NO_DEFAULT, 'Entity IDs to add to existing group'),
         ('remove_entities', 'string list?', NO_DEFAULT, 'Entity IDs to remove from existing group'),
         ('object_id', 'string', NO_DEFAULT, 'Group object_id (required — e.g. "living_room_lights")'),
         ('icon', 'string?', NO_DEFAULT, 'Icon'),
         ('all', 'bool?', NO_DEFAULT, 'When true the group requires ALL members to be on (alias `all_on`).\nAccepts the alternative `all_on` field name via alias.'),
         ('wait', 'bool', True, 'Wait for entity registration (default: true)'),
     ]),
    ('ha_config_remove_group', 'RemoveGroupParams',
     'Delete an entity group.',
     [
         ('object_id', 'string', NO_DEFAULT, 'Group object_id to delete'),
         ('wait', 'bool', True, 'Wait for entity removal (default: true)'),
     ]),
    ('ha_get_zone', 'GetZoneParams',
     'List zones or get a specific zone by ID.',
     [
         ('zone_id', 'string?', NO_DEFAULT, 'Zone entity_id. Omit to list all.'),
     ]),
    ('ha_set_zone', 'SetZoneParams',
     'Create or update a zone (name, latitude, longitude, radius).',
     [
         ('name', 'string?', NO_DEFAULT, 'Zone name (required for create, optional for update)'),
         ('latitude', 'number?', None, 'Latitude (required for create, optional for update)'),
         ('longitude', 'number?', None, 'Longitude (required for create, optional for update)'),
         ('radius', 'number?', None, 'Radius in meters (default: 100 for create)'),
         ('zone_id', 'string?', NO_DEFAULT, 'Zone ID to update. Omit to create.'),
         ('icon', 'string?', NO_DEFAULT, 'Icon'),
         ('passive', 'bool?', None, 'Is passive zone'),
     ]),
    ('ha_remove_zone', 'RemoveZoneParams',
     'Delete a zone by ID.',
     [
         ('zone_id', 'string', NO_DEFAULT, 'Zone ID to delete'),
     ]),
    ('ha_config_get_calendar_events', 'GetCalendarEventsParams',
     'Get calendar events for a calendar entity within a date range.',
     [
         ('entity_id', 'string', NO_DEFAULT, 'Calendar entity_id'),
         ('start', 'string?', NO_DEFAULT, 'Start time (ISO 8601)'),
         ('end', 'string?', NO_DEFAULT, 'End time (ISO 8601)'),
         ('max_results', 'uint', 20, 'Max events to return (default: 20)'),
     ]),
    ('ha_config_set_calendar_event', 'SetCalendarEventParams',
     'Create or update a calendar event.',
     [
         ('entity_id', 'string', NO_DEFAULT, 'Calendar entity_id'),
         ('summary', 'string', NO_DEFAULT, 'Event summary/title'),
         ('start_date_time', 'string?', NO_DEFAULT, 'Start date/time'),
         ('end_date_time', 'string?', NO_DEFAULT, 'End date/time'),
         ('start_date', 'string?', NO_DEFAULT, 'Start date (all-day event)'),
         ('end_date', 'string?', NO_DEFAULT, 'End date (all-day event)'),
         ('description', 'string?', NO_DEFAULT, 'Description'),
         ('location', 'string?', NO_DEFAULT, 'Location'),
         ('uid', 'string?', NO_DEFAULT, 'UID of existing event to update'),
     ]),
    ('ha_config_remove_calendar_event', 'RemoveCalendarEventParams',
     'Delete a calendar event by UID.',
     [
         ('entity_id', 'string', NO_DEFAULT, 'Calendar entity_id'),
         ('uid', 'string', NO_DEFAULT, 'Event UID to delete'),
         ('recurrence_id', 'string?', NO_DEFAULT, 'Recurrence instance ID (for recurring events)'),
         ('recurrence_range', 'string?', NO_DEFAULT, 'Recurrence range: "THIS_AND_FUTURE" to delete future occurrences'),
     ]),
    ('ha_get_todo', 'GetTodoParams',
     'Get todo items from a list entity, optionally filtered by status.',
     [
         ('entity_id', 'string?', NO_DEFAULT, 'Todo list entity_id (omit to list all todo lists)'),
         ('status', 'string?', NO_DEFAULT, 'Filter by status: "needs_action" or "completed"'),
     ]),
    ('ha_set_todo_item', 'SetTodoItemParams',
     'Add or update a todo item (summary, status, due date, description).',
     [
         ('entity_id', 'string', NO_DEFAULT, 'Todo list entity_id'),
         ('summary', 'string?', NO_DEFAULT, 'Item summary/title (for create, or new name for update)'),
         ('status', 'string?', NO_DEFAULT, 'Item status: "needs_action" or "completed"'),
         ('due_date', 'string?', NO_DEFAULT, 'Due date (YYYY-MM-DD). Accepts legacy alias `due`.'),
         ('due_datetime', 'string?', NO_DEFAULT, 'Due date/time (ISO 8601)'),
         ('description', 'string?', NO_DEFAULT, 'Description'),
         ('item', 'string?', NO_DEFAULT, 'Existing item UID or name to update'),
         ('rename', 'string?', NO_DEFAULT, 'Rename an existing item'),
     ]),
    ('ha_remove_todo_item', 'RemoveTodoItemParams',
     'Remove a todo item by UID.',
     [
         ('entity_id', 'string', NO_DEFAULT, 'Todo list entity_id'),
         ('item', 'string', NO_DEFAULT, 'Item UID or exact name to delete'),
     ]),
    ('ha_get_history', 'GetHistoryParams',
     "Get entity state HISTORY from the HA recorder. Use for troubleshooting ('why was the bedroom cold last night'), past events ('did the garage door open while I was away'), or trends over hours/days/weeks. source='history' for raw state changes (~10 days); source='statistics' for long-term aggregates. Supports relative time like '24h', '7d', '30d'.",
     [
         ('entity_id', 'string?', NO_DEFAULT, 'Entity ID(s) to get history for (comma-separated)'),
         ('source', 'string', 'history', 'Source: "history" (default) or "statistics"'),
         ('start_time', 'string?', NO_DEFAULT, 'Start time (ISO 8601 or relative: "24h", "7d", "2w")'),
         ('end_time', 'string?', NO_DEFAULT, 'End time (ISO 8601)'),
         ('significant_changes_only', 'bool', True, 'Only significant state changes (default: true)'),
         ('minimal_response', 'bool', False, 'Minimal response (less data, faster)'),
         ('limit', 'uint', 100, 'Max state changes per entity (default: 100)'),
         ('period', 'string?', NO_DEFAULT, 'Statistics period: "5minute", "hour", "day", "week", "month"'),
         ('statistic_types', 'string list?', NO_DEFAULT, 'Statistics types: "mean", "min", "max", "sum", "state", "change"'),
     ]),
    ('ha_get_logs', 'GetLogsParams',
     'Read Home Assistant LOGS from logbook (entity state-change history), system log (errors/warnings), raw error_log, or supervisor add-on container logs. Use to investigate errors, troubleshoot why an automation failed, or check add-on output. Supports keyword search, level filter (ERROR/WARNING/INFO), entity filter, time range.',
     [
         ('source', 'string', 'logbook', 'Log source: "logbook", "system", "error_log", "supervisor"'),
         ('entity_id', 'string?', NO_DEFAULT, 'Entity ID filter (for logbook)'),
         ('slug', 'string?', NO_DEFAULT, 'Addon slug (for supervisor source)'),
         ('start_time', 'string?', NO_DEFAULT, 'Start time (ISO 8601)'),
         ('end_time', 'string?', NO_DEFAULT, 'End time (ISO 8601)'),
         ('hours_back', 'number?', None, 'Hours to look back (for logbook, default: 1)'),
         ('search', 'string?', NO_DEFAULT, 'Search keyword filter'),
         ('level', 'string?', NO_DEFAULT, 'Filter by log level (for system/error_log): "ERROR", "WARNING", "INFO", "DEBUG"'),
         ('compact', 'bool', True, 'Compact mode — strip to essential fields (default: true)'),
         ('offset', 'uint', 0, 'Offset for pagination'),
         ('limit', 'uint', 20, 'Max entries (default: 20)'),
     ]),
    ('ha_get_automation_traces', 'GetAutomationTracesParams',
     "Debug automation/script execution by retrieving detailed TRACES — shows what triggered it, which conditions passed/failed, which actions ran, errors, and variable values. Use when an automation didn't fire or produced wrong results. Omit run_id to list recent runs; provide run_id for details.",
     [
         ('entity_id', 'string', NO_DEFAULT, 'Automation or script entity_id. Accepts the alternative `automation_id`\nfield name via alias.'),
         ('run_id', 'string?', NO_DEFAULT, 'Specific trace run_id for detailed view'),
         ('limit', 'uint', 10, 'Max traces to return (default: 10)'),
         ('detailed', 'bool', False, 'Include detailed trace info (default: false)'),
         ('deduplicate', 'bool', True, 'Deduplicate variables in action traces (default: true)'),
         ('sections', 'string?', NO_DEFAULT, 'Filter to specific sections: "trigger", "conditions", "actions", "config", "error", "logbook", "context"'),
     ]),
    ('ha_get_integration', 'GetIntegrationParams',
     'List or inspect integrations/config entries. Filter by domain or entry_id.',
     [
         ('domain', 'string?', NO_DEFAULT, 'Integration domain to filter by (e.g. "hue", "zwave_js")'),
         ('entry_id', 'string?', NO_DEFAULT, 'Config entry ID'),
         ('query', 'string?', NO_DEFAULT, 'Search by domain or title'),
         ('include_options', 'bool', False, 'Include options for each entry'),
         ('include_schema', 'bool', False, 'Include options flow schema for single entry'),
         ('exact_match', 'bool', True, 'Exact vs fuzzy matching (default: true)'),
         ('limit', 'uint', 50, 'Max results (default: 50)'),
         ('offset', 'uint', 0, 'Offset'),
     ]),
    ('ha_set_integration_enabled', 'SetIntegrationEnabledParams',
     'Enable or disable an integration config entry.',
     [
         ('entry_id', 'string', NO_DEFAULT, 'Config entry ID'),
         ('enabled', 'bool', NO_DEFAULT, 'Enable (true) or disable (false) the integration'),
     ]),
    ('ha_delete_config_entry', 'DeleteIntegrationParams',
     'Delete an integration config entry.',
     [
         ('entry_id', 'string', NO_DEFAULT, 'Config entry ID to delete'),
         ('confirm', 'bool', False, 'Must be true to proceed (safety guard)'),
     ]),
    ('ha_list_services', 'ListServicesParams',
     "List or search available Home Assistant services (actions) that can be called via ha_call_service. Filter by domain (light, switch, climate, valve, media_player, etc.) or query. Use detail_level='full' to see parameter schemas. Useful for discovering what actions exist for a domain.",
     [
         ('domain', 'string?', NO_DEFAULT, 'Filter by domain'),
         ('query', 'string?', NO_DEFAULT, 'Search in service names and descriptions'),
         ('detail_level', 'string', 'summary', 'Detail level: "summary" or "full" (includes field schemas)'),
         ('limit', 'uint', 50, 'Max results'),
         ('offset', 'uint', 0, 'Offset'),
     ]),
    ('ha_get_blueprint', 'GetBlueprintParams',
     'List blueprints or get a specific blueprint config. Supports automation and script domains.',
     [
         ('domain', 'string', 'automation', 'Blueprint domain: "automation" or "script"'),
         ('path', 'string?', NO_DEFAULT, 'Specific blueprint path. Omit to list all.'),
     ]),
    ('ha_import_blueprint', 'ImportBlueprintParams',
     'Import a blueprint from a URL (GitHub, community forums, etc).',
     [
         ('url', 'string', NO_DEFAULT, 'URL to import blueprint from'),
     ]),
    ('ha_get_camera_image', 'GetCameraImageParams',
     'Get a live camera snapshot as a base64-encoded image — use when the user asks to SEE, SHOW, VIEW, or CHECK a camera, front door, doorbell, pet, delivery, garage, baby monitor, backyard, or security feed. Returns MCP ImageContent. Supports width/height resize to reduce tokens.',
     [
         ('entity_id', 'string', NO_DEFAULT, 'Camera entity_id'),
         ('width', 'uint?', None, 'Image width (optional resize)'),
         ('height', 'uint?', None, 'Image height (optional resize)'),
     ]),
    ('ha_list_files', 'ListFilesParams',
     'List files in allowed directories (requires domobridge_tools component).',
     [
         ('path', 'string', NO_DEFAULT, 'Directory path to list'),
         ('pattern', 'string?', NO_DEFAULT, 'Glob pattern filter (e.g. "*.css")'),
     ]),
    ('ha_read_file', 'ReadFileParams',
     'Read a file from allowed paths (requires domobridge_tools component).',
     [
         ('path', 'string', NO_DEFAULT, 'File path to read'),
         ('tail_lines', 'uint?', None, 'Read only the last N lines (for log files)'),
     ]),
    ('ha_write_file', 'WriteFileParams',
     'Write a file to allowed directories (requires domobridge_tools component).',
     [
         ('path', 'string', NO_DEFAULT, 'File path to write'),
         ('content', 'string', NO_DEFAULT, 'File content'),
         ('overwrite', 'bool', False, 'Allow overwriting existing files (default: false)'),
         ('create_dirs', 'bool', True, 'Create parent directories if needed (default: true)'),
     ]),
    ('ha_delete_file', 'DeleteFileParams',
     'DESTRUCTIVE: Permanently delete a file from allowed config directories. Requires confirm=true. Requires domobridge_tools component.',
     [
         ('path', 'string', NO_DEFAULT, 'File path to delete'),
         ('confirm', 'bool', False, 'Must be true to proceed (safety guard)'),
     ]),
    ('ha_hacs_search', 'HacsSearchParams',
     'Search HACS repositories by name, description, or category.',
     [
         ('query', 'string', NO_DEFAULT, 'Search query'),
         ('category', 'string?', NO_DEFAULT, 'Category filter: "integration", "lovelace"/"plugin", "theme", "python_script", "appdaemon"'),
         ('installed_only', 'bool', False, 'Only show installed repositories'),
         ('max_results', 'uint', 10, 'Max results (default: 10)'),
         ('offset', 'uint', 0, 'Offset for pagination'),
     ]),
    ('ha_hacs_repository_info', 'HacsInfoParams',
     'Get detailed information about a HACS repository.',
     [
         ('repository_id', 'string', NO_DEFAULT, 'Repository ID (numeric) or "owner/repo" path'),
     ]),
    ('ha_hacs_add_repository', 'HacsAddParams',
     'Add a custom repository to HACS.',
     [
         ('repository', 'string', NO_DEFAULT, 'Repository URL (must contain "/")'),
         ('category', 'string', NO_DEFAULT, 'Category — required. One of: integration, plugin, theme,\nappdaemon, python_script, template, netdaemon.'),
     ]),
    ('ha_hacs_download', 'HacsDownloadParams',
     'Download and install a HACS repository.',
     [
         ('repository_id', 'string', NO_DEFAULT, 'Repository ID (numeric) or "owner/repo" path'),
         ('version', 'string?', NO_DEFAULT, 'Specific version (tag). Omit for latest.'),
     ]),
    ('ha_get_addon', 'GetAddonParams',
     'List addons or get details for a specific addon by slug.',
     [
         ('slug', 'string?', NO_DEFAULT, 'Addon slug. Omit to list all.'),
         ('source', 'string', 'installed', 'Source: "installed" (default) or "available" (store)'),
         ('include_stats', 'bool', False, 'Include CPU/memory stats for running addons'),
         ('query', 'string?', NO_DEFAULT, 'Search query for available addons'),
         ('repository', 'string?', NO_DEFAULT, 'Filter available addons by repository slug'),
     ]),
    ('ha_call_addon_api', 'CallAddonApiParams',
     "POTENTIALLY DESTRUCTIVE: Call an add-on's HTTP or WebSocket API endpoint (e.g. Node-RED flows, ESPHome compile/validate, Frigate, Mosquitto, AdGuard). POST/PUT/DELETE can modify addon config or trigger flows. Use websocket=true for streaming endpoints. Requires ha_get_addon to discover slugs/ports.",
     [
         ('slug', 'string', NO_DEFAULT, 'Addon slug'),
         ('path', 'string', NO_DEFAULT, 'API endpoint path'),
         ('method', 'string', 'GET', 'HTTP method (GET, POST, etc.)'),
         ('body', 'any?', NO_DEFAULT, 'Request body as a JSON object (an object, a string or null).\nAccepts both the legacy `data` key and the canonical `body` key.'),
         ('body_str', 'string?', NO_DEFAULT, 'Request body as a raw JSON string (passed through verbatim).'),
         ('timeout', 'uint64?', None, 'Request timeout in seconds (default 30)'),
         ('debug', 'bool', False, 'Include debug info (URL, headers)'),
         ('offset', 'uint?', None, 'Pagination offset for array responses'),
         ('limit', 'uint?', None, 'Pagination limit for array responses'),
         ('port', 'uint16?', None, 'Override the addon container port for direct HTTP (bypasses ingress)'),
     ]),
    ('ha_check_config', 'CheckConfigParams',
     'Validate Home Assistant configuration files for errors WITHOUT applying changes. Always run this BEFORE ha_restart to avoid bringing up HA with a broken config.',
     [
     ]),
    ('ha_restart', 'RestartParams',
     'DESTRUCTIVE: Restart the entire Home Assistant instance. Requires confirm=true. Checks config validity first and aborts if invalid. All automations are unavailable during restart (typically 1-5 min). Connection to this MCP server will drop temporarily.',
     [
         ('confirm', 'bool', False, 'Must be true to proceed (safety guard)'),
     ]),
    ('ha_reload_core', 'ReloadCoreParams',
     "Reload specific HA components (automations, scripts, scenes, groups, input_*, timers, counters, templates, persons, zones, core, themes, or 'all') WITHOUT a full restart. Much faster than ha_restart. Use after editing YAML configs to pick up changes.",
     [
         ('component', 'string', 'all', 'What to reload: "automations", "scripts", "scenes", "groups", "core",\n"input_buttons", "templates", "persons", "zones", "themes", "all".\nDefault: "all". Accepts the alternative `target` field name via alias.'),
     ]),
    ('ha_get_system_health', 'GetSystemHealthParams',
     "Get detailed Home Assistant system health: component status, repair items, network info, Zigbee (ZHA) radio diagnostics with per-device LQI/RSSI, and Z-Wave JS network status. Use include='repairs,zha_network,zwave_network' for optional sections.",
     [
         ('include', 'string?', NO_DEFAULT, 'Sections to include: "repairs", "zha_network", "zha_network_full", "zwave_network" (comma-separated)'),
     ]),
    ('ha_get_updates', 'GetUpdatesParams',
     'Check for available updates (core, OS, addons, HACS).',
     [
         ('entity_id', 'string?', NO_DEFAULT, 'Specific update entity_id for detailed info'),
         ('include_skipped', 'bool', False, 'Include skipped updates'),
         ('include_release_notes', 'bool', False, 'Include release notes'),
     ]),
    ('ha_eval_template', 'EvalTemplateParams',
     'Evaluate a Jinja2 template in Home Assistant context to TEST template expressions or compute a value from live state. Access states(), state_attr(), is_state(), now(), areas, devices. Useful for debugging template sensors, automations, and condition expressions before saving.',
     [
         ('template', 'string', NO_DEFAULT, 'Jinja2 template to evaluate'),
         ('timeout', 'uint64', 3, 'Evaluation timeout in seconds (default: 3)'),
         ('report_errors', 'bool', True, 'Report template errors (default: true)'),
     ]),
    ('ha_report_issue', 'ReportIssueParams',
     'Generate diagnostic information for bug reports including HA version, entity counts, and system info.',
     [
         ('tool_call_count', 'uint?', None, 'Number of recent tool calls to include in report'),
     ]),
    ('ha_install_mcp_tools', 'InstallMcpToolsParams',
     'Install the domobridge_tools custom component via HACS for filesystem and YAML config editing.',
     [
         ('restart', 'bool', False, 'Auto-restart HA after installation'),
     ]),
    ('ha_get_entity_exposure', 'GetEntityExposureParams',
     'Get or list voice-assistant EXPOSURE settings — which entities are exposed to Assist (Conversation), Alexa, or Google Assistant. Use when configuring voice control. Omit entity_id to list all exposed entities.',
     [
         ('entity_id', 'string?', NO_DEFAULT, 'Entity IDs to check (comma-separated or single)'),
         ('assistant', 'string?', NO_DEFAULT, 'Filter by assistant: "conversation", "cloud.alexa", "cloud.google_assistant"'),
     ]),
    ('ha_config_set_yaml', 'ConfigSetYamlParams',
     "DESTRUCTIVE: Add, replace, or remove top-level YAML keys in configuration.yaml or package files (for YAML-only features like command_line sensors, rest sensors, MQTT platform). action='remove' deletes sections. Requires reload or restart afterward. Prefer ha_config_set_automation/script/helper when possible. Requires domobridge_tools component.",
     [
         ('yaml_path', 'string', NO_DEFAULT, 'YAML path to the key to add/replace/remove'),
         ('action', 'string', 'replace', 'Action: "add", "replace", or "remove"'),
         ('content', 'any?', NO_DEFAULT, 'YAML content for the value (required for "add" and "replace" actions)'),
         ('file', 'string', 'configuration.yaml', 'File to edit (default: "configuration.yaml")'),
         ('backup', 'bool', True, 'Create a backup before editing (default: true)'),
     ]),
    ('ha_backup_create', 'BackupCreateParams',
     'Create a Home Assistant backup.',
     [
         ('name', 'string?', NO_DEFAULT, 'Backup name (auto-generated if omitted)'),
     ]),
    ('ha_backup_restore', 'BackupRestoreParams',
     'DESTRUCTIVE: Restore Home Assistant from a backup — OVERWRITES the current instance configuration, automations, scripts, and (when restore_database=true) state history. A safety backup is created first when possible. HA will restart after restore. Requires confirm=true.',
     [
         ('backup_id', 'string', NO_DEFAULT, 'Backup ID to restore'),
         ('restore_database', 'bool', False, 'Restore database (default: false)'),
         ('confirm', 'bool', False, 'Must be true to proceed (safety guard)'),
     ]),
]


def prop(ftype, default, description):
    optional = ftype.endswith("?")
    p = dict(TYPE_MEMBERS[ftype.rstrip("?")])
    p["description"] = description
    if default is not NO_DEFAULT:
        p["default"] = default
    if optional and "type" in p:
        p["nullable"] = True
    return p


def record(fields):
    schema = {"type": "object"}
    props = {}
    required = []
    for name, ftype, default, description in fields:
        props[name] = prop(ftype, default, description)
        if not ftype.endswith("?") and default is NO_DEFAULT:
            required.append(name)
    if props:
        schema["properties"] = props
    if required:
        schema["required"] = required
    return schema


def input_schema(title, fields):
    schema = record(fields)
    schema["title"] = title
    schema["$schema"] = DIALECT
    if any(ftype == "BulkOperation list" for _, ftype, _, _ in fields):
        schema["$defs"] = {"BulkOperation": record(BULK_OPERATION)}
    return schema


def main():
    tools = [{"name": n, "description": d, "inputSchema": input_schema(t, f)} for n, t, d, f in TOOLS]
    text = json.dumps({"tools": tools}, ensure_ascii=False, separators=(",", ":"))
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tools_list.json")
    with open(out, "w", encoding="utf-8") as fh:
        fh.write(text)


if __name__ == "__main__":
    main()
