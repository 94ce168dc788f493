// Fixture texts: replaces the texte tables of the language slots with a few
// texts chosen by a test, so that widths, cuts and outline references can be
// checked against known words. The real tables come back at destruction.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "text/text_tables.h"

namespace testsupport {

class FixtureTexts {
public:
    FixtureTexts();
    ~FixtureTexts();
    FixtureTexts(const FixtureTexts&) = delete;
    FixtureTexts& operator=(const FixtureTexts&) = delete;

    // Text n (raw bytes) in every language slot.
    FixtureTexts& set(uint16_t n, const std::string& bytes);
    // Text n in one slot only.
    FixtureTexts& set_in_slot(uint8_t slot, uint16_t n, const std::string& bytes);

private:
    void install(uint8_t slot);
    std::array<std::map<uint16_t, std::string>, kLanguageSlots> texts_;
    // Per slot the texts as langstr holds them: one block, an offset each.
    std::array<std::string, kLanguageSlots> blocks_;
    std::array<std::vector<uint32_t>, kLanguageSlots> offsets_;
    std::array<LangstrTexts, kLanguageSlots> tables_;
};

}  // namespace testsupport
