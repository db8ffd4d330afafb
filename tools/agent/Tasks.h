#pragma once
// Runs a checked request: the settings it gives, then start-up and the family's operation,
// or list, import, export and the PC table's delete, which need no handset (only the phone
// mirrors belong to one) and work from the family's codec.

#include "CommandLine.h"
#include "Family.h"
#include "Printed.h"

#include "db/IndexPool.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <iosfwd>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace agent {

class AgentApp;

// The exit code; every failure has been told on standard error. serve runs the serve task: by
// default the page's module, loaded for that task alone (ServeLoader.cpp); the module gives its
// own. The PC table's delete and the checks before it tell their words to report.
using ServeEntry = int (*)(const Request& request);
int RunServeModule(const Request& request);
int Execute(const Request& request, ServeEntry serve = RunServeModule, zdz::Report& report = Printed());
// A handset task: the port opened, the handset identified and put into PC-sync mode for the
// request's family and operation, then that operation run (or work, when given, which runs
// the steps of several families through AgentApp::RunStep in this one start-up).
// listener, when given, hears the task's progress as the terminal's bar does; report hears
// what the task reports as data (its losses), beside what it prints.
int RunOnline(const Request& request, std::function<int(AgentApp&)> work = {}, ProgressListener listener = {},
              zdz::Report& report = Printed());

// Prints a table of the handset last seen (or the PC's), its rows by place or by the sort key:
// aligned to the width when one is given and the family has a view, JSON lines otherwise.
int ListTable(const Family& family, TableKind table, std::ostream& out, std::optional<int> width = std::nullopt,
              SortKey sort = SortKey::Place);

// The width of the terminal on standard output (80 when it does not say); none when standard
// output is no terminal.
std::optional<int> TerminalWidth();
// The rows as an aligned table of at most width terminal columns a line (a wide character
// takes two, a combining mark none), headings first, the view's flexible column given the room.
std::string AlignedTable(const TableView& view, const std::vector<nlohmann::ordered_json>& rows, int width);

// The model and serial number of the handset last seen; false when none was.
bool LastHandset(std::string& model, std::string& serial);

// The rows of a table as list prints them (with "memory"), in the table's own order; false when
// told to report.
bool ReadRows(const Family& family, TableKind table, std::vector<nlohmann::ordered_json>& rows, zdz::Report& report = Printed());
// The rows in list's order: by place, or by the sort key with place breaking ties.
void OrderRows(const Family& family, std::vector<nlohmann::ordered_json>& rows, SortKey sort);
std::string JsonLines(const std::vector<nlohmann::ordered_json>& rows);
// Writes a file whole or not at all ("-": standard output); false when told on standard error.
bool WriteText(const std::string& output, const std::string& text);

// Writes a table to a file ("-": standard output) in a format: "jsonl" or one of the family's;
// the rows in list's order.
int ExportTable(const Family& family, TableKind table, const std::string& format, const std::string& output);

// One record on its way into the PC table: its JSON, or why it is none ("blank": nothing to say).
struct Incoming {
    nlohmann::json json;
    std::string problem;
};

struct ImportOptions {
    // Whether a PC row holds a record: one some row holds is not added again. Unset: every one is.
    std::function<bool(const nlohmann::ordered_json& row, const nlohmann::json& record)> skipHeld;
    std::vector<int>* indexes = nullptr;  // per record: the PC index it went to or is held at; 0: refused
    // Every record added as a new entry. Unset: a record whose UID names an entry of the PC
    // table is that entry's new version and replaces it at its index.
    bool asNew = false;
};

// Adds the JSON lines of a file ("-": standard input) to the family's PC table, in one
// transaction. A line whose index the table holds gets the next free one; one whose UID names
// an entry replaces that entry (see ImportOptions::asNew); refused lines and fields the table
// could not keep as given are reported with their line number.
int ImportLines(const Family& family, const std::string& input);
// The same for a file in a format: "jsonl", or one of the family's that reads; what the reader
// could not keep is reported, the rest imported.
int ImportFile(const Family& family, const std::string& input, const std::string& format, const ImportOptions& options = {});
// A file's records ("-": standard input) in a format, as import takes them, what the reader
// could not keep, and what one record is called ("line", "card"); false when told on standard error.
bool ReadRecords(const Family& family, const std::string& input, const std::string& format, std::vector<Incoming>& records,
                 std::vector<std::string>& problems, std::string& unit);
// One line of a JSON lines file as import reads it: its JSON object, or why it is none
// ("blank" for a line of white space).
Incoming ReadLine(const std::string& line);

// The index of the PC row that holds a record already; 0: none does.
using HeldAt = std::function<int(const nlohmann::json& record)>;
// The index of the PC entry a record is a new version of (the one its UID names); 0: none.
using VersionOf = std::function<int(const nlohmann::json& record)>;

// What import makes of one record.
struct Admission {
    std::string refusal;  // why it is skipped ("" when it is taken)
    int held = 0;         // the PC row that holds it already: it is not added again
    int index = 0;        // else the index it is added under
    bool update = false;  // that index is its entry's, whose row it replaces
    std::string note;     // why that is not the index the record names ("" when it is)
};

// One record read by the family's codec (kept there for its AddRead) and given its index: the
// one it names when that is from 1 to 65535 and not in use, else the next free one; the pool
// takes it; or, for a new version of an entry, that entry's index. The codec's table need not
// be open.
Admission Admit(TableCodec& codec, const Incoming& record, zdz::IndexPool& used, const HeldAt& heldAt = {}, const VersionOf& versionOf = {});

// The records ("line 3", "card 3": unit and place) with the problems a reader found beside them.
int ImportRecords(const Family& family, std::vector<Incoming> records, const std::string& unit,
                  const std::vector<std::string>& problems, const ImportOptions& options = {}, zdz::Report& report = Printed());

// The whole handset to a directory and back (backup: LOAD every family, then export each;
// restore: import each, then WRITE what the handset does not hold).
// Every family in one run: one start-up, one link, so that a stopped restore stops whole.
// progress: the loads' and writes' progress, as a page shows it (the command line has none).
int Backup(const Request& request, ProgressListener progress = {}, zdz::Report& report = Printed());
int Restore(const Request& request, ProgressListener progress = {}, zdz::Report& report = Printed());

}  // namespace agent
