#pragma once
// The agent's command line: the friendly form a person types
//     zeduduza-agent phonebook load --mem all
// and the switch form the suite's window passes
//     zeduduza-agent phonebook /OP:LOAD /MEM:ALL
// both checked strictly and turned into one request, whose switch line is what the library
// reads at start-up. Parsing does no I/O: it touches no port, no table and no setting, so every
// mistake on the line is told (exit 2) before anything slow begins.

#include "Family.h"

#include "record/Enums.h"
#include "settings/Settings.h"

#include <cstdint>
#include <functional>
#include <map>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zdz {
struct SyncOutcome;
}

namespace agent {

// What an operation takes beside its switches.
struct Options {
    std::optional<int> index;     // --index: the record index of the entry to delete
    bool all = false;             // --all: every entry of the PC table
    bool skipDuplicates = false;  // --skip-duplicates: WRITE skips contacts the mirror holds
    bool fullScan = false;        // --full-scan: LOAD reads every location, not only up to the handset's count
    std::vector<std::string> to;  // --to: a message's destinations (up to ten)
    std::optional<std::string> text;  // --text: a message's text
    // serve: each state of a sending as it changes ("sending", "sent"); the command line has none.
    std::function<void(const char* state)> sendStates;
    std::string kind;             // --kind: the kind of item ("" all, or none given)
    std::string input = "-";      // MODIFY: the file holding the item's JSON line, "-" standard input
    std::optional<std::set<int>> only;  // WRITE: only these entries of the PC table (a restore's choice)
    bool dryRun = false;          // sync --dry-run: the plan only
    std::string prefer;           // sync --prefer: "handset" or "pc" settles conflicts ("" none)
    std::map<std::string, std::string> take;  // sync --take ENTRY=SIDE: one entry's conflict settled, by its name
    ETargetType newTo = TARGET_ME;  // sync --new-to: the memory a PC entry of no memory goes to
    std::string with;             // sync --with: the folder of files that is the PC side ("" the PC table)
    // Each sync's outcome as data, with what it synced ("the SIM"), beside what it prints: the
    // page shows the plan and its conflicts from it. None on the command line.
    std::function<void(const std::string& what, const zdz::SyncOutcome& outcome)> synced;

    // Whether WRITE takes the PC table's entry of this index.
    bool Takes(int index) const { return !only || only->count(index) > 0; }
};

// PcDelete: the friendly `delete --mem pc`, which needs no handset; the switch form
// /OP:DELETE /MEM:PC stays an Operation and starts up as the suite's window expects.
// Sync: the friendly `sync`, a task of its own; it starts up as a LOAD of its memory would.
// Serve: the local page over the tables and the handset's tasks, until Ctrl-C.
enum class Task { Startup, Operation, PcDelete, List, Import, Export, Backup, Restore, Sync, Serve };

struct Request {
    const Family* family = nullptr;       // null for backup and restore, which take every family
    Task task = Task::Startup;
    std::optional<EOperationType> operation;
    std::optional<ETargetType> memory;
    std::optional<ESmsBoxType> box;
    std::optional<std::uint64_t> window;  // /WND:
    Options options;
    TableKind table = TableKind::Mirror;  // list, export
    std::string input = "-";              // import: the file, "-" standard input; backup, restore: the directory
    std::string output = "-";             // export: the file, "-" standard output
    std::string format = "jsonl";         // import, export: "jsonl" or one of the family's formats
    bool asNew = false;                   // import --as-new: every record a new entry, none an update by its UID
    bool json = false;                    // list: JSON lines even on a terminal
    SortKey sort = SortKey::Place;        // list: --sort
    std::optional<int> width;             // list: a table this wide even when not on a terminal
    std::string port, data;               // --port, --data ("" when not given)
    std::optional<long> baud, timeoutMs;  // --baud, --timeout-ms
    std::string listen = "127.0.0.1:8765";  // serve --listen: HOST:PORT (port 0: any free one)
    bool open = false;                    // serve --open: the desktop's browser shown the page

    // The link settings the command line gives; the environment gives the rest.
    settings::Link LinkGiven() const;

    // The command line the library reads: "/OP:LOAD /MEM:ALL", the same for both forms.
    std::string SwitchLine() const;
};

// exitCode < 0: go on with the request. Otherwise stop with that code after printing text
// (help and version to standard output, a usage error to standard error).
struct Parsed {
    int exitCode = -1;
    std::string text;
    Request request;
};

Parsed ParseCommandLine(int argc, const char* const* argv);

// The words of the switch form and of the friendly form.
const char* OperationWord(EOperationType op);
const char* MemoryWord(ETargetType target);

}  // namespace agent
