/*
 * Builds one pointer array per language slot from the texts a test sets and points the kind_texte
 * entries of text_tables at it, until the destructor empties those entries and calls
 * init_text_tables again.
 */
#include "text_fixture.h"

namespace testsupport {

FixtureTexts::FixtureTexts() {
    for (size_t s = 0; s < kLanguageSlots; ++s) install(static_cast<uint8_t>(s));
}

FixtureTexts::~FixtureTexts() {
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
    auto& array = arrays_[slot];
    // The highest number sets the size: a single text 5 gives 6 entries, the unset ones being
    // empty strings.
    size_t size = texts.empty() ? 1 : texts.rbegin()->first + 1u;
    array.assign(size, "");
    for (const auto& [n, t] : texts) array[n] = t.c_str();
    text_tables[kind_texte][slot] = array.data();
    text_table_sizes[kind_texte][slot] = static_cast<uint32_t>(size);
}

}  // namespace testsupport
