// JSON written by the tool: UTF-8 where names and texts are, with bytes that
// are not UTF-8 replaced, and the C1 controls escaped like the C0 ones, so
// that no name acts on a terminal that shows the file.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace cli {

// doc as JSON text (indent as for nlohmann's dump).
std::string json_text(const nlohmann::ordered_json& doc, int indent = -1);

// One JSON string of text.
inline std::string json_string(std::string_view text) { return json_text(nlohmann::ordered_json(std::string(text))); }

}  // namespace cli
