// JSON text of the tool's outputs.
#include "cli/json_text.h"

#include "cdbio/tools/utf8.h"

namespace cli {

std::string json_text(const nlohmann::ordered_json& doc, int indent) {
    return cdbio::escape_c1(doc.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace cli
