// The readable JSON form of a database file, for people and scripts.
//
//   {
//     "version": 1,
//     "settings": {"country_code": 49},
//     "records": [
//       {"item": 10, "index1": 0, "words": [1]},
//       {"item": 56, "index1": 0, "dial": "200"},
//       {"item": 55, "index1": 0, "name": "Reception", "size": 16},
//       {"item": 11, "date": "17.05.24"},
//       {"item": 15, "time": "08:30:00"}
//     ],
//     "devices": [{"number": 0, "type": 3}],
//     "port_map": [{"slot": 3, "port": 0, "sub_port": 0, "assigned": 1, "logical": 500}],
//     "phy_ports": [{"slot": 3, "position": 0, "phy_port": 24}]
//   }
//
// A record is written in the natural form of its item (a dial string, a
// name, a date, a time) only when that form gives back exactly its bytes and
// count; otherwise as 16-bit words, or as bytes in hex when its length is
// odd. Export followed by import reproduces every database exactly.
#pragma once

#include <cstdint>
#include <string>

#include "cdbio/tools/builder.h"

namespace cdbio {

// The JSON text of the database held by db.
std::string to_json(const DbBuilder& db);

// Reads a JSON text into out (replacing its contents). On failure stores
// "line N: <field>: <reason>" in error ("line N, column M: ..." for a NUL
// byte, the reason alone when memory runs out) and returns false; out is
// then unspecified. Control characters of keys show as \u escapes.
bool from_json(const std::string& text, DbBuilder& out, std::string& error);

// The form in which export writes the records of an item when the record
// allows it exactly.
enum class RecordForm { words, dial, name, date, time };
RecordForm natural_form(uint16_t item);

}  // namespace cdbio
