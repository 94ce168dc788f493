// The table of language text tables and the language of a database.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/run_state.h"
#include "langstr/langstr.h"

// The kinds of language text tables, numbered in the order of langstr's
// list (kind_texte, kind_co_titel_delta, ...).
#define TEXT_KIND_ENUMERATOR(kind, form, arg) kind_##kind,
enum TextKind : uint8_t { LANGSTR_KINDS(TEXT_KIND_ENUMERATOR, _) kTextKindCount };
#undef TEXT_KIND_ENUMERATOR

inline constexpr size_t kLanguageSlots = 40;
inline constexpr size_t kFilledSlots = langstr::kFilledSlots;

// Per kind and slot: the address of the kind's texts (array kinds, a
// LangstrTexts) or of its one string (string kinds); null for slots 34 to 39.
extern const void* text_tables[kTextKindCount][kLanguageSlots];
// Per kind and slot: the number of entries of the array that text_tables
// holds (0 for string kinds and empty slots). Lookups past it find "".
extern uint32_t text_table_sizes[kTextKindCount][kLanguageSlots];

// Fills text_tables and text_table_sizes from the langstr exports.
void init_text_tables();
// Byte 0 of item 10 of the selected database, 0 when absent. A print call
// only reads its databases, so while the run remembers languages
// (core/run_state.h) it is read once per engine.
uint8_t read_language_index();
// Byte 0 of item 10 of the selected database, 0 when absent, read anew.
uint8_t read_language_item();
// The slot whose tables a lookup uses: the language index, or 0 (brd) for
// an index of kFilledSlots or more. Asked for every text, so the index that
// a run remembers is taken inline.
uint8_t read_language_slot();
inline uint8_t language_slot() {
    const EngineState& e = engine();
    if (run().remember_language && e.language >= 0)
        return static_cast<size_t>(e.language) < kFilledSlots ? static_cast<uint8_t>(e.language) : 0;
    return read_language_slot();
}
// Text n of an array kind in a slot; "" for a number past the array, an
// empty slot or a string kind.
const char* table_text(TextKind kind, uint8_t slot, uint16_t n);
uint8_t copy_text(const uint8_t* src, uint8_t* dst, uint8_t limit);
uint8_t copy_texte(uint16_t n, uint8_t* dst, uint8_t limit);
// The texte text n of the selected database's language, NUL-terminated
// (the empty text for a number without entry).
const char* texte_text(uint16_t n);
// The same text and the number of its bytes before its first 0 or 0xFF
// byte, at most 255; whether kTextReadAhead bytes from its start lie within
// its table (so that they may be copied in one copy of fixed size).
inline constexpr size_t kTextReadAhead = 48;
struct TextRef {
    const uint8_t* p;
    uint8_t span;
    bool ahead = false;
};
TextRef texte_ref(uint16_t n);
const char* get_delta_title();
