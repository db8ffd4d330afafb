#pragma once
// What a WRITE is about to put on the handset, recorded before each write in the database of
// the PC table, per handset (its serial number) and memory: the PC entry, the location, and the
// entry as the memory keeps it. A WRITE that is stopped half-way (killed, the line lost) leaves
// them; the next WRITE settles them by what the handset then holds, and does not write twice
// what got there. A WRITE that tried every entry clears them.
//
//   zdz::WriteIntents intents(pcDatabase, "phonebook", serial, "SM");
//   const auto written = intents.Settle([&](const zdz::WriteIntent& r) { return HandsetHolds(r); });
//   intents.Put({pcIndex, location, print});  // then the write; MarkDone(pcIndex) after its read-back

#include "db/KeyedRows.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zdz {

struct WriteIntent {
    int pcIndex = 0;      // the PC entry written
    int location = 0;     // where on the handset
    std::string print;    // the entry as the memory keeps it, in the family's own fingerprint
    bool done = false;    // its read-back confirmed it
};

class WriteIntents {
public:
    // family: "phonebook"; handset: its serial number; memory: the family's word for where the
    // entries go ("ME", "SM").
    WriteIntents(std::shared_ptr<rowset::Database> db, std::string family, std::string handset, std::string memory);
    ~WriteIntents();
    WriteIntents(const WriteIntents&) = delete;
    WriteIntents& operator=(const WriteIntents&) = delete;

    // The records of this handset and memory, by PC entry; nullopt when they cannot be read.
    std::optional<std::vector<WriteIntent>> Read();
    // The records an interrupted write left whose entry the handset holds now (holds compares a
    // record with what its location holds, as the family keeps it): those entries are on the
    // handset and are not written again. The table is made here when there is none, so that a
    // database that cannot take the records fails before anything is written.
    std::optional<std::vector<WriteIntent>> Settle(const std::function<bool(const WriteIntent&)>& holds);
    // Records a write before it is sent, in place of the entry's record. A record of another
    // entry at the same location (its write never got there) may stay: a location settles one.
    bool Put(const WriteIntent& intent);
    // The write of the entry was read back.
    bool MarkDone(int pcIndex);
    // Every record of this handset and memory gone: the write ended, or a sync took over.
    bool Clear();

    std::string LastError() const { return m_rows.LastError(); }
    int LastCode() const { return m_rows.LastCode(); }

private:
    sql::KeyedRows m_rows;
};

}  // namespace zdz
