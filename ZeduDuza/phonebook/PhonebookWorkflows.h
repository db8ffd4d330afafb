#pragma once
// The phonebook's trusted workflows: a memory read whole and its mirror replaced in one short
// transaction, the PC table written with each contact read back, deletes that keep the mirror
// in step, and the PC table's own deletes. They print nothing: each returns what it did and an
// error value, and tells its progress and its notes about single contacts to an observer.
//
//   zdz::Observer quiet;
//   zdz::PhonebookWorkflows workflows(app.Phonebook(), quiet);
//   const zdz::PboLoad load = workflows.Load(TARGET_ME);
//   if (load.error) std::puts(load.error.cause.c_str());

#include <zeduduza/phonebook/PhonebookSession.h>
#include <zeduduza/record/Outcome.h>

#include <functional>
#include <optional>
#include <vector>

namespace zdz {

// One phonebook memory of the handset, as the workflows address it.
struct PboMemory {
    ETargetType target;
    MobileStorage storage;
    EDBType db;
    PCSuiteType type;
    const char* name;  // "handset memory", "SIM"
    int first, last;   // locations
    int used;          // contacts the handset says it holds; -1 when it did not say
    int Locations() const { return last - first + 1 > 0 ? last - first + 1 : 0; }
};

// What a LOAD read and put into the mirror.
struct PboLoad {
    Error error;          // set: the mirror is as it was
    PboMemory memory{};
    PboScan scan;         // the memory's contacts and the locations seen empty
    int through = -1;     // the last location read: those after it are empty by the handset's count
};

struct PboWriteOptions {
    bool skipDuplicates = false;         // skip contacts the memory holds (the handset's profile may ask it too)
    std::function<bool(int index)> takes;  // the PC table's entries to write; unset: every one
    // Each contact read back after its write: as the PC table gave it (PC type codes) and as
    // the handset keeps it.
    std::function<void(const CPboItem& given, const CPboItem& stored)> stored;
};

// What a WRITE did. error: the first failure that stopped or marred it.
struct PboWrite {
    Error error;
    PboMemory memory{};
    int written = 0, skipped = 0, refused = 0, unconfirmed = 0;
    int settled = 0;               // already on the handset: written by an interrupted WRITE
    int left = 0;                  // contacts not written because the memory is full
    std::vector<CPboItem> lost;    // on the handset now, but the mirror could not record them
    std::string lostCause;         // why the mirror could not
    bool sent = false;             // the series of writes was opened: contacts went out
    bool closed = true;            // the handset closed the series of writes
    // set: the records of this write could not be kept (it stopped before the next write) or
    // cleared at its end (a WRITE run again would take its contacts for an interrupted one's)
    Error records;
};

struct PboDeleteAll {
    Error error;
    int deleted = 0, refused = 0;
    int unfollowed = 0;  // deleted on the handset, but still in the mirror
};

// The PC table's delete of one entry or of all; deleted: the rows taken away.
struct PcDelete {
    Error error;
    int deleted = 0;
};

class PhonebookWorkflows {
public:
    PhonebookWorkflows(PhonebookSession& session, Observer& observer);

    PboMemory Memory(ETargetType target) const;
    // Reads the memory (to the handset's count, or every location with fullScan), then
    // replaces its mirror rows in one transaction; nothing changes when it cannot be read whole.
    PboLoad Load(ETargetType target, bool fullScan = false);
    // Reads the memory as Load does, but replaces its rows in the second mirror: a sync reads
    // the handset there and leaves the first mirror as it was until the sync is done.
    PboLoad LoadSecond(ETargetType target);
    // The memory's rows of the first mirror replaced by contacts, in one transaction.
    Error ReplaceRows(ETargetType target, const std::vector<CPboItem>& contacts);
    // Loads the memory, then writes each PC contact to a free location and reads it back into
    // the mirror at once. Each write is recorded before it is sent; a WRITE after one that was
    // stopped half-way does not write again the contacts that one got onto the handset.
    PboWrite Write(ETargetType target, const PboWriteOptions& options = {});
    // For a sync, after its read of the memory: the records an interrupted WRITE of the memory
    // left are cleared (the sync pairs the contacts that WRITE got there as equal entries).
    Error SettleInterruptedWrite(ETargetType target);
    // Deletes mirror entry index of the memory from the handset and the mirror.
    Error Delete(ETargetType target, int index);
    // Loads the memory, then deletes every contact of it.
    PboDeleteAll DeleteAll(ETargetType target);
    // The PC table's entry index, or every entry (nullopt), in one transaction.
    PcDelete DeleteFromPc(std::optional<int> index);
    // Every row of a table as the mapping reads it, or why it cannot be read to its end.
    std::optional<std::vector<std::pair<std::int32_t, CPboItem>>> Rows(PimMdb::CPhonebook& table, Error& error);
    // The next location of the memory to write to: free in the load's reading and, where that
    // reading was a plain ERROR, still empty when read once more. A contact found there is
    // recorded and added to held. Outside first..last when none is left.
    int FreeLocation(const PboMemory& m, PboScan& scan, std::vector<CPboItem>& held);

private:
    Error Fail(EOperationType op, Fault fault, std::string cause, int entry = -1, int sqlite = 0) const;
    PboLoad ReadMemory(const PboMemory& m, bool fullScan);
    Error ReplaceMirror(const PboMemory& m, const std::vector<CPboItem>& contacts, PimMdb::CPhonebook& mirror);
    bool Record(const PboMemory& m, const CPboItem& item);

    PhonebookSession& m_session;
    Observer& m_observer;
};

}  // namespace zdz
