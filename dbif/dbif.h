// The operations of the database access library that the print library calls.
// A database image is selected with set_db_ptr; every read addresses it until
// the next selection. Records are little-endian 16-bit words.
#pragma once

#include <cstddef>
#include <cstdint>

// The operations are exported by the database library when it is a shared
// library (libcdbio.so, cdbio.dll).
#if defined(_WIN32)
#if defined(CDBIO_BUILDING)
#define DBIF_API __declspec(dllexport)
#else
#define DBIF_API
#endif
#else
#define DBIF_API __attribute__((visibility("default")))
#endif

// Index value that means "no index".
inline constexpr uint16_t kNoIndex = 0xFFFF;

// The operations have C linkage: their names in the libraries' export
// tables are the same on every platform, and a tool that stands between the
// two libraries (the fuzz targets' --wrap) names them plainly.
extern "C" {

// Selects the open database with this handle. Returns 1 when the handle names
// an open database, 0 otherwise (later reads then find nothing).
DBIF_API int set_db_ptr(uint32_t database);

// The selection in force, as a token, and its return: db_reselect makes the
// database of a token the selected one again without looking its handle up
// (under the registry's lock). For a print run that switches between its
// databases at every row; a token stays valid while its database is open,
// which a run's lock ensures (a close waits for it).
DBIF_API const void* db_selection();
DBIF_API void db_reselect(const void* selection);

// Reads one item of the selected database into buffer (capacity bytes). The
// record's bytes are copied, cut to the capacity, and the rest of the buffer
// is filled with 0xFF. Returns the record's count (1..255), or 0 when there is
// no such record (the buffer is then all 0xFF). Items 83 and 238 are keyed:
// their two indexes are taken from words 0 and 1 of the buffer, not from the
// arguments.
DBIF_API int db_rddtb(uint16_t item, uint16_t index1, uint16_t index2, void* buffer, size_t capacity);

// Returns 1 when path names the file that the open database was loaded
// from (by any name or link), or the -wal, -journal or -shm file beside it;
// 0 otherwise. A report written there would destroy the database's file.
DBIF_API int db_names_own_file(uint32_t database, const char* path);

// One record of the selected database where it lies, without a copy: its
// bytes, their number and its count (1..255); no bytes and count 0 when
// there is no such record. The bytes stay valid while the database is open.
// Keyed items are addressed by their two indexes here. A caller that reads
// past size takes the bytes there as 0xFF, as db_rddtb fills them.
struct DbRecord {
    const uint8_t* bytes;
    uint32_t size;
    uint8_t count;
};
DBIF_API DbRecord db_record(uint16_t item, uint16_t index1, uint16_t index2);

// The country code of the selected database (0 when not set).
DBIF_API int db_rddtb_country_code();

// The type of the device with this number; 0xFF when there is none.
DBIF_API uint8_t db_rddtb_device_typ(uint16_t number);

// Converts a physical port into a logical one. Returns 1 and stores the words
// (assigned, logical) into out on success, 0 when the port is not mapped.
DBIF_API int db_calc_phy_to_log_port(uint8_t slot, uint8_t port, uint8_t sub_port, uint16_t out[2]);

// Stores the physical port number of (slot, position) into out[0], 0xFFFF
// when there is none. Returns 1 when found, 0 otherwise.
DBIF_API int db_calc_slot_relport_phyport(uint8_t slot, uint8_t position, uint16_t out[1]);

// The process-wide lock of print runs (dbif/run_lock.h): takes it, waiting
// while another thread holds it, and gives it back.
DBIF_API void db_lock_runs();
DBIF_API void db_unlock_runs();

}  // extern "C"
