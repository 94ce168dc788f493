// UTF-8 helpers of the tools: ISO-8859-1 bytes into it, the C1 controls of
// JSON escaped, code points out of it (the check of well-formed text is
// langstr::valid_utf8).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cdbio {

// ISO-8859-1 bytes as UTF-8 (names in JSON, reports for UTF-8 terminals).
std::string latin1_to_utf8(const std::string& bytes);

// JSON text (well-formed UTF-8) with the C1 controls U+0080..U+009F of its
// strings as \u0080..\u009f escapes, as JSON writes the C0 controls, so
// that no terminal acts on them (CSI among them).
std::string escape_c1(const std::string& json);

// UTF-8 already checked to be well-formed into code points.
std::vector<uint32_t> code_points(const std::string& s);

}  // namespace cdbio
