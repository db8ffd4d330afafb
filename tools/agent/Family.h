#pragma once
// The agent's families (phonebook, messages, organiser) and what each one brings: the
// handset operations it does, the function that runs them after start-up, and the codec
// that `list` and `import` use on its tables.
//
// Adding a family:
//   1. Write its tasks: a run function per operation (`int XLoad(AgentApp&)`) that does it as
//      the command line asks (app.m_eTarget, app.GetOptions()) through the library's
//      workflows, and, for list and import, a TableCodec over its three tables.
//   2. Describe it in a `const Family& XFamily()` (name, editor type, operations with their
//      memories and run functions, codec).
//   3. Add one line for it to the list in Families.cpp.
//   4. Optionally: its file formats beside JSON lines (export, import) and the table list
//      prints on a terminal (a TableView); backup and restore name the families they take.
// The command line, its checks, list, import and export then come from the description.

#include "record/Enums.h"
#include "record/FieldWords.h"
#include "rowset/Rowset.h"
#include "JsonValues.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace agent {

class AgentApp;

// A task's progress as its workflow tells it: a new range of total steps, a step done, the end.
enum class ProgressEvent { Range, Step, Complete };
using ProgressListener = std::function<void(ProgressEvent event, long done, long total)>;

// The three tables every family has: two phone mirrors of the handset last seen, the PC's.
enum class TableKind { Mirror, Mirror2, Pc };

// What list orders a row by besides its memory, as the row's own fields give them: m_nIndex,
// and the values of ListOrder's group and location keys (0 for a key the family has none of).
struct RowNumbers {
    std::int64_t index = 0, group = 0, location = 0;
};

// A family's records as JSON objects, one per row, over one of its tables at a time.
class TableCodec {
public:
    virtual ~TableCodec() = default;

    // Opens one table of the handset last seen (the PC table: the PC's); false with the reason.
    virtual bool Open(TableKind kind, std::string& error) = 0;
    // The open table, for a walk's errors and for a transaction on its database.
    virtual rowset::Rowset& Rows() = 0;
    // A walk over the open table: S_OK on a row, DB_S_ENDOFROWSET after the last, an error code.
    virtual HRESULT MoveFirst() = 0;
    virtual HRESULT MoveNext() = 0;
    // The current row's packed identifier (its index in the low 16 bits, its memory in bits 28-30).
    virtual std::int32_t EntryId() = 0;
    // The current row as list prints it and import takes it back.
    virtual nlohmann::ordered_json Row() = 0;

    // list's fast path, a reader over the open table (Rows().ReadRows()) at a row:
    // Its packed identifier, as EntryId() gives it once the row is read.
    virtual std::int32_t EntryIdOf(const rowset::RowReader& row) const = 0;
    // Appends the row's fields after "memory", from the comma before the first to the closing
    // brace, straight from the stored UTF-8 and byte for byte as a dump of Row() writes them;
    // with its numbers. False, leaving out as it was, for a row only the record path reads
    // as Row() does (text that is no valid UTF-8 or longer than its field, a packed field).
    virtual bool AppendFields(const rowset::RowReader& row, std::string& out, RowNumbers& numbers) = 0;
    // The record path: the open table's record filled from the row, for Row() and EntryId().
    virtual void ReadFrom(const rowset::RowReader& row) = 0;

    // The key of a record's index in a line ("m_nIndex"), and what a record is called.
    virtual const char* IndexKey() const = 0;
    // What reports call one of the family's keys ("m_nNumberType1": "number 1's type").
    virtual std::string Words(std::string_view key) const = 0;
    // Whether import reports a value of key the table did not keep as given, the row as kept:
    // a value the record does not use (an alarm time without an alarm) is no loss.
    virtual bool ReportsChange(std::string_view key, const nlohmann::ordered_json& row) const {
        (void)key;
        (void)row;
        return true;
    }
    virtual const char* Noun(bool plural) const = 0;
    // Why a line of import cannot be added ("" when it can): unknown keys, wrong types,
    // text that could not be kept intact.
    virtual std::string Check(const nlohmann::json& line) const = 0;
    // The same, keeping the record the line fills for AddRead: import reads each line once.
    virtual std::string Read(const nlohmann::json& line) = 0;
    // Adds the record the last Read filled (from line, which it accepted) to the open PC table
    // under the given index (1 to 65535): the row as the table keeps it (as Row() reads it
    // back); nothing when the table did not take it (Rows().LastError() says why).
    virtual std::optional<nlohmann::ordered_json> AddRead(const nlohmann::json& line, int index) = 0;
    // UIDs, in the families whose records carry one (an import of a record whose UID the PC
    // table holds updates that entry): the PC index of the entry the open table gives uid to
    // (0: none does, or the family has no UIDs); whether the current row (ReadFrom) is still
    // that entry; and, before the entry's row is taken away for its new version, its UID freed
    // for that version.
    virtual int IndexOfUid(const std::string& uid) {
        (void)uid;
        return 0;
    }
    virtual bool RowHoldsUid(const std::string& uid) {
        (void)uid;
        return false;
    }
    virtual void ReleaseUid(const std::string& uid) { (void)uid; }
    // Read and AddRead of a checked line.
    std::optional<nlohmann::ordered_json> Add(const nlohmann::json& line, int index) {
        Read(line);
        return AddRead(line, index);
    }
};

// An empty JSON object with room for a row's keys, so that filling it does not grow it again
// and again (a list walks thousands of rows).
inline nlohmann::ordered_json RowObject(std::size_t keys) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j.get_ptr<nlohmann::ordered_json::object_t*>()->reserve(keys);
    return j;
}

// Adds a key a row built on RowObject does not hold yet, without looking for it first.
template <class Value>
void AddKey(nlohmann::ordered_json& row, const char* key, Value&& value) {
    row.get_ptr<nlohmann::ordered_json::object_t*>()->emplace_back(key, std::forward<Value>(value));
}

// A family's JSON keys (each family's own Key: its name, what kind of field it holds, the
// record's member it fills) looked up by name.
template <class Key, std::size_t N>
const Key* FindKey(const Key (&keys)[N], std::string_view name) {
    for (const auto& k : keys)
        if (name == k.name) return &k;
    return nullptr;
}

// What reports call a family's JSON key ("m_dtAlarm": "alarm"), from the library's table of
// the family's words; a key the table lacks as it is.
template <std::size_t N>
std::string WordsOf(const zdz::FieldWords (&words)[N], std::string_view name) {
    const char* found = zdz::FindWords(words, name);
    return found ? found : std::string(name);
}

// Whether every key of a family has its words in the library's table: checked as it builds.
template <class Key, std::size_t N, std::size_t M>
constexpr bool EveryKeyWorded(const Key (&keys)[N], const zdz::FieldWords (&words)[M]) {
    for (const Key& k : keys)
        if (!zdz::FindWords(words, k.name)) return false;
    return true;
}

// A line read into a family's record through its key table: readField(key, words, value) fills
// the record from one value and says, in the key's words, why the value does not fit ("" when
// it does). The line's problem is the first one found ("" when none); every value that fits is
// filled in even so.
template <class Key, std::size_t N, std::size_t M, class ReadField>
std::string ReadKeys(const Key (&keys)[N], const zdz::FieldWords (&words)[M], const nlohmann::json& line, ReadField&& readField) {
    std::string problem;
    for (const auto& [name, value] : line.items()) {
        const Key* key = FindKey(keys, name);
        std::string why = key ? readField(*key, WordsOf(words, name), value) : "unknown key '" + name + "'";
        if (problem.empty()) problem = std::move(why);
    }
    return problem;
}

// The rows of one table as list prints them (with "memory") as a file's text. A format that
// gives its records a UID keeps the UIDs beside the table the rows come from (the first
// mirror, unless told).
class RowWriter {
public:
    using Rows = std::vector<nlohmann::ordered_json>;
    RowWriter(std::string (*write)(const Rows& rows)) : m_plain(write) {}
    RowWriter(std::string (*write)(const Rows& rows, TableKind table)) : m_ofTable(write) {}
    std::string operator()(const Rows& rows, TableKind table = TableKind::Mirror) const {
        return m_ofTable ? m_ofTable(rows, table) : m_plain(rows);
    }

private:
    std::string (*m_plain)(const Rows& rows) = nullptr;
    std::string (*m_ofTable)(const Rows& rows, TableKind table) = nullptr;
};

// A file format of a family's records beside JSON lines, for export and import.
struct FileFormat {
    const char* name;    // the --format word, and the file name extension that picks it: "vcf"
    const char* record;  // what one record of the file is called in reports: "card"
    RowWriter write;
    // The file's records as import lines (with "memory" and "uid" where the file says them);
    // whatever the reader could not keep, one line each in problems. Null: export only.
    std::vector<nlohmann::json> (*read)(std::string_view text, std::vector<std::string>& problems) = nullptr;
};

// What list prints on a terminal: a heading per column and a row's cells; the flexible
// column takes what the terminal's width leaves and is cut to fit.
struct TableView {
    std::vector<const char*> headings;
    std::size_t flexible = 0;
    std::vector<std::string> (*cells)(const nlohmann::ordered_json& row) = nullptr;  // a row as list prints it
};

// How list (and export) orders a family's rows: by place, that is the memory (ME, SM, PC),
// then the group, then a phone mirror's location, then the index; or, with --sort, by the
// row's name, index or time, place breaking ties.
struct ListOrder {
    const char* group = nullptr;     // the box or kind between memory and index ("m_eClass"); null: none
    const char* location = nullptr;  // a mirror row's place in its memory ("m_nDialIndex"); null: the index
    int nameColumn = -1;             // --sort name: the view's column that names a row; -1: none
    const char* time = nullptr;      // --sort time: the key of its ISO 8601 date-time; null: none
};

// What --sort names.
enum class SortKey { Place, Name, Index, Time };

// A row's index (m_nIndex) as a view's cell.
inline std::string IndexCell(const nlohmann::ordered_json& row) {
    return std::to_string(IntegerAt(row, "m_nIndex", 0, 0xFFFF).value.value_or(0));
}

// Whether an operation takes --kind (families whose items come in kinds: the organiser).
enum class KindUse { None, Optional, Required };

// One handset operation of a family and the memories (/MEM: words) it takes.
struct FamilyOperation {
    EOperationType operation;
    int (*run)(AgentApp& app);  // after start-up: the operation as the command line asks it
    std::vector<ETargetType> memories;
    const char* help;
    bool skipDuplicates = false;  // takes --skip-duplicates
    bool memoryOptional = false;  // the memory may be left out (the family picks one)
    bool takesBox = false;        // takes a message box: /TSMS:WORD, --box WORD
    bool takesMessage = false;    // takes --to NUMBER (up to ten) and --text TEXT, or --index N
    KindUse kind = KindUse::None;
    bool fullScan = false;        // takes --full-scan: every location read, not only up to the count
};

struct Family {
    const char* name;   // its subcommand: "phonebook"
    const char* help;
    EPhoneEditorType editor;
    std::vector<FamilyOperation> operations;  // empty while the family has none
    std::unique_ptr<TableCodec> (*codec)() = nullptr;  // null: no list and import
    std::vector<const char*> kinds = {};  // the --kind words; empty: the family has no kinds
    std::vector<FileFormat> formats = {};  // beside JSON lines ("jsonl"), which every family has
    TableView view = {};
    ListOrder order = {};
    // sync: the handset's memory and the PC table kept equal both ways; null: the family has none.
    int (*sync)(AgentApp& app) = nullptr;
    // Its records carry a UID (a card's or component's UID, "uid" in a JSON line): an import
    // updates the entry whose UID it names, unless --as-new.
    bool uids = false;
    // The UID of each row (as list gives them), made where a row has none yet: a JSON-lines
    // export carries them, so that the file imported again edits its entries. Null: no UIDs.
    std::vector<std::string> (*uidsOf)(const std::vector<nlohmann::ordered_json>& rows, TableKind table) = nullptr;
    // Its sync is an archive (--mem ME, SM or ALL): the handset's messages added to the PC
    // table, nothing deleted, no conflicts; the PC's new drafts go to the handset.
    bool archive = false;

    const FileFormat* FindFormat(std::string_view word) const {
        for (const auto& f : formats)
            if (word == f.name) return &f;
        return nullptr;
    }
    // "jsonl, vcf": the formats it writes, or those it can import.
    std::string FormatWords(bool importable) const {
        std::string out = "jsonl";
        for (const auto& f : formats)
            if (!importable || f.read) out += std::string(", ") + f.name;
        return out;
    }

    const FamilyOperation* Find(EOperationType op) const {
        for (const auto& entry : operations)
            if (entry.operation == op) return &entry;
        return nullptr;
    }
};

// Every family, in the order the help shows them.
const std::vector<const Family*>& Families();

// The families as they describe themselves; each lives in its own file.
const Family& PhonebookFamily();
const Family& MessagesFamily();
const Family& OrganiserFamily();

}  // namespace agent
