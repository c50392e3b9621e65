#pragma once
// Cell values of a spreadsheet: how a range goes into a request path, and the text table that
// `sheets_read_values` shows the assistant.
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace suitebridge::sheets {

// The range percent-encoded for the values path: ASCII letters and digits stay, every other byte
// (space, "!", ":", "'", "-", ".", "_", "~", "%" and each byte of a non-ASCII character) becomes %XX
// in upper-case hex. "Sheet1!A1:B2" gives "Sheet1%21A1%3AB2".
[[nodiscard]] std::string encode_range(std::string_view range);

// "Range: <range>\n" and, when `values` holds at least one cell, a table of its rows: a line per row
// ("| a   | b   |"), a separator line ("|-----|-----|") after the first, columns as wide in bytes as
// their widest cell but at least 3, cells filled with spaces to that width counted in characters, so
// that a column holding non-ASCII text is wider than the text. Without cells: "Range: <range>\n\n(empty)".
// Null cells show empty, texts as they are, any other value as compact JSON.
[[nodiscard]] std::string format_values_table(const nlohmann::json& values, std::string_view range);

}  // namespace suitebridge::sheets
