// The parameter record of every domobridge tool, one block per record, fields in declaration order.
// This file is the single declaration of each record: params.hpp expands it into the record structs and
// params.cpp into the field tables that binding and the input schemas are made from. It has no include
// guard on purpose; include it only with DOMO_RECORD_BEGIN, DOMO_FIELD, DOMO_FIELD_AS and DOMO_RECORD_END
// defined.
//
//   DOMO_FIELD(member, kind, default, second key name, description)
//   DOMO_FIELD_AS(member, "key name", kind, default, second key name, description)  (key name not a C++ name)
//
// Descriptions are published byte for byte; a line break inside one is part of the text.
// clang-format off

// ha_search_entities
DOMO_RECORD_BEGIN(SearchEntitiesParams)
DOMO_FIELD(query, String, no_default, no_alias,
           R"(Search query — matches entity names, IDs, and areas)")
DOMO_FIELD(limit, Usize, default_number(10), no_alias,
           R"(Maximum number of results (default: 10))")
DOMO_FIELD(offset, Usize, default_number(0), no_alias,
           R"(Offset for pagination (default: 0))")
DOMO_FIELD(include_attributes, Bool, default_flag(false), no_alias,
           R"(Include full attributes in results)")
DOMO_FIELD(domain_filter, OptString, no_default, no_alias,
           R"(Filter by domain (e.g. "light", "sensor"))")
DOMO_FIELD(area_filter, OptString, no_default, no_alias,
           R"(Filter by area name or ID)")
DOMO_FIELD(group_by_domain, Bool, default_flag(false), no_alias,
           R"(Group results by domain)")
DOMO_FIELD(exact_match, Bool, default_flag(true), no_alias,
           R"(Use exact substring matching (true, default) or fuzzy BM25 matching (false))")
DOMO_RECORD_END(SearchEntitiesParams)

// ha_get_overview
DOMO_RECORD_BEGIN(GetOverviewParams)
DOMO_FIELD(detail_level, String, default_text("minimal"), no_alias,
           R"(Detail level: "minimal" (default), "standard", or "full")")
DOMO_FIELD(max_entities_per_domain, OptUsize, default_null, no_alias,
           R"(Max entities per domain)")
DOMO_FIELD(include_state, OptBool, default_null, no_alias,
           R"(Include entity state values)")
DOMO_FIELD(include_entity_id, OptBool, default_null, no_alias,
           R"(Include entity IDs)")
DOMO_FIELD(domains_filter, OptStringList, no_default, "domains",
           R"(Filter to specific domains. Accepts the alternative `domains` field name
via alias.)")
DOMO_FIELD(limit, OptUsize, default_null, no_alias,
           R"(Max total entities)")
DOMO_FIELD(offset, Usize, default_number(0), no_alias,
           R"(Offset for pagination)")
DOMO_FIELD(include_notifications, Bool, default_flag(true), no_alias,
           R"(Include persistent notifications (default: true))")
DOMO_RECORD_END(GetOverviewParams)

// ha_deep_search
DOMO_RECORD_BEGIN(DeepSearchParams)
DOMO_FIELD(query, String, no_default, no_alias,
           R"(Search query)")
DOMO_FIELD(search_types, OptStringList, no_default, no_alias,
           R"(Types to search: "automation", "script", "helper", "dashboard" (singular or plural))")
DOMO_FIELD(limit, Usize, default_number(5), no_alias,
           R"(Maximum results per type (default: 5))")
DOMO_FIELD(offset, Usize, default_number(0), no_alias,
           R"(Offset for pagination)")
DOMO_FIELD(include_config, Bool, default_flag(false), no_alias,
           R"(Include full config in results)")
DOMO_FIELD(exact_match, Bool, default_flag(true), no_alias,
           R"(Exact substring match (true, default) or fuzzy BM25 match (false))")
DOMO_FIELD(concurrency_limit, Usize, default_number(20), no_alias,
           R"(Max concurrent API calls (default: 20))")
DOMO_RECORD_END(DeepSearchParams)

// ha_get_state
DOMO_RECORD_BEGIN(GetStateParams)
DOMO_FIELD(entity_id, Json, no_default, no_alias,
           R"(Single entity ID, comma-separated list, or JSON array (max 100))")
DOMO_RECORD_END(GetStateParams)

// ha_call_service
DOMO_RECORD_BEGIN(CallServiceParams)
DOMO_FIELD(domain, String, no_default, no_alias,
           R"(Service domain (e.g. "light", "switch", "homeassistant"))")
DOMO_FIELD(service, String, no_default, no_alias,
           R"(Service name (e.g. "turn_on", "turn_off", "toggle"))")
DOMO_FIELD(entity_id, OptString, no_default, no_alias,
           R"(Target entity ID (optional for domain-wide services))")
DOMO_FIELD(data, OptJson, no_default, no_alias,
           R"(Additional service data as JSON object)")
DOMO_FIELD(return_response, Bool, default_flag(false), no_alias,
           R"(Whether the service returns data (default: false))")
DOMO_FIELD(wait, Bool, default_flag(true), no_alias,
           R"(Wait for state change after call (default: true))")
DOMO_RECORD_END(CallServiceParams)

// ha_set_entity
DOMO_RECORD_BEGIN(SetEntityParams)
DOMO_FIELD(entity_id, String, no_default, no_alias,
           R"(Entity ID(s) to update (single or comma-separated for bulk))")
DOMO_FIELD(name, OptString, no_default, no_alias,
           R"(New friendly name)")
DOMO_FIELD(icon, OptString, no_default, no_alias,
           R"(New icon)")
DOMO_FIELD(area_id, OptString, no_default, no_alias,
           R"(Area ID to assign)")
DOMO_FIELD(enabled, OptBool, default_null, no_alias,
           R"(Enable entity (true) or disable (false))")
DOMO_FIELD(hidden, OptBool, default_null, no_alias,
           R"(Hide entity (true) or show (false))")
DOMO_FIELD(disabled_by, OptString, no_default, no_alias,
           R"(Raw disabled_by value (alternative to enabled bool))")
DOMO_FIELD(hidden_by, OptString, no_default, no_alias,
           R"(Raw hidden_by value (alternative to hidden bool))")
DOMO_FIELD(new_entity_id, OptString, no_default, no_alias,
           R"(New entity ID (rename))")
DOMO_FIELD(labels, OptStringList, no_default, no_alias,
           R"(Labels to assign)")
DOMO_FIELD(label_operation, String, default_text(kDefaultLabelOperation), no_alias,
           R"(Label operation: "set" (replace all), "add", or "remove")")
DOMO_FIELD(aliases, OptStringList, no_default, no_alias,
           R"(Aliases)")
DOMO_FIELD(categories, OptJson, no_default, no_alias,
           R"(Categories (scope -> category_id mapping))")
DOMO_FIELD(expose_to, OptJson, no_default, no_alias,
           R"(Voice assistant exposure settings (assistant -> bool mapping))")
DOMO_FIELD(new_device_name, OptString, no_default, no_alias,
           R"(Rename the associated device)")
DOMO_RECORD_END(SetEntityParams)

// ha_get_entity
DOMO_RECORD_BEGIN(GetEntityParams)
DOMO_FIELD(entity_id, String, no_default, no_alias,
           R"(Single entity ID or comma-separated list)")
DOMO_RECORD_END(GetEntityParams)

// ha_remove_entity
DOMO_RECORD_BEGIN(RemoveEntityParams)
DOMO_FIELD(entity_id, String, no_default, no_alias,
           R"(Entity ID to remove from registry)")
DOMO_RECORD_END(RemoveEntityParams)

// ha_get_device
DOMO_RECORD_BEGIN(GetDeviceParams)
DOMO_FIELD(device_id, OptString, no_default, no_alias,
           R"(Device ID. Omit to list all with optional filters.)")
DOMO_FIELD(entity_id, OptString, no_default, no_alias,
           R"(Look up device by entity ID)")
DOMO_FIELD(area_id, OptString, no_default, no_alias,
           R"(Filter by area_id)")
DOMO_FIELD(manufacturer, OptString, no_default, no_alias,
           R"(Filter by manufacturer)")
DOMO_FIELD(model, OptString, no_default, no_alias,
           R"(Filter by model)")
DOMO_FIELD(integration, OptString, no_default, no_alias,
           R"(Filter by integration type (e.g. "zha", "zwave_js", "zigbee2mqtt"))")
DOMO_FIELD(detail_level, String, default_text(kDefaultDeviceDetailLevel), no_alias,
           R"(Detail level: "summary" (default) or "full")")
DOMO_FIELD(limit, Usize, default_number(50), no_alias,
           R"(Max results (default: 50))")
DOMO_FIELD(offset, Usize, default_number(0), no_alias,
           R"(Offset for pagination)")
DOMO_RECORD_END(GetDeviceParams)

// ha_update_device
DOMO_RECORD_BEGIN(UpdateDeviceParams)
DOMO_FIELD(device_id, String, no_default, no_alias,
           R"(Device ID to update)")
DOMO_FIELD(name, OptString, no_default, no_alias,
           R"(New name (use empty string to clear user-set name))")
DOMO_FIELD(area_id, OptString, no_default, no_alias,
           R"(Area ID (use empty string to clear))")
DOMO_FIELD(disabled_by, OptString, no_default, no_alias,
           R"(Disable device (use empty string to clear))")
DOMO_FIELD(labels, OptStringList, no_default, no_alias,
           R"(Labels)")
DOMO_RECORD_END(UpdateDeviceParams)

// ha_remove_device
DOMO_RECORD_BEGIN(RemoveDeviceParams)
DOMO_FIELD(device_id, String, no_default, no_alias,
           R"(Device ID to remove)")
DOMO_FIELD(config_entry_id, OptString, no_default, no_alias,
           R"(Config entry ID (optional — auto-discovered if omitted))")
DOMO_RECORD_END(RemoveDeviceParams)

// ha_list_services
DOMO_RECORD_BEGIN(ListServicesParams)
DOMO_FIELD(domain, OptString, no_default, no_alias,
           R"(Filter by domain)")
DOMO_FIELD(query, OptString, no_default, no_alias,
           R"(Search in service names and descriptions)")
DOMO_FIELD(detail_level, String, default_text("summary"), no_alias,
           R"(Detail level: "summary" or "full" (includes field schemas))")
DOMO_FIELD(limit, Usize, default_number(50), no_alias,
           R"(Max results)")
DOMO_FIELD(offset, Usize, default_number(0), no_alias,
           R"(Offset)")
DOMO_RECORD_END(ListServicesParams)

// One operation of ha_bulk_control. Nested in BulkControlParams; its schema is published under "$defs".
DOMO_RECORD_BEGIN(BulkOperation)
DOMO_FIELD(entity_id, String, no_default, no_alias,
           R"(Target entity ID)")
DOMO_FIELD(domain, String, default_text(""), no_alias,
           R"(Service domain (required when action is omitted))")
DOMO_FIELD(service, String, default_text(""), no_alias,
           R"(Service name (required when action is omitted))")
DOMO_FIELD(action, OptString, no_default, no_alias,
           R"~(User-facing action ("on", "off", "toggle", "set", etc.). When present,
routes through build_service_call for action-to-service mapping.)~")
DOMO_FIELD(parameters, OptJson, no_default, "data",
           R"(Additional service data / action parameters. Accepts both legacy
`data` key and canonical `parameters` key (`parameters` is preferred).)")
DOMO_FIELD(timeout_seconds, OptU64, default_null, no_alias,
           R"(Per-operation timeout in seconds (default 10))")
DOMO_FIELD(validate_first, OptBool, default_null, no_alias,
           R"(Validate the entity exists before issuing the service call (default true))")
DOMO_RECORD_END(BulkOperation)

// ha_bulk_control
DOMO_RECORD_BEGIN(BulkControlParams)
DOMO_FIELD(operations, BulkOperations, no_default, no_alias,
           R"(List of operations)")
DOMO_FIELD(parallel, Bool, default_flag(true), no_alias,
           R"(Run operations in parallel (default: true))")
DOMO_RECORD_END(BulkControlParams)

// ha_get_operation_status
DOMO_RECORD_BEGIN(GetOperationStatusParams)
DOMO_FIELD(operation_id, String, no_default, no_alias,
           R"(Single operation ID or comma-separated list)")
DOMO_FIELD(timeout_seconds, U64, default_number(10), no_alias,
           R"(Timeout for pending operation check in seconds (default: 10))")
DOMO_RECORD_END(GetOperationStatusParams)

// ha_config_get_calendar_events
DOMO_RECORD_BEGIN(GetCalendarEventsParams)
DOMO_FIELD(entity_id, String, no_default, no_alias,
           R"(Calendar entity_id)")
DOMO_FIELD(start, OptString, no_default, no_alias,
           R"(Start time (ISO 8601))")
DOMO_FIELD(end, OptString, no_default, no_alias,
           R"(End time (ISO 8601))")
DOMO_FIELD(max_results, Usize, default_number(20), no_alias,
           R"(Max events to return (default: 20))")
DOMO_RECORD_END(GetCalendarEventsParams)

// ha_config_set_calendar_event
DOMO_RECORD_BEGIN(SetCalendarEventParams)
DOMO_FIELD(entity_id, String, no_default, no_alias,
           R"(Calendar entity_id)")
DOMO_FIELD(summary, String, no_default, no_alias,
           R"(Event summary/title)")
DOMO_FIELD(start_date_time, OptString, no_default, no_alias,
           R"(Start date/time)")
DOMO_FIELD(end_date_time, OptString, no_default, no_alias,
           R"(End date/time)")
DOMO_FIELD(start_date, OptString, no_default, no_alias,
           R"(Start date (all-day event))")
DOMO_FIELD(end_date, OptString, no_default, no_alias,
           R"(End date (all-day event))")
DOMO_FIELD(description, OptString, no_default, no_alias,
           R"(Description)")
DOMO_FIELD(location, OptString, no_default, no_alias,
           R"(Location)")
DOMO_FIELD(uid, OptString, no_default, no_alias,
           R"(UID of existing event to update)")
DOMO_RECORD_END(SetCalendarEventParams)

// ha_config_remove_calendar_event
DOMO_RECORD_BEGIN(RemoveCalendarEventParams)
DOMO_FIELD(entity_id, String, no_default, no_alias,
           R"(Calendar entity_id)")
DOMO_FIELD(uid, String, no_default, no_alias,
           R"(Event UID to delete)")
DOMO_FIELD(recurrence_id, OptString, no_default, no_alias,
           R"(Recurrence instance ID (for recurring events))")
DOMO_FIELD(recurrence_range, OptString, no_default, no_alias,
           R"(Recurrence range: "THIS_AND_FUTURE" to delete future occurrences)")
DOMO_RECORD_END(RemoveCalendarEventParams)

// ha_get_todo
DOMO_RECORD_BEGIN(GetTodoParams)
DOMO_FIELD(entity_id, OptString, no_default, no_alias,
           R"(Todo list entity_id (omit to list all todo lists))")
DOMO_FIELD(status, OptString, no_default, no_alias,
           R"(Filter by status: "needs_action" or "completed")")
DOMO_RECORD_END(GetTodoParams)

// ha_set_todo_item
DOMO_RECORD_BEGIN(SetTodoItemParams)
DOMO_FIELD(entity_id, String, no_default, no_alias,
           R"(Todo list entity_id)")
DOMO_FIELD(summary, OptString, no_default, no_alias,
           R"(Item summary/title (for create, or new name for update))")
DOMO_FIELD(status, OptString, no_default, no_alias,
           R"(Item status: "needs_action" or "completed")")
DOMO_FIELD(due_date, OptString, no_default, "due",
           R"(Due date (YYYY-MM-DD). Accepts legacy alias `due`.)")
DOMO_FIELD(due_datetime, OptString, no_default, no_alias,
           R"(Due date/time (ISO 8601))")
DOMO_FIELD(description, OptString, no_default, no_alias,
           R"(Description)")
DOMO_FIELD(item, OptString, no_default, no_alias,
           R"(Existing item UID or name to update)")
DOMO_FIELD(rename, OptString, no_default, no_alias,
           R"(Rename an existing item)")
DOMO_RECORD_END(SetTodoItemParams)

// ha_remove_todo_item
DOMO_RECORD_BEGIN(RemoveTodoItemParams)
DOMO_FIELD(entity_id, String, no_default, no_alias,
           R"(Todo list entity_id)")
DOMO_FIELD(item, String, no_default, no_alias,
           R"(Item UID or exact name to delete)")
DOMO_RECORD_END(RemoveTodoItemParams)

// ha_get_history
DOMO_RECORD_BEGIN(GetHistoryParams)
DOMO_FIELD(entity_id, OptString, no_default, no_alias,
           R"(Entity ID(s) to get history for (comma-separated))")
DOMO_FIELD(source, String, default_text("history"), no_alias,
           R"(Source: "history" (default) or "statistics")")
DOMO_FIELD(start_time, OptString, no_default, no_alias,
           R"(Start time (ISO 8601 or relative: "24h", "7d", "2w"))")
DOMO_FIELD(end_time, OptString, no_default, no_alias,
           R"(End time (ISO 8601))")
DOMO_FIELD(significant_changes_only, Bool, default_flag(true), no_alias,
           R"(Only significant state changes (default: true))")
DOMO_FIELD(minimal_response, Bool, default_flag(false), no_alias,
           R"(Minimal response (less data, faster))")
DOMO_FIELD(limit, Usize, default_number(100), no_alias,
           R"(Max state changes per entity (default: 100))")
DOMO_FIELD(period, OptString, no_default, no_alias,
           R"(Statistics period: "5minute", "hour", "day", "week", "month")")
DOMO_FIELD(statistic_types, OptStringList, no_default, no_alias,
           R"(Statistics types: "mean", "min", "max", "sum", "state", "change")")
DOMO_RECORD_END(GetHistoryParams)

// ha_get_logs
DOMO_RECORD_BEGIN(GetLogsParams)
DOMO_FIELD(source, String, default_text("logbook"), no_alias,
           R"(Log source: "logbook", "system", "error_log", "supervisor")")
DOMO_FIELD(entity_id, OptString, no_default, no_alias,
           R"(Entity ID filter (for logbook))")
DOMO_FIELD(slug, OptString, no_default, no_alias,
           R"(Addon slug (for supervisor source))")
DOMO_FIELD(start_time, OptString, no_default, no_alias,
           R"(Start time (ISO 8601))")
DOMO_FIELD(end_time, OptString, no_default, no_alias,
           R"(End time (ISO 8601))")
DOMO_FIELD(hours_back, OptF64, default_null, no_alias,
           R"(Hours to look back (for logbook, default: 1))")
DOMO_FIELD(search, OptString, no_default, no_alias,
           R"(Search keyword filter)")
DOMO_FIELD(level, OptString, no_default, no_alias,
           R"(Filter by log level (for system/error_log): "ERROR", "WARNING", "INFO", "DEBUG")")
DOMO_FIELD(compact, Bool, default_flag(true), no_alias,
           R"(Compact mode — strip to essential fields (default: true))")
DOMO_FIELD(offset, Usize, default_number(0), no_alias,
           R"(Offset for pagination)")
DOMO_FIELD(limit, Usize, default_number(20), no_alias,
           R"(Max entries (default: 20))")
DOMO_RECORD_END(GetLogsParams)

// ha_get_camera_image
DOMO_RECORD_BEGIN(GetCameraImageParams)
DOMO_FIELD(entity_id, String, no_default, no_alias,
           R"(Camera entity_id)")
DOMO_FIELD(width, OptUsize, default_null, no_alias,
           R"(Image width (optional resize))")
DOMO_FIELD(height, OptUsize, default_null, no_alias,
           R"(Image height (optional resize))")
DOMO_RECORD_END(GetCameraImageParams)

// ha_list_files
DOMO_RECORD_BEGIN(ListFilesParams)
DOMO_FIELD(path, String, no_default, no_alias,
           R"(Directory path to list)")
DOMO_FIELD(pattern, OptString, no_default, no_alias,
           R"(Glob pattern filter (e.g. "*.css"))")
DOMO_RECORD_END(ListFilesParams)

// ha_read_file
DOMO_RECORD_BEGIN(ReadFileParams)
DOMO_FIELD(path, String, no_default, no_alias,
           R"(File path to read)")
DOMO_FIELD(tail_lines, OptUsize, default_null, no_alias,
           R"(Read only the last N lines (for log files))")
DOMO_RECORD_END(ReadFileParams)

// ha_write_file
DOMO_RECORD_BEGIN(WriteFileParams)
DOMO_FIELD(path, String, no_default, no_alias,
           R"(File path to write)")
DOMO_FIELD(content, String, no_default, no_alias,
           R"(File content)")
DOMO_FIELD(overwrite, Bool, default_flag(false), no_alias,
           R"(Allow overwriting existing files (default: false))")
DOMO_FIELD(create_dirs, Bool, default_flag(true), no_alias,
           R"(Create parent directories if needed (default: true))")
DOMO_RECORD_END(WriteFileParams)

// ha_delete_file
DOMO_RECORD_BEGIN(DeleteFileParams)
DOMO_FIELD(path, String, no_default, no_alias,
           R"(File path to delete)")
DOMO_FIELD(confirm, Bool, default_flag(false), no_alias,
           R"(Must be true to proceed (safety guard))")
DOMO_RECORD_END(DeleteFileParams)

// ha_check_config
DOMO_RECORD_BEGIN(CheckConfigParams)
DOMO_RECORD_END(CheckConfigParams)

// ha_restart
DOMO_RECORD_BEGIN(RestartParams)
DOMO_FIELD(confirm, Bool, default_flag(false), no_alias,
           R"(Must be true to proceed (safety guard))")
DOMO_RECORD_END(RestartParams)

// ha_reload_core
DOMO_RECORD_BEGIN(ReloadCoreParams)
DOMO_FIELD(component, String, default_text("all"), "target",
           R"(What to reload: "automations", "scripts", "scenes", "groups", "core",
"input_buttons", "templates", "persons", "zones", "themes", "all".
Default: "all". Accepts the alternative `target` field name via alias.)")
DOMO_RECORD_END(ReloadCoreParams)

// ha_get_system_health
DOMO_RECORD_BEGIN(GetSystemHealthParams)
DOMO_FIELD(include, OptString, no_default, no_alias,
           R"(Sections to include: "repairs", "zha_network", "zha_network_full", "zwave_network" (comma-separated))")
DOMO_RECORD_END(GetSystemHealthParams)

// ha_eval_template
DOMO_RECORD_BEGIN(EvalTemplateParams)
DOMO_FIELD_AS(template_, "template", String, no_default, no_alias,
           R"(Jinja2 template to evaluate)")
DOMO_FIELD(timeout, U64, default_number(3), no_alias,
           R"(Evaluation timeout in seconds (default: 3))")
DOMO_FIELD(report_errors, Bool, default_flag(true), no_alias,
           R"(Report template errors (default: true))")
DOMO_RECORD_END(EvalTemplateParams)

// ha_report_issue
DOMO_RECORD_BEGIN(ReportIssueParams)
DOMO_FIELD(tool_call_count, OptUsize, default_null, no_alias,
           R"(Number of recent tool calls to include in report)")
DOMO_RECORD_END(ReportIssueParams)

// ha_install_mcp_tools
DOMO_RECORD_BEGIN(InstallMcpToolsParams)
DOMO_FIELD(restart, Bool, default_flag(false), no_alias,
           R"(Auto-restart HA after installation)")
DOMO_RECORD_END(InstallMcpToolsParams)

// ha_get_entity_exposure
DOMO_RECORD_BEGIN(GetEntityExposureParams)
DOMO_FIELD(entity_id, OptString, no_default, no_alias,
           R"(Entity IDs to check (comma-separated or single))")
DOMO_FIELD(assistant, OptString, no_default, no_alias,
           R"(Filter by assistant: "conversation", "cloud.alexa", "cloud.google_assistant")")
DOMO_RECORD_END(GetEntityExposureParams)

// ha_config_get_automation
DOMO_RECORD_BEGIN(GetAutomationParams)
DOMO_FIELD(identifier, OptString, no_default, no_alias,
           R"(Automation entity_id or unique_id. Omit to list all.)")
DOMO_RECORD_END(GetAutomationParams)

// ha_config_set_automation
DOMO_RECORD_BEGIN(SetAutomationParams)
DOMO_FIELD(config, Json, no_default, no_alias,
           R"(Full automation config (alias, triggers, conditions, actions, etc.))")
DOMO_FIELD(identifier, OptString, no_default, no_alias,
           R"(Existing automation unique_id to update. Omit to create new.)")
DOMO_FIELD(category, OptString, no_default, no_alias,
           R"(Category to assign)")
DOMO_FIELD(wait, Bool, default_flag(true), no_alias,
           R"(Wait for entity registration (default: true))")
DOMO_RECORD_END(SetAutomationParams)

// ha_config_remove_automation
DOMO_RECORD_BEGIN(RemoveAutomationParams)
DOMO_FIELD(identifier, String, no_default, no_alias,
           R"(Automation entity_id or unique_id to delete)")
DOMO_FIELD(wait, Bool, default_flag(true), no_alias,
           R"(Wait for entity removal (default: true))")
DOMO_RECORD_END(RemoveAutomationParams)

// ha_config_get_script
DOMO_RECORD_BEGIN(GetScriptParams)
DOMO_FIELD(identifier, OptString, no_default, no_alias,
           R"(Script entity_id or script_id. Omit to list all.)")
DOMO_RECORD_END(GetScriptParams)

// ha_config_set_script
DOMO_RECORD_BEGIN(SetScriptParams)
DOMO_FIELD(config, Json, no_default, no_alias,
           R"(Full script config (sequence, mode, etc.))")
DOMO_FIELD(script_id, String, no_default, no_alias,
           R"(Script ID (e.g. "my_script"). Required for create/update.)")
DOMO_FIELD(category, OptString, no_default, no_alias,
           R"(Category to assign)")
DOMO_FIELD(wait, Bool, default_flag(true), no_alias,
           R"(Wait for entity registration (default: true))")
DOMO_RECORD_END(SetScriptParams)

// ha_config_remove_script
DOMO_RECORD_BEGIN(RemoveScriptParams)
DOMO_FIELD(identifier, String, no_default, no_alias,
           R"(Script entity_id or script_id to delete)")
DOMO_FIELD(wait, Bool, default_flag(true), no_alias,
           R"(Wait for entity removal (default: true))")
DOMO_RECORD_END(RemoveScriptParams)

// ha_config_get_dashboard
DOMO_RECORD_BEGIN(GetDashboardParams)
DOMO_FIELD(dashboard_id, OptString, no_default, "url_path",
           R"(Dashboard URL path (e.g. "lovelace"). Omit to list all.
Accepts the alternative `url_path` field name via alias.)")
DOMO_FIELD(list_only, Bool, default_flag(false), no_alias,
           R"(Explicitly list all dashboards (the `list_only` parameter).
When true, `dashboard_id`/`url_path` is ignored and the response
is a flat list of dashboards.)")
DOMO_FIELD(entity_id, OptString, no_default, no_alias,
           R"(Search for cards by entity_id (supports wildcards))")
DOMO_FIELD(card_type, OptString, no_default, no_alias,
           R"(Search for cards by card type (e.g. "tile", "heading"))")
DOMO_FIELD(heading, OptString, no_default, no_alias,
           R"(Search for cards by heading text (case-insensitive partial match))")
DOMO_FIELD(force_reload, Bool, default_flag(false), no_alias,
           R"(Force reload dashboard config from HA)")
DOMO_FIELD(include_config, Bool, default_flag(false), no_alias,
           R"(Include matched card configs in search results)")
DOMO_RECORD_END(GetDashboardParams)

// ha_config_set_dashboard
DOMO_RECORD_BEGIN(SetDashboardParams)
DOMO_FIELD(dashboard_id, String, no_default, "url_path",
           R"(Dashboard URL path. Accepts the alternative `url_path` field name via alias.)")
DOMO_FIELD(config, OptJson, no_default, no_alias,
           R"(Full dashboard config (views, cards, etc.))")
DOMO_FIELD(python_transform, OptString, no_default, no_alias,
           R"(Python expression for targeted edits — evaluated against the
current config (which is bound to `config` in the expression
environment). Mutually exclusive with `config`.)")
DOMO_FIELD(config_hash, OptString, no_default, no_alias,
           R"(Config hash for optimistic locking (required for transforms))")
DOMO_FIELD(title, OptString, no_default, no_alias,
           R"(Dashboard title)")
DOMO_FIELD(icon, OptString, no_default, no_alias,
           R"(Icon for the dashboard)")
DOMO_FIELD(show_in_sidebar, OptBool, default_null, no_alias,
           R"(Whether to show in sidebar)")
DOMO_FIELD(require_admin, OptBool, default_null, no_alias,
           R"(Whether to require admin)")
DOMO_RECORD_END(SetDashboardParams)

// ha_config_delete_dashboard
DOMO_RECORD_BEGIN(DeleteDashboardParams)
DOMO_FIELD(dashboard_id, String, no_default, "url_path",
           R"(Dashboard URL path or internal ID to delete. Accepts the alternative
`url_path` field name via alias.)")
DOMO_RECORD_END(DeleteDashboardParams)

// ha_config_list_dashboard_resources
DOMO_RECORD_BEGIN(ListResourcesParams)
DOMO_FIELD(include_content, Bool, default_flag(false), no_alias,
           R"(Include decoded content for inline resources)")
DOMO_RECORD_END(ListResourcesParams)

// ha_config_set_dashboard_resource
DOMO_RECORD_BEGIN(SetResourceParams)
DOMO_FIELD(url, OptString, no_default, no_alias,
           R"(Resource URL (JS/CSS file path). Required for external resources.)")
DOMO_FIELD(content, OptString, no_default, no_alias,
           R"(Inline JavaScript/CSS content. Required for inline resources.)")
DOMO_FIELD(resource_type, String, default_text("module"), no_alias,
           R"(Resource type: "module", "js", or "css")")
DOMO_FIELD(resource_id, OptString, no_default, no_alias,
           R"(Existing resource ID to update. Omit to create.)")
DOMO_RECORD_END(SetResourceParams)

// ha_config_delete_dashboard_resource
DOMO_RECORD_BEGIN(DeleteResourceParams)
DOMO_FIELD(resource_id, String, no_default, no_alias,
           R"(Resource ID to delete)")
DOMO_RECORD_END(DeleteResourceParams)

// ha_get_automation_traces
DOMO_RECORD_BEGIN(GetAutomationTracesParams)
DOMO_FIELD(entity_id, String, no_default, "automation_id",
           R"(Automation or script entity_id. Accepts the alternative `automation_id`
field name via alias.)")
DOMO_FIELD(run_id, OptString, no_default, no_alias,
           R"(Specific trace run_id for detailed view)")
DOMO_FIELD(limit, Usize, default_number(10), no_alias,
           R"(Max traces to return (default: 10))")
DOMO_FIELD(detailed, Bool, default_flag(false), no_alias,
           R"(Include detailed trace info (default: false))")
DOMO_FIELD(deduplicate, Bool, default_flag(true), no_alias,
           R"(Deduplicate variables in action traces (default: true))")
DOMO_FIELD(sections, OptString, no_default, no_alias,
           R"(Filter to specific sections: "trigger", "conditions", "actions", "config", "error", "logbook", "context")")
DOMO_RECORD_END(GetAutomationTracesParams)

// ha_get_blueprint
DOMO_RECORD_BEGIN(GetBlueprintParams)
DOMO_FIELD(domain, String, default_text("automation"), no_alias,
           R"(Blueprint domain: "automation" or "script")")
DOMO_FIELD(path, OptString, no_default, no_alias,
           R"(Specific blueprint path. Omit to list all.)")
DOMO_RECORD_END(GetBlueprintParams)

// ha_import_blueprint
DOMO_RECORD_BEGIN(ImportBlueprintParams)
DOMO_FIELD(url, String, no_default, no_alias,
           R"(URL to import blueprint from)")
DOMO_RECORD_END(ImportBlueprintParams)

// ha_get_integration
DOMO_RECORD_BEGIN(GetIntegrationParams)
DOMO_FIELD(domain, OptString, no_default, no_alias,
           R"(Integration domain to filter by (e.g. "hue", "zwave_js"))")
DOMO_FIELD(entry_id, OptString, no_default, no_alias,
           R"(Config entry ID)")
DOMO_FIELD(query, OptString, no_default, no_alias,
           R"(Search by domain or title)")
DOMO_FIELD(include_options, Bool, default_flag(false), no_alias,
           R"(Include options for each entry)")
DOMO_FIELD(include_schema, Bool, default_flag(false), no_alias,
           R"(Include options flow schema for single entry)")
DOMO_FIELD(exact_match, Bool, default_flag(true), no_alias,
           R"(Exact vs fuzzy matching (default: true))")
DOMO_FIELD(limit, Usize, default_number(50), no_alias,
           R"(Max results (default: 50))")
DOMO_FIELD(offset, Usize, default_number(0), no_alias,
           R"(Offset)")
DOMO_RECORD_END(GetIntegrationParams)

// ha_set_integration_enabled
DOMO_RECORD_BEGIN(SetIntegrationEnabledParams)
DOMO_FIELD(entry_id, String, no_default, no_alias,
           R"(Config entry ID)")
DOMO_FIELD(enabled, Bool, no_default, no_alias,
           R"(Enable (true) or disable (false) the integration)")
DOMO_RECORD_END(SetIntegrationEnabledParams)

// ha_delete_config_entry
DOMO_RECORD_BEGIN(DeleteIntegrationParams)
DOMO_FIELD(entry_id, String, no_default, no_alias,
           R"(Config entry ID to delete)")
DOMO_FIELD(confirm, Bool, default_flag(false), no_alias,
           R"(Must be true to proceed (safety guard))")
DOMO_RECORD_END(DeleteIntegrationParams)

// ha_config_set_yaml
DOMO_RECORD_BEGIN(ConfigSetYamlParams)
DOMO_FIELD(yaml_path, String, no_default, no_alias,
           R"(YAML path to the key to add/replace/remove)")
DOMO_FIELD(action, String, default_text("replace"), no_alias,
           R"(Action: "add", "replace", or "remove")")
DOMO_FIELD(content, OptJson, no_default, no_alias,
           R"(YAML content for the value (required for "add" and "replace" actions))")
DOMO_FIELD(file, String, default_text("configuration.yaml"), no_alias,
           R"(File to edit (default: "configuration.yaml"))")
DOMO_FIELD(backup, Bool, default_flag(true), no_alias,
           R"(Create a backup before editing (default: true))")
DOMO_RECORD_END(ConfigSetYamlParams)

// ha_config_list_helpers
DOMO_RECORD_BEGIN(ListHelpersParams)
DOMO_FIELD(helper_type, OptString, no_default, no_alias,
           R"(Helper type: "input_boolean", "input_number", "input_select", "input_text",
"input_datetime", "input_button", "counter", "timer", "schedule", "zone", "person", "tag")")
DOMO_RECORD_END(ListHelpersParams)

// ha_config_set_helper
DOMO_RECORD_BEGIN(SetHelperParams)
DOMO_FIELD(helper_type, String, no_default, no_alias,
           R"(Helper type)")
DOMO_FIELD(name, String, no_default, no_alias,
           R"(Helper name)")
DOMO_FIELD(icon, OptString, no_default, no_alias,
           R"(Icon (e.g. "mdi:lightbulb"))")
DOMO_FIELD(config, OptJson, no_default, no_alias,
           R"(Type-specific config (min, max, options, etc.))")
DOMO_FIELD(entity_id, OptString, no_default, "helper_id",
           R"(Existing entity/helper ID to update. Accepts the alternative `helper_id`
field name via alias (entity_id is the canonical name).)")
DOMO_FIELD(area_id, OptString, no_default, no_alias,
           R"(Area ID to assign)")
DOMO_FIELD(labels, OptStringList, no_default, no_alias,
           R"(Labels to assign)")
DOMO_FIELD(category, OptString, no_default, no_alias,
           R"(Category to assign)")
DOMO_FIELD(wait, Bool, default_flag(true), no_alias,
           R"(Wait for entity registration (default: true))")
DOMO_RECORD_END(SetHelperParams)

// ha_config_remove_helper
DOMO_RECORD_BEGIN(RemoveHelperParams)
DOMO_FIELD(entity_id, String, no_default, "helper_id",
           R"(Helper entity ID to delete. Accepts the alternative `helper_id` field name
via alias.)")
DOMO_FIELD(helper_type, OptString, no_default, no_alias,
           R"(Helper type (optional, inferred from entity_id if omitted))")
DOMO_FIELD(wait, Bool, default_flag(true), no_alias,
           R"(Wait for entity removal (default: true))")
DOMO_RECORD_END(RemoveHelperParams)

// ha_get_helper_schema
DOMO_RECORD_BEGIN(GetHelperSchemaParams)
DOMO_FIELD(helper_type, String, no_default, no_alias,
           R"(Helper type to get the config flow schema for)")
DOMO_FIELD(menu_option, OptString, no_default, no_alias,
           R"(Menu option to drill into (for menu-based helpers like template, group))")
DOMO_RECORD_END(GetHelperSchemaParams)

// ha_set_config_entry_helper
DOMO_RECORD_BEGIN(SetConfigEntryHelperParams)
DOMO_FIELD(helper_type, String, no_default, no_alias,
           R"(Helper type (template, group, min_max, etc.))")
DOMO_FIELD(config, Json, no_default, no_alias,
           R"(Helper configuration)")
DOMO_FIELD(entry_id, OptString, no_default, no_alias,
           R"(Existing config entry ID to update (omit to create))")
DOMO_RECORD_END(SetConfigEntryHelperParams)

// ha_config_list_areas
DOMO_RECORD_BEGIN(ListAreasParams)
DOMO_RECORD_END(ListAreasParams)

// ha_config_set_area
DOMO_RECORD_BEGIN(SetAreaParams)
DOMO_FIELD(name, OptString, no_default, no_alias,
           R"(Area name (required for create, optional for update))")
DOMO_FIELD(area_id, OptString, no_default, no_alias,
           R"(Area ID to update. Omit to create.)")
DOMO_FIELD(aliases, OptStringList, no_default, no_alias,
           R"(Aliases)")
DOMO_FIELD(icon, OptString, no_default, no_alias,
           R"(Icon (empty string to clear))")
DOMO_FIELD(floor_id, OptString, no_default, no_alias,
           R"(Floor ID (empty string to clear))")
DOMO_FIELD(labels, OptStringList, no_default, no_alias,
           R"(Labels)")
DOMO_FIELD(picture, OptString, no_default, no_alias,
           R"(Picture URL (empty string to clear))")
DOMO_RECORD_END(SetAreaParams)

// ha_config_remove_area
DOMO_RECORD_BEGIN(RemoveAreaParams)
DOMO_FIELD(area_id, String, no_default, no_alias,
           R"(Area ID to delete)")
DOMO_RECORD_END(RemoveAreaParams)

// ha_config_list_floors
DOMO_RECORD_BEGIN(ListFloorsParams)
DOMO_RECORD_END(ListFloorsParams)

// ha_config_set_floor
DOMO_RECORD_BEGIN(SetFloorParams)
DOMO_FIELD(name, OptString, no_default, no_alias,
           R"(Floor name (required for create, optional for update))")
DOMO_FIELD(floor_id, OptString, no_default, no_alias,
           R"(Floor ID to update. Omit to create.)")
DOMO_FIELD(icon, OptString, no_default, no_alias,
           R"(Icon (empty string to clear))")
DOMO_FIELD(level, OptI32, default_null, no_alias,
           R"(Level (sort order))")
DOMO_FIELD(aliases, OptStringList, no_default, no_alias,
           R"(Aliases)")
DOMO_RECORD_END(SetFloorParams)

// ha_config_remove_floor
DOMO_RECORD_BEGIN(RemoveFloorParams)
DOMO_FIELD(floor_id, String, no_default, no_alias,
           R"(Floor ID to delete)")
DOMO_RECORD_END(RemoveFloorParams)

// ha_config_get_label
DOMO_RECORD_BEGIN(GetLabelParams)
DOMO_FIELD(label_id, OptString, no_default, no_alias,
           R"(Label ID. Omit to list all.)")
DOMO_RECORD_END(GetLabelParams)

// ha_config_set_label
DOMO_RECORD_BEGIN(SetLabelParams)
DOMO_FIELD(name, String, no_default, no_alias,
           R"(Label name)")
DOMO_FIELD(label_id, OptString, no_default, no_alias,
           R"(Label ID to update. Omit to create.)")
DOMO_FIELD(color, OptString, no_default, no_alias,
           R"(Color (hex))")
DOMO_FIELD(icon, OptString, no_default, no_alias,
           R"(Icon)")
DOMO_FIELD(description, OptString, no_default, no_alias,
           R"(Description)")
DOMO_RECORD_END(SetLabelParams)

// ha_config_remove_label
DOMO_RECORD_BEGIN(RemoveLabelParams)
DOMO_FIELD(label_id, String, no_default, no_alias,
           R"(Label ID to delete)")
DOMO_RECORD_END(RemoveLabelParams)

// ha_config_get_category
DOMO_RECORD_BEGIN(GetCategoryParams)
DOMO_FIELD(scope, String, no_default, no_alias,
           R"(Scope: "automation", "script", "helper", etc.)")
DOMO_FIELD(category_id, OptString, no_default, no_alias,
           R"(Category ID. Omit to list all in scope.)")
DOMO_RECORD_END(GetCategoryParams)

// ha_config_set_category
DOMO_RECORD_BEGIN(SetCategoryParams)
DOMO_FIELD(scope, String, no_default, no_alias,
           R"(Scope)")
DOMO_FIELD(name, String, no_default, no_alias,
           R"(Category name)")
DOMO_FIELD(category_id, OptString, no_default, no_alias,
           R"(Category ID to update. Omit to create.)")
DOMO_FIELD(icon, OptString, no_default, no_alias,
           R"(Icon)")
DOMO_RECORD_END(SetCategoryParams)

// ha_config_remove_category
DOMO_RECORD_BEGIN(RemoveCategoryParams)
DOMO_FIELD(scope, String, no_default, no_alias,
           R"(Scope)")
DOMO_FIELD(category_id, String, no_default, no_alias,
           R"(Category ID to delete)")
DOMO_RECORD_END(RemoveCategoryParams)

// ha_config_list_groups
DOMO_RECORD_BEGIN(ListGroupsParams)
DOMO_RECORD_END(ListGroupsParams)

// ha_config_set_group
DOMO_RECORD_BEGIN(SetGroupParams)
DOMO_FIELD(name, OptString, no_default, no_alias,
           R"(Group name (required for create, optional for update))")
DOMO_FIELD(entities, OptStringList, no_default, no_alias,
           R"(Entity IDs in this group (full replacement))")
DOMO_FIELD(add_entities, OptStringList, no_default, no_alias,
           R"(Entity IDs to add to existing group)")
DOMO_FIELD(remove_entities, OptStringList, no_default, no_alias,
           R"(Entity IDs to remove from existing group)")
DOMO_FIELD(object_id, String, no_default, no_alias,
           R"(Group object_id (required — e.g. "living_room_lights"))")
DOMO_FIELD(icon, OptString, no_default, no_alias,
           R"(Icon)")
DOMO_FIELD(all, OptBool, no_default, "all_on",
           R"(When true the group requires ALL members to be on (alias `all_on`).
Accepts the alternative `all_on` field name via alias.)")
DOMO_FIELD(wait, Bool, default_flag(true), no_alias,
           R"(Wait for entity registration (default: true))")
DOMO_RECORD_END(SetGroupParams)

// ha_config_remove_group
DOMO_RECORD_BEGIN(RemoveGroupParams)
DOMO_FIELD(object_id, String, no_default, no_alias,
           R"(Group object_id to delete)")
DOMO_FIELD(wait, Bool, default_flag(true), no_alias,
           R"(Wait for entity removal (default: true))")
DOMO_RECORD_END(RemoveGroupParams)

// ha_get_zone
DOMO_RECORD_BEGIN(GetZoneParams)
DOMO_FIELD(zone_id, OptString, no_default, no_alias,
           R"(Zone entity_id. Omit to list all.)")
DOMO_RECORD_END(GetZoneParams)

// ha_set_zone
DOMO_RECORD_BEGIN(SetZoneParams)
DOMO_FIELD(name, OptString, no_default, no_alias,
           R"(Zone name (required for create, optional for update))")
DOMO_FIELD(latitude, OptF64, default_null, no_alias,
           R"(Latitude (required for create, optional for update))")
DOMO_FIELD(longitude, OptF64, default_null, no_alias,
           R"(Longitude (required for create, optional for update))")
DOMO_FIELD(radius, OptF64, default_null, no_alias,
           R"(Radius in meters (default: 100 for create))")
DOMO_FIELD(zone_id, OptString, no_default, no_alias,
           R"(Zone ID to update. Omit to create.)")
DOMO_FIELD(icon, OptString, no_default, no_alias,
           R"(Icon)")
DOMO_FIELD(passive, OptBool, default_null, no_alias,
           R"(Is passive zone)")
DOMO_RECORD_END(SetZoneParams)

// ha_remove_zone
DOMO_RECORD_BEGIN(RemoveZoneParams)
DOMO_FIELD(zone_id, String, no_default, no_alias,
           R"(Zone ID to delete)")
DOMO_RECORD_END(RemoveZoneParams)

// ha_hacs_search
DOMO_RECORD_BEGIN(HacsSearchParams)
DOMO_FIELD(query, String, no_default, no_alias,
           R"(Search query)")
DOMO_FIELD(category, OptString, no_default, no_alias,
           R"(Category filter: "integration", "lovelace"/"plugin", "theme", "python_script", "appdaemon")")
DOMO_FIELD(installed_only, Bool, default_flag(false), no_alias,
           R"(Only show installed repositories)")
DOMO_FIELD(max_results, Usize, default_number(10), no_alias,
           R"(Max results (default: 10))")
DOMO_FIELD(offset, Usize, default_number(0), no_alias,
           R"(Offset for pagination)")
DOMO_RECORD_END(HacsSearchParams)

// ha_hacs_repository_info
DOMO_RECORD_BEGIN(HacsInfoParams)
DOMO_FIELD(repository_id, String, no_default, no_alias,
           R"(Repository ID (numeric) or "owner/repo" path)")
DOMO_RECORD_END(HacsInfoParams)

// ha_hacs_add_repository
DOMO_RECORD_BEGIN(HacsAddParams)
DOMO_FIELD(repository, String, no_default, no_alias,
           R"(Repository URL (must contain "/"))")
DOMO_FIELD(category, String, no_default, no_alias,
           R"(Category — required. One of: integration, plugin, theme,
appdaemon, python_script, template, netdaemon.)")
DOMO_RECORD_END(HacsAddParams)

// ha_hacs_download
DOMO_RECORD_BEGIN(HacsDownloadParams)
DOMO_FIELD(repository_id, String, no_default, no_alias,
           R"(Repository ID (numeric) or "owner/repo" path)")
DOMO_FIELD(version, OptString, no_default, no_alias,
           R"(Specific version (tag). Omit for latest.)")
DOMO_RECORD_END(HacsDownloadParams)

// ha_get_addon
DOMO_RECORD_BEGIN(GetAddonParams)
DOMO_FIELD(slug, OptString, no_default, no_alias,
           R"(Addon slug. Omit to list all.)")
DOMO_FIELD(source, String, default_text("installed"), no_alias,
           R"(Source: "installed" (default) or "available" (store))")
DOMO_FIELD(include_stats, Bool, default_flag(false), no_alias,
           R"(Include CPU/memory stats for running addons)")
DOMO_FIELD(query, OptString, no_default, no_alias,
           R"(Search query for available addons)")
DOMO_FIELD(repository, OptString, no_default, no_alias,
           R"(Filter available addons by repository slug)")
DOMO_RECORD_END(GetAddonParams)

// ha_call_addon_api
DOMO_RECORD_BEGIN(CallAddonApiParams)
DOMO_FIELD(slug, String, no_default, no_alias,
           R"(Addon slug)")
DOMO_FIELD(path, String, no_default, no_alias,
           R"(API endpoint path)")
DOMO_FIELD(method, String, default_text("GET"), no_alias,
           R"(HTTP method (GET, POST, etc.))")
DOMO_FIELD(body, OptJson, no_default, "data",
           R"(Request body as a JSON object (an object, a string or null).
Accepts both the legacy `data` key and the canonical `body` key.)")
DOMO_FIELD(body_str, OptString, no_default, no_alias,
           R"(Request body as a raw JSON string (passed through verbatim).)")
DOMO_FIELD(timeout, OptU64, default_null, no_alias,
           R"(Request timeout in seconds (default 30))")
DOMO_FIELD(debug, Bool, default_flag(false), no_alias,
           R"(Include debug info (URL, headers))")
DOMO_FIELD(offset, OptUsize, default_null, no_alias,
           R"(Pagination offset for array responses)")
DOMO_FIELD(limit, OptUsize, default_null, no_alias,
           R"(Pagination limit for array responses)")
DOMO_FIELD(port, OptU16, default_null, no_alias,
           R"(Override the addon container port for direct HTTP (bypasses ingress))")
DOMO_RECORD_END(CallAddonApiParams)

// ha_get_updates
DOMO_RECORD_BEGIN(GetUpdatesParams)
DOMO_FIELD(entity_id, OptString, no_default, no_alias,
           R"(Specific update entity_id for detailed info)")
DOMO_FIELD(include_skipped, Bool, default_flag(false), no_alias,
           R"(Include skipped updates)")
DOMO_FIELD(include_release_notes, Bool, default_flag(false), no_alias,
           R"(Include release notes)")
DOMO_RECORD_END(GetUpdatesParams)

// ha_backup_create
DOMO_RECORD_BEGIN(BackupCreateParams)
DOMO_FIELD(name, OptString, no_default, no_alias,
           R"(Backup name (auto-generated if omitted))")
DOMO_RECORD_END(BackupCreateParams)

// ha_backup_restore
DOMO_RECORD_BEGIN(BackupRestoreParams)
DOMO_FIELD(backup_id, String, no_default, no_alias,
           R"(Backup ID to restore)")
DOMO_FIELD(restore_database, Bool, default_flag(false), no_alias,
           R"(Restore database (default: false))")
DOMO_FIELD(confirm, Bool, default_flag(false), no_alias,
           R"(Must be true to proceed (safety guard))")
DOMO_RECORD_END(BackupRestoreParams)
// clang-format on
