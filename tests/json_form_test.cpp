// The JSON form of databases: exact round trips, the natural forms chosen,
// and refusals that name line and field.
#include "cdbio/tools/json_form.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cdbio/tools/builder.h"
#include "cdbio/tools/json_records.h"
#include "cdbio/tools/utf8.h"
#include "items/catalogue.h"

// The JSON form's dial and name items are the report's: the catalogue's dial
// strings and names, and the items that the report reads as such outside
// that table (56: an entry's call number, 96: a prefix of 4 words, 373: an
// entry record read by the scanning rows; 350: a name printed with digits).
constexpr bool same_items(const uint16_t* first, const uint16_t* last, std::initializer_list<uint16_t> table,
                          std::initializer_list<uint16_t> others) {
    // Counts the entries of the list while each is looked up in the two others. It is constexpr so
    // that the assertions below are decided when the test is compiled.
    size_t n = 0;
    for (const uint16_t* p = first; p != last; ++p, ++n) {
        bool found = false;
        for (uint16_t t : table) found = found || t == *p;
        for (uint16_t t : others) found = found || t == *p;
        // An entry found in neither place ends the comparison at once: the list holds an item that
        // the report does not read this way.
        if (!found) return false;
    }
    // The loop has shown that the list has nothing extra; the equal count shows that it lacks
    // nothing. This holds as long as no id stands twice, within a list or across table and others.
    return n == table.size() + others.size();
}
// If an item is added to one side alone, the build stops here, before a database could be exported
// in a form that differs from what the report prints.
static_assert(same_items(std::begin(cdbio::json_records::kDialItems), std::end(cdbio::json_records::kDialItems),
                         catalogue::kDialStrings, {56, 96, 373}),
              "the JSON form's dial items are the catalogue's dial strings and 56, 96, 373");
static_assert(same_items(std::begin(cdbio::json_records::kNameItems), std::end(cdbio::json_records::kNameItems),
                         catalogue::kNames, {350}),
              "the JSON form's name items are the catalogue's names and 350");

namespace {

using cdbio::DbBuilder;

// Compares two databases part by part. The assertions leave only this function, so a test that
// calls it goes on with its next statement after a mismatch.
void expect_same(const DbBuilder& a, const DbBuilder& b) {
    // Must come before the loop, which tests only the first iterator for its end; with fewer
    // records in b the second one would run past its own.
    ASSERT_EQ(a.records.size(), b.records.size());
    for (auto ia = a.records.begin(), ib = b.records.begin(); ia != a.records.end(); ++ia, ++ib) {
        // Stops at the first different key, since from there on the two iterators would pair
        // unrelated records and report a long run of false differences.
        ASSERT_EQ(ia->first, ib->first);
        EXPECT_EQ(ia->second.count, ib->second.count) << "item " << std::get<0>(ia->first);
        EXPECT_EQ(ia->second.data, ib->second.data) << "item " << std::get<0>(ia->first);
    }
    // The remaining tables are compared whole, without naming the entry that differs.
    EXPECT_EQ(a.settings, b.settings);
    EXPECT_EQ(a.devices, b.devices);
    EXPECT_EQ(a.port_maps, b.port_maps);
    EXPECT_EQ(a.phy_ports, b.phy_ports);
}

// Exports, imports and exports again, and returns the imported database for expect_same. The two
// checks complement each other: equal texts show that the export is stable, equal databases that
// the text lost nothing.
DbBuilder round_trip(const DbBuilder& db) {
    std::string text = cdbio::to_json(db);
    DbBuilder back;
    std::string error;
    // An expectation and not an assertion, because a GoogleTest assertion returns without a value
    // and this function has to return a database. After a failed import the later comparisons fail
    // as well.
    EXPECT_TRUE(cdbio::from_json(text, back, error)) << error;
    EXPECT_EQ(cdbio::to_json(back), text);
    return back;
}

// Random records that are natural, nearly natural (one byte off) or raw,
// for items of every form, with every kind of count.
DbBuilder generated(unsigned seed) {
    // The seed fixes the generator's sequence, so a failing seed can be run again.
    std::mt19937 rng(seed);
    // Yields 0 to n - 1. A test such as r(5) == 0 is therefore true about once in five times.
    auto r = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
    // Items with a dial, name, date and time form stand beside items without one, and 0 and 65535
    // are the ends of the 16-bit range. Content is drawn independently of the item, so a date item
    // may well receive a dial string.
    const uint16_t items[] = {56, 5, 373, 55, 350, 11, 15, 83, 120, 424, 0, 65535};
    DbBuilder db;
    for (int k = 0; k < 400; ++k) {
        uint16_t item = items[r(12)];
        std::vector<uint8_t> data;
        // About one record in five has 0 to 8 bytes and may be odd in length, which whole words
        // cannot express. The others have an even length from 0 to 38.
        size_t len = r(5) == 0 ? r(9) : 2 * r(20);
        switch (r(4)) {
            case 0:  // a dial string with end code and 0xFFFF padding
                for (size_t i = 0; i < len / 2; ++i) {
                    // The end code falls in word len / 4, counted from 1: with 16 bytes, in the
                    // fourth of eight words. The words after it hold further digits, so the export
                    // has to notice content behind the end. Below 4 bytes the quotient is 0 and no
                    // end is written.
                    bool end = i + 1 == len / 2 / 2;
                    data.push_back(end ? static_cast<uint8_t>(r(15) << 4 | 15)
                                       : static_cast<uint8_t>(r(15) << 4 | r(15)));
                    // The high byte is 0, as the dial form requires; the change to the last byte
                    // further down can break this.
                    data.push_back(0);
                }
                break;
            case 1:  // a name, maybe with a stray byte
                for (size_t i = 0; i < len / 2; ++i) {
                    // Ranges from 0x20 to 0xFF and so includes the end mark 0xFF and control
                    // characters such as 0x85, besides ordinary letters.
                    data.push_back(static_cast<uint8_t>(0x20 + r(0xE0)));
                    // One high byte in ten is 0xFF, which makes the word something other than a
                    // plain character.
                    data.push_back(r(10) == 0 ? 0xFF : 0);
                }
                break;
            case 2:  // small numbers, as dates and times hold them
                for (size_t i = 0; i < len / 2; ++i) {
                    // Reaches 119, past the two digits that a date or time field can show, so both
                    // the natural form and the words form come up.
                    data.push_back(static_cast<uint8_t>(r(120)));
                    data.push_back(r(8) == 0 ? 1 : 0);
                }
                break;
            default:
                // Bytes without any pattern. An odd length stays possible here, as this branch
                // does not build words.
                for (size_t i = 0; i < len; ++i) data.push_back(static_cast<uint8_t>(r(256)));
        }
        // The mask is 1 to 255 and never 0, so the last byte surely changes. The test for empty
        // data is needed because back() on an empty vector is undefined.
        if (r(6) == 0 && !data.empty()) data.back() ^= static_cast<uint8_t>(1 + r(255));
        // A third of the records have no first index, and about two ninths have 65534, the highest
        // real index and a neighbour of the value that means none. Keys can repeat among the 400
        // records, so a database may hold fewer.
        auto i1 = static_cast<uint16_t>(r(3) == 0 ? 0xFFFF : r(3) == 0 ? 65534 : r(700));
        auto i2 = static_cast<uint16_t>(r(2) == 0 ? 0xFFFF : r(20));
        // A third of the counts are arbitrary from 1 to 255. The others are the number of words,
        // rounded up and at least 1: 3 bytes give 2, and no bytes give 1, because an import
        // refuses a count of 0.
        db.bytes(item, i1, i2, data,
                 static_cast<uint8_t>(r(3) == 0 ? 1 + r(255) : std::max<size_t>(1, (data.size() + 1) / 2)));
    }
    // Kept to 32 bits, since the import refuses 4294967296 for this setting. The conversion also
    // brings in negative values.
    db.setting("country_code", static_cast<int32_t>(rng()));
    // A number below 2^32 shifted by 31 stays below 2^63, so it fits a signed 64-bit value while
    // using far more than 32 bits.
    db.setting("other", static_cast<int64_t>(rng()) << 31);
    db.setting("négative", -5);
    // The type ends at 254 because the import accepts 0 to 254 and refuses 255.
    for (int k = 0; k < 50; ++k) db.device(static_cast<uint16_t>(rng()), static_cast<uint8_t>(r(255)));
    for (int k = 0; k < 50; ++k) {
        db.port_map(static_cast<uint8_t>(r(256)), static_cast<uint8_t>(r(256)), static_cast<uint8_t>(r(256)),
                    static_cast<uint16_t>(rng()), static_cast<uint16_t>(rng()));
        db.phy_port(static_cast<uint8_t>(r(256)), static_cast<uint8_t>(r(256)), static_cast<uint16_t>(rng()));
    }
    return db;
}

TEST(JsonForm, GeneratedDatabasesRoundTripExactly) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        DbBuilder db = generated(seed);
        // Checked first and as an assertion, so that a fault in building the database is not
        // reported as a fault of the round trip.
        ASSERT_TRUE(db.error().empty()) << db.error();
        // The database is compared with its own copy made through JSON; round_trip also compares
        // the two texts.
        expect_same(db, round_trip(db));
    }
}

// With nothing to write, the export must still be a document that the import accepts and that
// gives an empty database again.
TEST(JsonForm, EmptyDatabaseRoundTrips) { expect_same(DbBuilder(), round_trip(DbBuilder())); }

// The line that export writes for one record.
std::string record_line(uint16_t item, std::vector<uint16_t> words, int count = -1) {
    DbBuilder db;
    // Index 1 is set and index 2 is absent, so the expected lines show index1 alone. A count of -1
    // leaves the count to the builder, and those lines have no count field.
    db.words(item, 1, kNoIndex, words, count);
    std::string text = cdbio::to_json(db);
    size_t at = text.find("{\"item\"");
    // Relies on the export writing a record on one line. There is one record, so no comma follows
    // it and the text up to the line end is the whole object.
    return text.substr(at, text.find('\n', at) - at);
}

TEST(JsonForm, ExportUsesTheNaturalFormOnlyWhereItIsExact) {
    struct Case {
        uint16_t item;
        std::vector<uint16_t> words;
        int count;
        const char* line;
    };
    // A natural form is chosen if reading it back gives the same bytes. The codes 4, 7, 1, 15
    // become 471 in two words; with two words of 0xFFFF behind them, size 4 is written, as the
    // text alone would come back as two words. 4711 without an end word needs size 2, because a
    // plain 4711 stands for three words. A count appears when it differs from the number of words,
    // and word0 when it is not 0.
    const Case cases[] = {
        // Dial strings: two codes per word's low byte, code 15 ends.
        {56, {0x47, 0x11, 0xFF}, -1, R"({"item": 56, "index1": 1, "dial": "4711"})"},
        {56, {0x47, 0x1F}, -1, R"({"item": 56, "index1": 1, "dial": "471"})"},
        {56, {0x47, 0x1F, 0xFFFF, 0xFFFF}, -1, R"({"item": 56, "index1": 1, "dial": "471", "size": 4})"},
        {56, {0xAB, 0xCD, 0xEF}, -1, R"({"item": 56, "index1": 1, "dial": "A*#DE"})"},
        {56, {0x47, 0x11}, -1, R"({"item": 56, "index1": 1, "dial": "4711", "size": 2})"},  // fills the record
        {56, {0x47, 0x1F}, 7, R"({"item": 56, "index1": 1, "dial": "471", "count": 7})"},
        {56, {0x0147, 0x1F}, -1, R"({"item": 56, "index1": 1, "words": [327, 31]})"},  // high byte used
        {56, {0x4F, 0x00}, -1, R"({"item": 56, "index1": 1, "words": [79, 0]})"},      // bytes after the end
        // Names: one character per word.
        {55, {'A', 'n', 'n', 0xE9, 0xFFFF}, -1, R"({"item": 55, "index1": 1, "name": "Anné"})"},
        {55, {'A', 0xFFFF, 0xFFFF}, -1, R"({"item": 55, "index1": 1, "name": "A", "size": 3})"},
        {55, {'A', 0xFFFF, 'B'}, -1, R"({"item": 55, "index1": 1, "words": [65, 65535, 66]})"},
        {55, {'A', 0x07, 0xFFFF}, -1, R"({"item": 55, "index1": 1, "words": [65, 7, 65535]})"},
        // Date and time.
        {11, {17, 5, 24}, -1, R"({"item": 11, "index1": 1, "date": "17.05.24"})"},
        {11, {17, 5, 124}, -1, R"({"item": 11, "index1": 1, "words": [17, 5, 124]})"},
        {15, {0, 8, 30, 5}, -1, R"({"item": 15, "index1": 1, "time": "08:30:05"})"},
        {15, {3, 23, 59, 59}, -1, R"({"item": 15, "index1": 1, "time": "23:59:59", "word0": 3})"},
        {15, {0, 8, 30}, -1, R"({"item": 15, "index1": 1, "words": [0, 8, 30]})"},
        // Items without a natural form.
        {120, {0x47, 0xFF}, -1, R"({"item": 120, "index1": 1, "words": [71, 255]})"},
        {120, {}, -1, R"({"item": 120, "index1": 1, "words": []})"},
    };
    for (const Case& c : cases) EXPECT_EQ(record_line(c.item, c.words, c.count), c.line);

    DbBuilder db;
    // Three bytes are not whole words, so neither the dial form nor the words form can hold them,
    // although 56 is a dial item and 0x47, 0x1F alone would read as 471.
    db.bytes(56, 0, kNoIndex, {0x47, 0x1F, 0x00}, 2);
    EXPECT_NE(cdbio::to_json(db).find(R"("bytes": "471f00")"), std::string::npos);
}

TEST(JsonForm, ImportsTheNaturalForms) {
    DbBuilder db;
    std::string error;
    // An assertion, because the lookups below need the records to exist.
    ASSERT_TRUE(cdbio::from_json(R"({"records": [
        {"item": 56, "index1": 3, "dial": "*12#", "size": 4},
        {"item": 55, "name": "Zoë", "size": 5},
        {"item": 11, "date": "01.12.99"},
        {"item": 15, "time": "07:05:00", "word0": 2, "count": 9},
        {"item": 83, "index1": 5, "index2": 65533, "bytes": "0500 fdff"}]})",
                                 db, error))
        << error;
    auto words = [&](uint16_t item, uint16_t i1, uint16_t i2) {
        // The lookup throws if the key is absent, which fails the test instead of comparing with
        // an empty record.
        const auto& d = db.records.at({item, i1, i2}).data;
        std::vector<uint16_t> w;
        // Joins two bytes, low one first, into a word: 0xEB, 0x00 gives 0x00EB. An odd last byte
        // would be left out.
        for (size_t i = 0; i + 1 < d.size(); i += 2) w.push_back(static_cast<uint16_t>(d[i] | d[i + 1] << 8));
        return w;
    };
    // The codes for * 1 2 # are 11, 1, 2, 12, which pack into 0xB1 and 0x2C. A separate end word
    // 0xFF follows because the digits fill both bytes, and 0xFFFF pads the record to size 4.
    EXPECT_EQ(words(56, 3, kNoIndex), (std::vector<uint16_t>{0xB1, 0x2C, 0xFF, 0xFFFF}));
    // No count was given, so it is the number of words after padding, 4, and not the two words
    // that hold digits.
    EXPECT_EQ(db.records.at({56, 3, kNoIndex}).count, 4);
    // Without a language record the name is stored in Latin-1, where ë is 0xEB. Three characters
    // leave two of the five words, and both become 0xFFFF.
    EXPECT_EQ(words(55, kNoIndex, kNoIndex), (std::vector<uint16_t>{'Z', 'o', 0xEB, 0xFFFF, 0xFFFF}));
    EXPECT_EQ(words(11, kNoIndex, kNoIndex), (std::vector<uint16_t>{1, 12, 99}));
    // The given word0 stands in front of hours, minutes and seconds; without the field it would be
    // 0.
    EXPECT_EQ(words(15, kNoIndex, kNoIndex), (std::vector<uint16_t>{2, 7, 5, 0}));
    // A given count is kept even where it differs from the four words stored.
    EXPECT_EQ(db.records.at({15, kNoIndex, kNoIndex}).count, 9);
    // The blank between the digits is skipped, and the bytes are stored in written order, without
    // any swap into words.
    EXPECT_EQ(db.records.at({83, 5, 65533}).data, (std::vector<uint8_t>{0x05, 0x00, 0xFD, 0xFF}));
}

TEST(JsonForm, RefusesFaultsWithLineAndField) {
    struct Case {
        const char* json;
        const char* message;
    };
    const Case cases[] = {
        {"{\n  \"records\": [\n    {\"item\": 5,, }\n  ]\n}", "line 3: records[0]: syntax error"},
        {"{\n\"records\": [\n{\"item\": 5, \"words\": [1]},\n{\"item\": 5, \"index1\": 70000, \"words\": [1]}]}",
         "line 4: records[1].index1: value 70000 out of range (0..65535)"},
        {"{\"records\": [{\"item\": 5,\n \"words\": [1, 65536]}]}",
         "line 2: records[0].words[1]: value 65536 out of range"},
        {"{\"records\": [{\"item\": 5,\n \"words\": [1, -1]}]}", "line 2: records[0].words[1]: value -1 out of range"},
        {"{\"records\": [{\"item\": 5, \"words\": [1, \"2\"]}]}",
         "records[0].words[1]: expected an integer, found a string"},
        {"{\"records\": [{\"item\": 5, \"words\": [1],\n \"count\": 0}]}",
         "line 2: records[0].count: value 0 out of range (1..255)"},
        {"{\"records\": [{\"item\": 5, \"words\": [1], \"count\": 1.5}]}",
         "records[0].count: expected an integer, found a real number"},
        {"{\"records\": [\n{\"index1\": 1, \"words\": [1]}]}", "line 2: records[0]: missing field \"item\""},
        {"{\"records\": [{\"item\": 5, \"words\": [1],\n \"indx1\": 2}]}",
         "line 2: records[0].indx1: unknown field \"indx1\""},
        {"{\"records\": [{\"item\": 5, \"words\": [1], \"dial\": \"1\"}]}", "records[0].dial: a record takes one of"},
        {"{\"records\": [{\"item\": 5}]}", "records[0]: missing the value"},
        {"{\"records\": [{\"item\": 5, \"dial\": \"12x\"}]}", "records[0].dial: 'x' is not a dial character"},
        {"{\"records\": [{\"item\": 5, \"dial\": \"1234\", \"size\": 1}]}", "records[0].size: size 1 is too small"},
        {"{\"records\": [{\"item\": 5, \"name\": \"\\u20ac\"}]}", "records[0].name: character U+20AC cannot be stored"},
        {"{\"records\": [{\"item\": 5, \"date\": \"1.2.2024\"}]}", "records[0].date: expected a date \"dd.mm.yy\""},
        {"{\"records\": [{\"item\": 5, \"bytes\": \"0g\"}]}", "records[0].bytes: 'g' is not a hexadecimal digit"},
        {"{\"records\": [{\"item\": 5, \"words\": [1]},\n{\"item\": 5, \"words\": [2]}]}",
         "line 2: records[1]: a second record for item 5, index1 none, index2 none (the first is records[0])"},
        {"{\"devices\": [{\"number\": 1, \"type\": 255}]}", "devices[0].type: value 255 out of range (0..254)"},
        {"{\"devices\": [{\"number\": 1, \"type\": 2}, {\"number\": 1, \"type\": 3}]}",
         "devices[1]: the same key as devices[0]"},
        {"{\"port_map\": [{\"slot\": 1, \"port\": 0, \"sub_port\": 0, \"assigned\": 1}]}",
         "port_map[0]: missing field \"logical\""},
        {"{\"phy_ports\": [{\"slot\": 256, \"position\": 0, \"phy_port\": 1}]}",
         "phy_ports[0].slot: value 256 out of range"},
        {"{\"settings\": {\"country_code\": 4294967296}}", "settings.country_code: value 4294967296 out of range"},
        {"{\"version\": 2}", "version: value 2 out of range (1..1)"},
        {"{\"recods\": []}", "recods: unknown field"},
        {"[1, 2]", "line 1: expected an object, found an array"},
        // A key given twice would lose the first value.
        {"{\"records\": [],\n\"records\": []}", "line 2: the key \"records\" appears twice"},
        {"{\"records\": [{\"item\": 5,\n \"item\": 6, \"words\": [1]}]}",
         "line 2: records[0]: the key \"item\" appears twice"},
        {"{\"settings\": {\"a\": 1, \"a\": 1}}", "settings: the key \"a\" appears twice"},
        // Numbers out of every range.
        {"{\"records\": [{\"item\": 5,\n \"words\": [1e999]}]}",
         "line 2: records[0].words[0]: value 1e999 out of range"},
        {"{\"settings\": {\"country_code\": -1e400}}", "settings.country_code: value -1e400 out of range"},
        {"{\"records\": [{\"item\": 99999999999999999999999, \"words\": []}]}",
         "records[0].item: value 99999999999999999999999 out of range"},
        // Setting names in hex.
        {"{\"settings_hex\": {\"abc\": 1}}", "settings_hex.abc: an odd number of hexadecimal digits"},
        {"{\"settings_hex\": {\"zz\": 1}}", "settings_hex.zz: 'z' is not a hexadecimal digit"},
        {"{\"settings_hex\": {\"ff fe\": 1}}", "settings_hex.ff fe: byte 0x20 is not a hexadecimal digit"},
        {"{\"settings_hex\": {\"fffe\": 1, \"FFFE\": 2}}", "settings_hex.fffe: the same name as settings_hex.FFFE"},
        // A control character of a key stays an escape: one line.
        {"{\"settings_hex\": {\"a\\nb\": 1}}", "settings_hex.a\\u000ab: byte 0x0a is not a hexadecimal digit"},
        {"{\"records\": [{\"item\": 5, \"words\": [1], \"\\u001b[2J\": 1}]}", "unknown field \"\\u001b[2J\""},
        {"{\"settings\": {\"ab\": 1}, \"settings_hex\": {\"6162\": 2}}",
         "settings_hex.6162: the same name as settings.ab"},
        {"", "line 1: syntax error"},
    };
    for (const Case& c : cases) {
        DbBuilder db;
        std::string error;
        EXPECT_FALSE(cdbio::from_json(c.json, db, error)) << c.json;
        EXPECT_NE(error.find(c.message), std::string::npos) << "got: " << error << "\nwanted: " << c.message;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    // A NUL byte would end the document for the parser: refused where it is.
    DbBuilder db;
    std::string error;
    const std::string nul = std::string("{\"records\": [],\n  \"caf\xc3\xa9\": 1") + '\0' + "}";
    EXPECT_FALSE(cdbio::from_json(nul, db, error));
    EXPECT_EQ(error, "line 2, column 12: a NUL byte, which JSON text cannot hold");
    EXPECT_FALSE(cdbio::from_json(std::string("{}\0\0garbage", 11), db, error));
    EXPECT_EQ(error, "line 1, column 3: a NUL byte, which JSON text cannot hold");
}

// A database whose language has the given slot, with a name (item 55) of
// these bytes, one per word and an end word.
DbBuilder named_db(uint8_t slot, const std::string& name) {
    DbBuilder db;
    // The slot is the low byte of the single word in item 10, index 0, the record from which the
    // export learns the character set.
    db.records[{10, 0, 0xFFFF}] = cdbio::Record{1, {slot, 0}};
    std::vector<uint8_t> data;
    // Reads the characters as unsigned, so that 0xFC stays 252. Each byte becomes one word with a
    // high byte of 0, also where two bytes together form one character.
    for (unsigned char c : name) data.insert(data.end(), {c, 0});
    data.insert(data.end(), {0xFF, 0xFF});
    // The count is the number of words including the end word, so the export has no reason to add
    // a count or size field.
    db.records[{55, 0, 0xFFFF}] = cdbio::Record{static_cast<uint8_t>(data.size() / 2), data};
    return db;
}

// Names are exported from the character set of the database's language
// and imported back into it, exactly; bytes that are not characters of the
// set keep the words form.
TEST(JsonForm, NamesInTheCharacterSetOfTheLanguage) {
    struct Case {
        const char* what;
        uint8_t slot;
        std::string bytes;
        const char* json;  // the name's field, or nullptr for the words form
    };
    // The same byte means different characters by slot: 0xE1 is á for Czech, с for Russian and α
    // for Greek. A Chinese character takes two bytes and so two words, and a lead byte at the end
    // of the name makes the whole name fall back to words. The Polish bytes are split into two
    // literals because the letter d after \xF3 would be read as another hexadecimal digit.
    const Case cases[] = {
        {"German", 0, "M\xFCller", R"("name": "Müller")"},
        {"Polish", 15,
         "\xA3\xF3"
         "d\xBC",
         R"("name": "Łódź")"},
        {"Czech", 9, "\xA9t\xECp\xE1n", R"("name": "Štěpán")"},
        {"Russian", 17, "\xBC\xDE\xE1\xDA\xD2\xD0", R"("name": "Москва")"},
        {"Greek", 18, "\xC1\xE8\xDE\xED\xE1", R"("name": "Αθήνα")"},
        {"Turkish", 13, "\xDDzmir \xFE", R"("name": "İzmir ş")"},
        {"Lithuanian", 22, "Vilni\xF8", R"("name": "Vilnių")"},
        {"Romanian", 29, "Ia\xBAi", R"("name": "Iași")"},
        {"Chinese", 21, "\xB1\xB1\xBE\xA9", R"("name": "北京")"},
        {"Chinese lead byte without its trail", 21, "\xB1\xB1\xBE", nullptr},
        {"Greek undefined byte", 18, "\xC1\xAE", nullptr},
        {"Latin-1 C1 control", 0, "a\x85", nullptr},
    };
    for (const Case& c : cases) {
        const DbBuilder db = named_db(c.slot, c.bytes);
        const std::string text = cdbio::to_json(db);
        if (c.json != nullptr) {
            EXPECT_NE(text.find(c.json), std::string::npos) << c.what << "\n" << text;
        } else {
            // The field must be absent altogether: a name with a replaced or dropped character
            // would not import to the same bytes.
            EXPECT_EQ(text.find("\"name\""), std::string::npos) << c.what << "\n" << text;
        }
        // Runs for both outcomes, as the words form too must bring back the exact bytes.
        expect_same(db, round_trip(db));
    }
}

// A character that the set of the database's language lacks is refused
// with the line and the field; the language is known wherever its record
// stands.
TEST(JsonForm, RefusesANameCharacterTheSetLacks) {
    struct Case {
        const char* what;
        std::string json, error;
    };
    // In the first case the language record follows the name, so a name cannot be converted for
    // good before the records have been searched for the language. Without such a record the set
    // is ISO-8859-1. The letter dzhe does exist in ISO-8859-5, but its byte 0xFF is the end mark
    // of a name, so it would cut the name short.
    const Case cases[] = {
        {"Cyrillic in Polish",
         "{\"records\": [\n{\"item\": 55, \"name\": \"\xD0\x9C\"},\n{\"item\": 10, \"index1\": 0, \"words\": [15]}]}",
         "line 2: records[0].name: character U+041C cannot be stored in a name in ISO-8859-2"},
        {"Polish in Latin-1", "{\"records\": [\n{\"item\": 55, \"name\": \"\xC5\x81\"}]}",
         "line 2: records[0].name: character U+0141 cannot be stored in a name in ISO-8859-1"},
        {"dzhe is 0xFF in ISO-8859-5",
         "{\"records\": [{\"item\": 10, \"index1\": 0, \"words\": [17]},\n{\"item\": 55, \"name\": \"\xD1\x9F\"}]}",
         "line 2: records[1].name: character U+045F cannot be stored in a name in ISO-8859-5"},
        {"control character", "{\"records\": [{\"item\": 55, \"name\": \"a\\u0085\"}]}",
         "records[0].name: character U+0085 cannot be stored"},
    };
    for (const Case& c : cases) {
        DbBuilder out;
        std::string error;
        EXPECT_FALSE(cdbio::from_json(c.json, out, error)) << c.what;
        // The set's name is part of the message where the case lists it, since the same character
        // may be allowed under another language.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
}

// A setting name that JSON cannot hold (not UTF-8) is written as the hex
// digits of its bytes, and read back to the same bytes.
TEST(JsonForm, SettingNamesThatAreNotUtf8RoundTrip) {
    // Setting names are plain bytes here, while a JSON string must be valid Unicode text. The five
    // names lie on both sides of that limit.
    DbBuilder db;
    db.setting("plain", 1);
    db.setting("\xff\xfe", 7);
    db.setting("caf\xe9", -2);              // Latin-1
    db.setting("\xed\xa0\x80", 3);          // a surrogate's form
    db.setting(std::string("a\0b", 3), 4);  // UTF-8, with a NUL
    std::string text = cdbio::to_json(db);
    // The hexadecimal names come in byte order, 63, ed, ff, and not in the order of the calls
    // above. The bytes ed a0 80 would encode U+D800, which UTF-8 does not allow, so that name
    // belongs here too.
    EXPECT_NE(text.find(R"("settings_hex": {"636166e9": -2, "eda080": 3, "fffe": 7})"), std::string::npos) << text;
    // A NUL is valid in UTF-8 and is written as an escape, so this name stays among the ordinary
    // settings.
    EXPECT_NE(text.find(R"("a\u0000b": 4, "plain": 1)"), std::string::npos) << text;
    expect_same(db, round_trip(db));
    // Databases whose names are all UTF-8 have no such field.
    EXPECT_EQ(cdbio::to_json(DbBuilder()).find("settings_hex"), std::string::npos);
}

// Nesting deeper than the form's is refused where it passes the bound, with
// line and column, before it costs memory; within the bound a fault is
// found with its line, and a long path is shortened.
TEST(JsonForm, DeepNestingIsRefusedWhereItPassesTheBound) {
    const std::string deep = std::string(80000, '[') + std::string(80000, ']');
    struct Case {
        std::string json;
        const char* message;
    };
    const Case cases[] = {
        {"{\"devices\": " + deep + ",\n\"settings\": 5}", "line 1, column 76: nested deeper than 64"},
        {"{\"records\": [1,\n" + std::string(20000000, '['), "line 2, column 63: nested deeper than 64"},
        {"{\"settings\":\n {\"a\": " + std::string(70, '['), "line 2, column 70: nested deeper than 64"},
        {"{\"devices\": " + std::string(62, '[') + std::string(62, ']') + ",\n\"settings\": 5}",
         "line 2: settings: expected an object, found an integer"},
        {"{\"records\": [1,\n" + std::string(62, '['), "line 2: records[1][0][0][0]"},
    };
    for (const Case& c : cases) {
        DbBuilder db;
        std::string error;
        EXPECT_FALSE(cdbio::from_json(c.json, db, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error.substr(0, 300);
        EXPECT_LT(error.size(), 300u) << "the path is shortened";
    }
}

// Keys of any length appear in messages cut in the middle, as names are:
// a message stays one short line.
TEST(JsonForm, HugeKeysAreCutInMessages) {
    const std::string key = "start " + std::string(2u << 20, 'k') + " a b c end";
    const std::string hex(2u << 20, 'a');
    struct Case {
        std::string json;
        const char* message;
    };
    const Case cases[] = {
        {"{\"" + key + "\": 1}", "unknown field \"start kkk"},
        {"{\"records\": [{\"item\": 5, \"words\": [1], \"" + key + "\": 1}]}", "unknown field \"start kkk"},
        {"{\"devices\": [{\"number\": 1, \"type\": 1, \"" + key + "\": 1}]}", "unknown field \"start kkk"},
        {"{\"settings\": {\"" + key + "\": 1, \"" + key + "\": 2}}", "the key \"start kkk"},
        {"{\"settings\": {\"" + hex + "\": 1}, \"settings_hex\": {\"" +
             cdbio::json_records::hex_bytes({hex.begin(), hex.end()}) + "\": 2}}",
         "the same name as settings.aaa"},
    };
    for (const Case& c : cases) {
        DbBuilder db;
        std::string error;
        EXPECT_FALSE(cdbio::from_json(c.json, db, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error.substr(0, 300);
        EXPECT_NE(error.find("..."), std::string::npos) << error.substr(0, 300);
        EXPECT_LT(error.size(), 700u) << error.substr(0, 300);
    }
}

// A few bytes of JSON may ask for a record of 64 KiB ("size"): records past
// the largest database (1 GiB) are refused as they are read, before their
// words are made (names, here, are made only once every record is read).
TEST(JsonForm, RecordsPastTheLargestDatabaseAreRefused) {
    std::string json = "{\"records\": [";
    for (int i = 0; i < 16400; ++i) {
        json += (i ? ",\n" : "") + std::string(R"({"item": 55, "index1": )") + std::to_string(i) +
                R"(, "name": "A", "size": 32767})";
    }
    json += "]}";
    DbBuilder db;
    std::string error;
    EXPECT_FALSE(cdbio::from_json(json, db, error));
    EXPECT_NE(error.find("line 16385: records[16384]: the records so far make a database larger than 1 GiB"),
              std::string::npos)
        << error;
}

// C1 controls (U+0080..U+009F, CSI among them) leave the JSON form as \u
// escapes, as the C0 controls do; they read back the same.
TEST(JsonForm, C1ControlsAreEscaped) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"\"a\xC2\x85z\"", "\"a\\u0085z\""},
        {"\"\xC2\x9B"
         "31m\xC2\x80\xC2\x9F\"",
         "\"\\u009b31m\\u0080\\u009f\""},
        {"\"\xC2\xA0\xC3\x85\xC2\x7F\"", "\"\xC2\xA0\xC3\x85\xC2\x7F\""},  // no-break space, Å: kept
        {"\"\xE2\x80\x9B\"", "\"\xE2\x80\x9B\""},                          // U+201B: kept
    };
    for (const Case& c : cases) EXPECT_EQ(cdbio::escape_c1(c.in), c.out);

    DbBuilder db;
    db.setting("a\xC2\x85z", 1);
    db.setting(
        "\xC2\x9B"
        "31m",
        2);
    const std::string text = cdbio::to_json(db);
    EXPECT_NE(text.find(R"("a\u0085z": 1, "\u009b31m": 2)"), std::string::npos) << text;
    EXPECT_EQ(text.find("\xC2\x85"), std::string::npos);
    EXPECT_EQ(text.find("\xC2\x9B"), std::string::npos);
    expect_same(db, round_trip(db));
}

}  // namespace
