// The index of a batch of reports: index.json (schema "dbprint-index",
// README) and index.html, one self-contained page that sorts and filters
// the same rows in the browser, without a server or the network.
#pragma once

#include <string>
#include <vector>

#include "cli/jobs.h"

namespace cli {

// A database of a row: its name as given and its modification time.
struct IndexFile {
    std::string name;
    std::string modified;  // ISO 8601 in UTC, "" when unknown
};

struct IndexRow {
    IndexFile old_file;   // a printout's database, or a delta's old one
    IndexFile new_file;   // a delta's new database
    std::string status;   // delta: alike, differ, failed; print: printed, failed
    std::string message;  // failed: why
    ReportFacts facts;    // what the job found
    std::string report;   // the report's file name in the folder, "" when none was written
};

// A database's IndexFile.
IndexFile index_file(const std::string& db);

// The index's documents over rows of one kind (delta or print) in form
// ("text", "html", "json").
std::string index_json(bool delta, const std::string& form, const std::vector<IndexRow>& rows);
std::string index_html(bool delta, const std::string& form, const std::vector<IndexRow>& rows);

// The facts of a finished job as a worker hands them to the parent, and back.
std::string saved_facts(int status, const std::string& message, const ReportFacts& facts);
bool restored_facts(const std::string& bytes, std::string& message, ReportFacts& facts);

}  // namespace cli
