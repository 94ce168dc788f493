// The index of a batch: its rows as JSON, and a page that shows them.
#include "cli/batch_index.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "cli/html.h"
#include "cli/json_text.h"
#include "cli/platform.h"

namespace cli {

namespace {

using nlohmann::ordered_json;

// Turns one database file into the object that the page's script reads as e.old, e.new or
// e.database. The name passes through html::file_name_utf8 before it becomes a JSON string.
ordered_json file_json(const IndexFile& f) {
    ordered_json j;
    j["file"] = html::file_name_utf8(f.name);
    // A default ordered_json is null, so a file whose time index_file could not get carries null
    // here. The script turns it into an empty cell and an empty sort value.
    j["modified"] = f.modified.empty() ? ordered_json() : ordered_json(f.modified);
    return j;
}

// Builds the document behind both index_json and index_html, one entry per row in the order given.
// kScript reads these keys by name, so a key renamed here must be renamed there too. ordered_json
// keeps the keys in the order of assignment.
ordered_json index_doc(bool delta, const std::string& form, const std::vector<IndexRow>& rows) {
    // Made an array explicitly: with no rows a default value would come out as null, and the
    // script calls map and filter on doc.entries.
    ordered_json entries = ordered_json::array();
    for (const IndexRow& r : rows) {
        ordered_json e;
        if (delta) {
            e["old"] = file_json(r.old_file);
            e["new"] = file_json(r.new_file);
        } else {
            // A printout has a single database, which the row carries in old_file; new_file is not
            // read in this case.
            e["database"] = file_json(r.old_file);
        }
        // The script ranks rows by this text: failed 0, differ 1, alike and printed 2. A status
        // outside these four would have no rank to sort by. The text is also the class of the
        // table row, to which the colours in kStyle are tied.
        e["status"] = r.status;
        e["message"] = r.message.empty() ? ordered_json() : ordered_json(r.message);
        if (delta) {
            // The counts stay JSON numbers, because the script's compare subtracts numbers but
            // compares other values as text, where 10 would come before 9.
            e["removed"] = r.facts.removed;
            e["added"] = r.facts.added;
            e["changed"] = r.facts.changed;
            // An empty list becomes an empty array, not null; the script takes its length without
            // a check. Entries of a printout have no such key, which the section filter allows
            // for.
            e["sections"] = r.facts.sections;
        } else {
            e["language"] = r.facts.language.empty() ? ordered_json() : ordered_json(r.facts.language);
        }
        // Written for both kinds, though the page has a size column for printouts only.
        e["size"] = r.facts.bytes;
        // Null when the row has no report, and the script then leaves the link cell empty.
        // Otherwise it splits the path at "/" and encodes each part by itself, so "a b/c.html"
        // links to "a%20b/c.html".
        e["report"] = r.report.empty() ? ordered_json() : ordered_json(html::file_name_utf8(r.report));
        entries.push_back(e);
    }
    ordered_json doc;
    doc["format"] = "dbprint-index";
    doc["version"] = 1;
    // The script chooses its columns by this word, so it must stay in step with the comparison
    // against "delta" there.
    doc["kind"] = delta ? "delta" : "print";
    // Kept for readers of the data; the page's script does not use it.
    doc["form"] = form;
    doc["entries"] = entries;
    return doc;
}

// The page's style and script. The rows come from the JSON block of the
// page and reach the document as text nodes only, so that no name can add
// markup; sort, direction and filters stand in the address's fragment.
constexpr const char* kStyle = R"(<style>
body { font-family: system-ui, sans-serif; margin: 1.5em; color: #222; }
h1 { font-size: 1.3em; }
.controls { margin: 0.8em 0; display: flex; gap: 1.2em; flex-wrap: wrap; }
table { border-collapse: collapse; font-size: 0.9em; }
th, td { border-bottom: 1px solid #ddd; padding: 0.25em 0.6em; text-align: left; vertical-align: top; }
th { background: #f3f3f3; cursor: pointer; user-select: none; white-space: nowrap; }
th[aria-sort="ascending"]::after { content: " \25B2"; }
th[aria-sort="descending"]::after { content: " \25BC"; }
td.when { white-space: nowrap; }
td.num { text-align: right; font-variant-numeric: tabular-nums; }
tr.failed td { background: #fde8e8; }
tr.differ td.status { color: #a35200; font-weight: 600; }
tr.failed td.status { color: #b00020; font-weight: 600; }
.message { color: #b00020; font-size: 0.9em; max-width: 18em; }
.sections { min-width: 18em; max-width: 40em; }
.sections ul { margin: 0.3em 0; padding-left: 1.2em; }
</style>
)";

// Runs once as the page loads: reads the data block, takes the state from the fragment, fills the
// filters and headings, then calls render. Each click or filter change alters the state and calls
// render again, which rebuilds all rows and writes the state back. A first click on a column sorts
// ascending, a second descending; "asc" is left out of the fragment because it is the default, so
// the second click on Size gives "#sort=size&dir=desc". Descending negates the whole comparison,
// tie-break included, so two databases of equal size also swap their name order.
constexpr const char* kScript = R"(<script>
"use strict";
(function () {
  const doc = JSON.parse(document.getElementById("index-data").textContent);
  const delta = doc.kind === "delta";
  const rank = { failed: 0, differ: 1, alike: 2, printed: 2 };
  const columns = delta ? [
    { key: "old", title: "Old database", value: e => e.old.file },
    { key: "old-modified", title: "Modified", value: e => e.old.modified || "" },
    { key: "new", title: "New database", value: e => e.new.file },
    { key: "new-modified", title: "Modified", value: e => e.new.modified || "" },
    { key: "status", title: "Status", value: e => rank[e.status] },
    { key: "removed", title: "Removed", value: e => e.removed, num: true },
    { key: "added", title: "Added", value: e => e.added, num: true },
    { key: "changed", title: "Changed", value: e => e.changed, num: true },
    { key: "report", title: "Report", value: e => e.report || "" },
    { key: "sections", title: "Sections", value: e => e.sections.length, num: true },
  ] : [
    { key: "database", title: "Database", value: e => e.database.file },
    { key: "modified", title: "Modified", value: e => e.database.modified || "" },
    { key: "status", title: "Status", value: e => rank[e.status] },
    { key: "language", title: "Language", value: e => e.language || "" },
    { key: "size", title: "Size", value: e => e.size, num: true },
    { key: "report", title: "Report", value: e => e.report || "" },
  ];
  const state = { sort: "", dir: "asc", status: "", section: "" };
  for (const part of location.hash.replace(/^#/, "").split("&")) {
    const at = part.indexOf("=");
    if (at > 0 && part.slice(0, at) in state) state[part.slice(0, at)] = decodeURIComponent(part.slice(at + 1));
  }
  const body = document.getElementById("rows");
  const head = document.getElementById("head");
  const statusFilter = document.getElementById("status-filter");
  const sectionFilter = document.getElementById("section-filter");
  const shown = document.getElementById("shown");

  function option(select, value, text) {
    const o = document.createElement("option");
    o.value = value;
    o.textContent = text;
    select.appendChild(o);
  }
  const statuses = [...new Set(doc.entries.map(e => e.status))].sort((a, b) => rank[a] - rank[b]);
  option(statusFilter, "", "every status");
  for (const s of statuses) option(statusFilter, s, s);
  if (delta) {
    const names = [];
    const seen = new Set();
    for (const e of doc.entries) for (const s of e.sections) if (!seen.has(s)) { seen.add(s); names.push(s); }
    option(sectionFilter, "", "every section");
    for (const s of names) option(sectionFilter, s, s);
  } else {
    sectionFilter.parentElement.hidden = true;
  }

  for (const c of columns) {
    const th = document.createElement("th");
    th.textContent = c.title;
    th.dataset.key = c.key;
    th.tabIndex = 0;
    const pick = () => {
      state.dir = state.sort === c.key && state.dir === "asc" ? "desc" : "asc";
      state.sort = c.key;
      render();
    };
    th.addEventListener("click", pick);
    th.addEventListener("keydown", ev => { if (ev.key === "Enter") pick(); });
    head.appendChild(th);
  }
  statusFilter.addEventListener("change", () => { state.status = statusFilter.value; render(); });
  sectionFilter.addEventListener("change", () => { state.section = sectionFilter.value; render(); });

  function cell(tr, text, cls) {
    const td = document.createElement("td");
    if (cls) td.className = cls;
    td.textContent = text;
    tr.appendChild(td);
    return td;
  }
  // ISO 8601 in UTC as "2024-05-17 08:30 UTC".
  function when(iso) { return iso ? iso.slice(0, 10) + " " + iso.slice(11, 16) + " UTC" : ""; }
  function compare(a, b) {
    return typeof a === "number" && typeof b === "number" ? a - b : String(a).localeCompare(String(b));
  }
  // Failed ones first, then those that differ, each group by name.
  function natural(a, b) {
    return rank[a.status] - rank[b.status] || compare(columns[0].value(a), columns[0].value(b));
  }

  function render() {
    const started = performance.now();
    const column = columns.find(c => c.key === state.sort);
    let rows = doc.entries.filter(e => (!state.status || e.status === state.status) &&
                                       (!state.section || (e.sections || []).includes(state.section)));
    rows.sort(column ? (a, b) => (compare(column.value(a), column.value(b)) || natural(a, b)) *
                                  (state.dir === "desc" ? -1 : 1)
                     : natural);
    const fragment = document.createDocumentFragment();
    for (const e of rows) {
      const tr = document.createElement("tr");
      tr.className = e.status;
      tr.dataset.name = delta ? e.old.file : e.database.file;
      if (delta) {
        cell(tr, e.old.file); cell(tr, when(e.old.modified), "when");
        cell(tr, e.new.file); cell(tr, when(e.new.modified), "when");
      } else {
        cell(tr, e.database.file); cell(tr, when(e.database.modified), "when");
      }
      const status = cell(tr, e.status, "status");
      if (e.message) {
        const m = document.createElement("div");
        m.className = "message";
        m.textContent = e.message;
        status.appendChild(m);
      }
      if (delta) {
        cell(tr, String(e.removed), "num"); cell(tr, String(e.added), "num"); cell(tr, String(e.changed), "num");
      } else {
        cell(tr, e.language || ""); cell(tr, String(e.size), "num");
      }
      const link = cell(tr, "");
      if (e.report) {
        const a = document.createElement("a");
        a.href = e.report.split("/").map(encodeURIComponent).join("/");
        a.textContent = e.report;
        link.appendChild(a);
      }
      if (delta) {
        // A long list folds away behind its first names.
        const td = cell(tr, e.sections.length <= 3 ? e.sections.join(", ") : "", "sections");
        if (e.sections.length > 3) {
          const details = document.createElement("details");
          const summary = document.createElement("summary");
          summary.textContent = e.sections.length + " sections: " + e.sections.slice(0, 2).join(", ") + ", \u2026";
          details.appendChild(summary);
          const list = document.createElement("ul");
          for (const name of e.sections) {
            const li = document.createElement("li");
            li.textContent = name;
            list.appendChild(li);
          }
          details.appendChild(list);
          td.appendChild(details);
        }
      }
      fragment.appendChild(tr);
    }
    body.replaceChildren(fragment);
    for (const th of head.children)
      th.setAttribute("aria-sort", th.dataset.key === state.sort ? (state.dir === "asc" ? "ascending" : "descending") : "none");
    statusFilter.value = state.status;
    sectionFilter.value = state.section;
    shown.textContent = rows.length + " of " + doc.entries.length + (delta ? " pairs" : " databases");
    const hash = Object.entries(state).filter(([, v]) => v && v !== "asc").map(([k, v]) => k + "=" + encodeURIComponent(v));
    try { history.replaceState(null, "", hash.length ? "#" + hash.join("&") : location.pathname); } catch (e) {}
    document.body.dataset.renderMs = (performance.now() - started).toFixed(1);
  }
  render();
})();
</script>
)";

}  // namespace

// Keeps the name as given and adds the file's last write time in UTC. If the time cannot be read
// or formatted, modified stays empty and the row is still usable; the error_code overload reports
// a missing file without throwing.
IndexFile index_file(const std::string& db) {
    IndexFile f{db, ""};
    std::error_code ec;
    const auto when = std::filesystem::last_write_time(path_of(db), ec);
    if (ec) return f;
    // The file clock may count from another epoch than the system clock, hence to_sys before
    // to_time_t. Whole seconds convert implicitly to whatever finer tick system_clock has, and the
    // text shows nothing smaller.
    const auto sys = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(when));
    const std::time_t t = std::chrono::system_clock::to_time_t(sys);
    // gmtime returns null for a time it cannot represent, and otherwise a pointer to static
    // storage that a later call may overwrite, so the result is formatted at once.
    if (const std::tm* tm = std::gmtime(&t)) {
        char text[32];
        // A four-digit year gives 20 characters, as in "2024-05-17T08:30:00Z", well within the
        // buffer. The script's when() cuts this text at fixed positions, 0 to 10 for the date and
        // 11 to 16 for the time, and sorts it as text, so the layout must not change alone.
        if (std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", tm) > 0) f.modified = text;
    }
    return f;
}

// The same document that index_html embeds, here as a text of its own that ends in a newline.
std::string index_json(bool delta, const std::string& form, const std::vector<IndexRow>& rows) {
    return json_text(index_doc(delta, form, rows), 2) + "\n";
}

// Writes a page that needs no other file for its table: style, empty table, data block, script.
// Only the title and the totals are fixed text; the rows appear once the script has run.
std::string index_html(bool delta, const std::string& form, const std::vector<IndexRow>& rows) {
    // In a script element "</" would end it: every "<" of the data escaped.
    std::string data = json_text(index_doc(delta, form, rows));
    std::string safe;
    safe.reserve(data.size());
    for (char c : data) safe += c == '<' ? std::string("\\u003c") : std::string(1, c);
    size_t failed = 0, differ = 0;
    for (const IndexRow& r : rows) {
        // A comparison adds 1 when true and 0 when false. These totals cover all rows, whatever
        // filter the page has set.
        failed += r.status == "failed";
        differ += r.status == "differ";
    }
    const std::string title = delta ? "Deltas of " + std::to_string(rows.size()) + " pairs"
                                    : "Printouts of " + std::to_string(rows.size()) + " databases";
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    html::append_utf8(out, title);
    out += "</title>\n";
    out += kStyle;
    out += "</head>\n<body>\n<h1>";
    html::append_utf8(out, title);
    out += "</h1>\n<p>";
    if (delta) out += std::to_string(differ) + " differ, ";
    // The span stays empty until render writes how many rows pass the filters, such as "3 of 12
    // pairs".
    out += std::to_string(failed) + " failed. <span id=\"shown\"></span></p>\n";
    // For printouts the script hides the parent element of section-filter, so that select must
    // remain a direct child of its own label; otherwise more than the one filter would vanish.
    out +=
        "<div class=\"controls\"><label>Status <select id=\"status-filter\"></select></label>"
        "<label>Section <select id=\"section-filter\"></select></label></div>\n";
    // The heading cells and the rows are both created by the script, which finds these two
    // elements by their ids.
    out += "<table>\n<thead><tr id=\"head\"></tr></thead>\n<tbody id=\"rows\"></tbody>\n</table>\n";
    // The type keeps the browser from running the block as code. It has to stand before kScript,
    // as do the table and the filters, because an inline script runs as soon as it is parsed and
    // looks all of them up at once.
    out += "<script type=\"application/json\" id=\"index-data\">" + safe + "</script>\n";
    out += kScript;
    out += "</body>\n</html>\n";
    return out;
}

// Packs the outcome of one report into a single line of JSON for restored_facts to read back. The
// keys must match there; they are not those of index_doc, which calls the byte count "size".
std::string saved_facts(int status, const std::string& message, const ReportFacts& facts) {
    ordered_json j;
    j["status"] = status;
    j["message"] = message;
    j["removed"] = facts.removed;
    j["added"] = facts.added;
    j["changed"] = facts.changed;
    j["sections"] = facts.sections;
    j["language"] = facts.language;
    j["bytes"] = facts.bytes;
    // By default dump throws on a string that is not valid UTF-8. With replace, such bytes become
    // U+FFFD instead, so a message ending in a lone 0xE9 byte is still saved but comes back with
    // the replacement character in its place.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Reads what saved_facts wrote. The outputs are filled one after the other, so false can leave
// them half changed: if "changed" is missing, message, removed and added already hold the new
// values. Use them only after true. The saved status is not handed back.
bool restored_facts(const std::string& bytes, std::string& message, ReportFacts& facts) {
    try {
        // Empty or cut-off input throws here, and so does text after the end of the JSON value.
        const nlohmann::json j = nlohmann::json::parse(bytes);
        // at throws when the key is missing or the value is no object, and get throws when the
        // type does not fit, so each field is required.
        message = j.at("message").get<std::string>();
        facts.removed = j.at("removed").get<size_t>();
        facts.added = j.at("added").get<size_t>();
        facts.changed = j.at("changed").get<size_t>();
        facts.sections = j.at("sections").get<std::vector<std::string>>();
        facts.language = j.at("language").get<std::string>();
        facts.bytes = j.at("bytes").get<size_t>();
        return true;
    } catch (const nlohmann::json::exception&) {
        // Parse errors, missing keys and wrong types all derive from this exception class and end
        // here; others, such as a failed allocation, pass on to the caller.
        return false;
    }
}

}  // namespace cli
