// The JSON form's export: records in their natural form where it is exact.
#include <nlohmann/json.hpp>
#include <vector>

#include "cdbio/tools/json_form.h"
#include "cdbio/tools/json_records.h"
#include "cdbio/tools/utf8.h"
#include "langstr/utf8.h"

namespace cdbio {

namespace {

using json = nlohmann::json;
using namespace json_records;

// Returns the text with its quotes and escapes, ready to paste into the output. The input must be
// valid UTF-8, since dump() in its default mode throws on anything else.
std::string json_string(const std::string& utf8) { return escape_c1(json(utf8).dump(-1, ' ', false)); }

// Builds one table row as a JSON object on a single line, fields in the order of the calls. The
// first field opens the brace, so done() needs at least one field before it.
class Line {
public:
    template <class V>
    Line& field(const char* name, const V& value) {
        text_ += text_.empty() ? "{" : ", ";
        text_ += '"';
        text_ += name;
        text_ += "\": ";
        // A string is pasted as it stands, so callers pass finished JSON: a json_string() result
        // or a "[1, 2]" list. Numbers go through std::to_string, which prints a uint8_t as a
        // number, not as a character.
        if constexpr (std::is_same_v<V, std::string>) {
            text_ += value;
        } else {
            text_ += std::to_string(value);
        }
        return *this;
    }
    std::string done() const { return text_ + "}"; }

private:
    std::string text_;
};

// A record's line; names are text in set.
std::string record_line(uint16_t item, uint16_t i1, uint16_t i2, const Record& r, langstr::Charset set) {
    Line line;
    line.field("item", item);
    // An absent index is read back as kNone, so leaving it out loses nothing.
    if (i1 != kNone) line.field("index1", i1);
    if (i2 != kNone) line.field("index2", i2);
    const Bytes& d = r.data;
    bool done = false;
    // A case adds fields only once its decoding has succeeded. Otherwise done stays false and the
    // record falls through to words or hex below.
    switch (natural_form(item)) {
        case RecordForm::dial:
            if (auto dial = decode_dial(d)) {
                line.field("dial", json_string(dial->text));
                if (dial->size != default_dial_size(dial->text.size())) line.field("size", dial->size);
                done = true;
            }
            break;
        case RecordForm::name:
            if (auto name = decode_name(d)) {
                auto text = name_utf8(set, name->bytes);
                if (!text) break;
                line.field("name", json_string(*text));
                // The size is compared with the bytes in the database's character set, not with
                // the UTF-8 text. For the 9 bytes of "Reception" the default is 10, so a size of
                // 16 is written out.
                if (name->size != name->bytes.size() + 1) line.field("size", name->size);
                done = true;
            }
            break;
        case RecordForm::date:
            if (auto s = decode_triple(d, 0, '.')) {
                line.field("date", json_string(*s));
                done = true;
            }
            break;
        case RecordForm::time:
            if (auto s = decode_triple(d, 1, ':')) {
                line.field("time", json_string(*s));
                // The three time values start at word 1. Word 0 is written only when it isn't
                // zero, because import fills in 0 when the field is missing.
                if (word_at(d, 0) != 0) line.field("word0", word_at(d, 0));
                done = true;
            }
            break;
        case RecordForm::words: break;
    }
    if (!done) {
        // An odd length can't be split into 16-bit words, so it goes out as hex. An empty record
        // has even length and becomes "words": [].
        if (d.size() % 2) {
            line.field("bytes", json_string(hex_bytes(d)));
        } else {
            std::string words = "[";
            for (size_t i = 0; i < d.size() / 2; ++i) {
                if (i) words += ", ";
                words += std::to_string(word_at(d, i));
            }
            line.field("words", words + "]");
        }
    }
    if (r.count != default_count(d.size())) line.field("count", r.count);
    return line.done();
}

// Writes one named array, a row per line. The comma goes before each row but the first, and an
// empty table closes at once as []. Pass last only for the final table, as it drops the comma
// after the bracket.
template <class Rows>
void write_table(std::string& out, const char* name, const Rows& rows, bool last) {
    out += "  \"";
    out += name;
    out += "\": [";
    bool first = true;
    for (const std::string& row : rows) {
        out += first ? "\n    " : ",\n    ";
        out += row;
        first = false;
    }
    out += first ? "]" : "\n  ]";
    out += last ? "\n" : ",\n";
}

}  // namespace

std::string to_json(const DbBuilder& db) {
    std::string out = "{\n  \"version\": " + std::to_string(kVersion) + ",\n  \"settings\": {";
    bool first = true;
    std::string raw;  // names that JSON cannot hold as they are
    for (const auto& [name, value] : db.settings) {
        // json_string() would throw on such a name, so its bytes go as hex into settings_hex,
        // which is written only when at least one name needs it.
        if (!langstr::valid_utf8(name)) {
            raw += (raw.empty() ? "" : ", ") + json_string(hex_bytes(Bytes(name.begin(), name.end()))) + ": " +
                   std::to_string(value);
            continue;
        }
        out += first ? "" : ", ";
        out += json_string(name) + ": " + std::to_string(value);
        first = false;
    }
    out += "},\n";
    if (!raw.empty()) out += "  \"settings_hex\": {" + raw + "},\n";

    std::vector<std::string> rows;
    // Worked out once from the whole database, as every name record is decoded with the same set.
    const langstr::Charset set = database_set(db);
    // The maps iterate in key order, so equal databases give identical text whatever order they
    // were filled in.
    for (const auto& [key, rec] : db.records) {
        auto [item, i1, i2] = key;
        rows.push_back(record_line(item, i1, i2, rec, set));
    }
    write_table(out, "records", rows, false);

    rows.clear();
    for (const auto& [number, type] : db.devices)
        rows.push_back(Line().field("number", number).field("type", type).done());
    write_table(out, "devices", rows, false);

    rows.clear();
    for (const auto& [k, v] : db.port_maps) {
        auto [slot, port, sub] = k;
        rows.push_back(Line()
                           .field("slot", slot)
                           .field("port", port)
                           .field("sub_port", sub)
                           .field("assigned", v.first)
                           .field("logical", v.second)
                           .done());
    }
    write_table(out, "port_map", rows, false);

    rows.clear();
    for (const auto& [k, v] : db.phy_ports) {
        rows.push_back(Line().field("slot", k.first).field("position", k.second).field("phy_port", v).done());
    }
    write_table(out, "phy_ports", rows, true);
    return out + "}\n";
}

}  // namespace cdbio
