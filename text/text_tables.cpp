// The table of language text tables, the language of the selected database,
// and the text lookups.
#include "text/text_tables.h"

#include <array>
#include <string_view>

#include "core/run_state.h"
#include "dbif/dbif.h"
#include "langstr/langstr.h"

// Gathers the text tables that langstr exports per language code and serves texts from them in the
// language of the selected database. The match of slots to codes is settled at compile time;
// init_text_tables then fills the two arrays below, by kind and slot. A lookup takes its slot from
// the database's language index and reads those arrays. Until they are filled, every entry is null
// or 0 and lookups yield the empty text.
const void* text_tables[kTextKindCount][kLanguageSlots] = {};
uint32_t text_table_sizes[kTextKindCount][kLanguageSlots] = {};

namespace {

// What langstr exports for one kind of one code: an array with its size, or
// the variable that holds the kind's one string.
struct KindExport {
    const LangstrTexts* array;
    const uint32_t* size;
    const char* const* string;
};

struct CodeExports {
    std::string_view code;
    KindExport kinds[kTextKindCount];  // in TextKind order
};

// The form given in LANGSTR_KINDS picks the ARRAY or STRING macro. The TextKind enumerators expand
// from the same list, so kinds[k] matches enumerator k.
#define LANGSTR_EXPORT_ARRAY(kind, code) KindExport{&kind##_##code, &kind##_##code##_size, nullptr},
#define LANGSTR_EXPORT_STRING(kind, code) KindExport{nullptr, nullptr, &kind##_##code},
#define LANGSTR_EXPORT_KIND(kind, form, code) LANGSTR_EXPORT_##form(kind, code)
#define LANGSTR_CODE_EXPORTS(code) CodeExports{#code, {LANGSTR_KINDS(LANGSTR_EXPORT_KIND, code)}},

constexpr CodeExports kCodeExports[] = {LANGSTR_CODES(LANGSTR_CODE_EXPORTS)};

#undef LANGSTR_CODE_EXPORTS
#undef LANGSTR_EXPORT_KIND
#undef LANGSTR_EXPORT_STRING
#undef LANGSTR_EXPORT_ARRAY

constexpr size_t export_index(std::string_view code) {
    for (size_t i = 0; i < std::size(kCodeExports); ++i)
        if (kCodeExports[i].code == code) return i;
    // Evaluated only while kSlotExport is initialised at compile time, so a slot code without
    // exports stops the build.
    throw "language code without langstr tables";
}

constexpr auto kSlotExport = [] {
    std::array<size_t, kFilledSlots> r{};
    for (size_t s = 0; s < kFilledSlots; ++s) r[s] = export_index(langstr::kSlotCodes[s]);
    return r;
}();

constexpr uint16_t kLanguageItem = 10;
constexpr size_t kLanguageRecordSize = 68;

}  // namespace

void init_text_tables() {
    for (size_t k = 0; k < kTextKindCount; ++k) {
        for (size_t s = 0; s < kFilledSlots; ++s) {
            const KindExport& e = kCodeExports[kSlotExport[s]].kinds[k];
            if (e.array != nullptr) {
                text_tables[k][s] = e.array;
                text_table_sizes[k][s] = *e.size;
            } else {
                text_tables[k][s] = *e.string;
                // Size 0 makes table_text return "" for a string kind before it could read the
                // characters as a LangstrTexts.
                text_table_sizes[k][s] = 0;
            }
        }
    }
}

uint8_t read_language_item() {
    uint8_t record[kLanguageRecordSize];
    int found = db_rddtb(kLanguageItem, 0, kNoIndex, record, sizeof record);
    // Only the low 16 bits of the result decide; when they are 0 the uninitialised record is not
    // read.
    return (found & 0xFFFF) != 0 ? record[0] : 0;
}

uint8_t read_language_index() {
    EngineState& e = engine();
    const bool remember = run().remember_language;
    // A negative value means not read yet. The index is remembered unclamped; read_language_slot
    // limits it.
    if (remember && e.language >= 0) return static_cast<uint8_t>(e.language);
    const uint8_t index = read_language_item();
    if (remember) e.language = index;
    return index;
}

uint8_t read_language_slot() {
    uint8_t index = read_language_index();
    // An index past the filled slots would select an empty slot or none at
    // all; such a database prints in the language of slot 0.
    return index < kFilledSlots ? index : 0;
}

const char* table_text(TextKind kind, uint8_t slot, uint16_t n) {
    if (kind >= kTextKindCount || slot >= kLanguageSlots) return "";
    const auto* texts = static_cast<const LangstrTexts*>(text_tables[kind][slot]);
    if (texts == nullptr || n >= text_table_sizes[kind][slot]) return "";
    return (*texts)[n];
}

// Writes at most limit bytes and returns the count without the end byte. With limit 3, "ab" gives
// a, b, 0 and returns 2, while "abcd" gives a, b, c with no end byte and returns 3, so callers
// must use the count.
uint8_t copy_text(const uint8_t* src, uint8_t* dst, uint8_t limit) {
    uint8_t count = 0;
    while (*src != 0 && *src != 0xFF && count < limit) {
        *dst++ = *src++;
        ++count;
    }
    // The byte that stopped the copy (0 or 0xFF) ends the copy when room remains.
    if (count < limit) *dst = *src;
    return count;
}

const char* texte_text(uint16_t n) { return table_text(kind_texte, language_slot(), n); }

TextRef texte_ref(uint16_t n) {
    const uint8_t slot = language_slot();
    const auto* texts = static_cast<const LangstrTexts*>(text_tables[kind_texte][slot]);
    if (texts == nullptr || n >= text_table_sizes[kind_texte][slot]) return {reinterpret_cast<const uint8_t*>(""), 0};
    const auto* t = reinterpret_cast<const uint8_t*>((*texts)[n]);
    // The size test comes first so that the subtraction cannot pass below zero. In a block of 100
    // bytes, offset 52 still has 48 bytes ahead, offset 53 does not.
    const bool ahead = texts->block_size >= kTextReadAhead && texts->offsets[n] <= texts->block_size - kTextReadAhead;
    // Spans stored with the table spare the byte count below.
    if (texts->spans != nullptr) return {t, texts->spans[n], ahead};
    uint8_t k = 0;
    while (k < 255 && t[k] != 0 && t[k] != 0xFF) ++k;
    return {t, k, ahead};
}

uint8_t copy_texte(uint16_t n, uint8_t* dst, uint8_t limit) {
    return copy_text(reinterpret_cast<const uint8_t*>(texte_text(n)), dst, limit);
}

// Reads the pointer directly, since table_text finds nothing for a string kind.
const char* get_delta_title() {
    const void* title = text_tables[kind_co_titel_delta][language_slot()];
    return title != nullptr ? static_cast<const char*>(title) : "";
}
