// The outline tree: the numbered hierarchy of settings in which a text
// number has its outline reference, and the search that finds it.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t kOutlineLabelMax = 4;
inline constexpr size_t kOutlineCursorLevels = 6;
inline constexpr int16_t kNoSubNode = -1;

struct OutlineEntry {
    char label[kOutlineLabelMax + 1];  // as written ("01" keeps its zero), NUL-terminated
    uint16_t text;                     // texte text number
    int16_t sub_node;                  // node index, or kNoSubNode
};

// A node's entries are outline_tree().entries[first .. first + count - 1].
struct OutlineNode {
    uint16_t first;
    uint16_t count;
};

struct OutlineTree {
    const OutlineNode* nodes;  // nodes[0] is the top node
    size_t node_count;
    const OutlineEntry* entries;
    size_t entry_count;
    size_t levels;  // depth of the deepest entry + 1
};

// The outline tree of the texte numbers, built from the language tables.
const OutlineTree& outline_tree();

// A search position: the node and entry index of every level down to depth.
struct OutlineCursor {
    uint8_t depth = 0;
    uint16_t node[kOutlineCursorLevels] = {};
    uint8_t index[kOutlineCursorLevels] = {};
};

// Depth 0, entry 0 of the top node.
void outline_start(OutlineCursor& c);
const OutlineEntry& outline_current(const OutlineCursor& c);
// One step of the depth-first walk (an entry before its sub-entries).
// Returns true when it moved to an entry, false at the end of the tree.
bool outline_next(OutlineCursor& c);
// Writes text 1353, the labels from the top down to the cursor's entry and
// text 1354 to dst, storing a character only while its position is at most
// limit (so at most limit + 1 characters). No terminator. Returns the count.
uint8_t compose_outline_ref(uint8_t* dst, uint8_t limit, const OutlineCursor& c);
