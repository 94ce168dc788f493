/*
 * Swaps the global texte tables for ones built from a test's own texts. Each set stores the text
 * in a slot's map and rebuilds that slot's block, offsets and size. The globals point into this
 * object, so a second live one would take the slots over.
 */
#include "text_fixture.h"

namespace testsupport {

FixtureTexts::FixtureTexts() {
    for (size_t s = 0; s < kLanguageSlots; ++s) install(static_cast<uint8_t>(s));
}

FixtureTexts::~FixtureTexts() {
    // Every slot is cleared before the refill, so none can keep a pointer into this object's
    // storage.
    for (size_t s = 0; s < kLanguageSlots; ++s) {
        text_tables[kind_texte][s] = nullptr;
        text_table_sizes[kind_texte][s] = 0;
    }
    init_text_tables();
}

FixtureTexts& FixtureTexts::set(uint16_t n, const std::string& bytes) {
    for (size_t s = 0; s < kLanguageSlots; ++s) set_in_slot(static_cast<uint8_t>(s), n, bytes);
    return *this;
}

FixtureTexts& FixtureTexts::set_in_slot(uint8_t slot, uint16_t n, const std::string& bytes) {
    texts_.at(slot)[n] = bytes;
    install(slot);
    return *this;
}

void FixtureTexts::install(uint8_t slot) {
    auto& texts = texts_[slot];
    std::string& block = blocks_[slot];
    std::vector<uint32_t>& offsets = offsets_[slot];
    size_t size = texts.empty() ? 1 : texts.rbegin()->first + 1u;
    // Offset 0 is an empty text shared by all numbers without an entry: with only text 5 set,
    // offsets has six elements and 0 to 4 read as empty.
    block.assign(1, '\0');
    offsets.assign(size, 0);
    for (const auto& [n, t] : texts) {
        offsets[n] = static_cast<uint32_t>(block.size());
        block.append(t.c_str());  // up to its first NUL, as a C string reads
        block.push_back('\0');
    }
    tables_[slot] = LangstrTexts{block.data(), offsets.data(), static_cast<uint32_t>(block.size())};
    text_tables[kind_texte][slot] = &tables_[slot];
    text_table_sizes[kind_texte][slot] = static_cast<uint32_t>(size);
}

}  // namespace testsupport
