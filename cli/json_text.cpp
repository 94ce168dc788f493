// JSON text of the tool's outputs.
#include "cli/json_text.h"

namespace cli {

std::string json_text(const nlohmann::ordered_json& doc, int indent) {
    const std::string raw = doc.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
    // In the valid UTF-8 that dump leaves, C2 80..C2 9F are U+0080..U+009F,
    // and they stand only inside strings.
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        const auto b = static_cast<unsigned char>(raw[i]);
        const auto next = i + 1 < raw.size() ? static_cast<unsigned char>(raw[i + 1]) : 0;
        if (b == 0xC2 && next >= 0x80 && next <= 0x9F) {
            static constexpr char kDigits[] = "0123456789abcdef";
            out += "\\u00";
            out += kDigits[next >> 4];
            out += kDigits[next & 15];
            ++i;
            continue;
        }
        out += raw[i];
    }
    return out;
}

}  // namespace cli
