// UTF-8 helpers: a check of well-formed text and ISO-8859-1 bytes into it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cdbio {

// ISO-8859-1 bytes as UTF-8 (names in JSON, reports for UTF-8 terminals).
std::string latin1_to_utf8(const std::string& bytes);

// True when s is well-formed UTF-8 (no overlong forms, surrogates or values
// past U+10FFFF).
bool valid_utf8(const std::string& s);

// JSON text (well-formed UTF-8) with the C1 controls U+0080..U+009F of its
// strings as \u0080..\u009f escapes, as JSON writes the C0 controls, so
// that no terminal acts on them (CSI among them).
std::string escape_c1(const std::string& json);

// UTF-8 already checked to be well-formed into code points.
std::vector<uint32_t> code_points(const std::string& s);

}  // namespace cdbio
