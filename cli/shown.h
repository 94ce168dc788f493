// Names in the tool's messages and its progress bar: file names and JSON
// keys come from outside and reach a terminal, so they are shown, never
// sent as they are. (The delta report's title has rules of its own.)
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cli {

// A word longer than this (a run of bytes without a blank: in practice a
// path or a key) is cut in the middle.
inline constexpr size_t kMaxShownWord = 240;

// text for a terminal: control characters (C0, DEL and the C1 range) and
// bytes that are not part of well-formed UTF-8 as \xNN, so that nothing
// can move the cursor, change colours or start a new line; words longer
// than kMaxShownWord as their beginning, "...", and their end.
std::string shown(std::string_view text);

// The last at most width characters of shown(name), "..." in front when cut.
std::string shown_tail(std::string_view name, size_t width);

// The columns that text (as shown: well-formed UTF-8 without controls)
// takes on a terminal: two for an East Asian wide or full-width character,
// one for any other.
size_t shown_columns(std::string_view text);

// shown(name) within width columns: its beginning, "...", and its end
// when cut, as a long word of a message is cut.
std::string shown_middle(std::string_view name, size_t width);

// Writes "dbprint: " and shown(message) as one line to standard error.
void say(const std::string& message);

}  // namespace cli
