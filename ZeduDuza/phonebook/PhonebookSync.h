#pragma once
// The phonebook kept equal both ways between one memory of the handset and the PC table, with
// what the last sync left as the base: a change made on one side only goes to the other, an
// entry new on one side is created on the other, one deleted on one side and unchanged on the
// other is deleted there, and where both sides changed an entry differently (or one deleted
// what the other changed) nothing changes for it: the conflict is given back, again on every
// sync, until the two are equal or a side is preferred. Entries equal on both sides and paired
// with nothing are paired. A PC entry belongs to the memory it was paired with or created in;
// one that belongs to none goes to the memory newTo names, and a sync of one memory never
// touches the entries of the other.
//
// The rules and their order are the sync engine's (db/SyncEngine.h); the phonebook gives what
// a memory keeps of a contact (MemoryForm), the memory (read whole into the second mirror, its
// writes in one series, the first mirror taking its new state at the end) and the PC table
// as the PC side. It prints nothing.
//
//   zdz::PboSync sync = zdz::PhonebookSync(app.Phonebook(), observer).Run(TARGET_SM, {});
//   for (const zdz::SyncChange& c : sync.changes) ...

#include <zeduduza/db/SyncEngine.h>
#include <zeduduza/phonebook/PhonebookWorkflows.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zdz {

struct PboSyncOptions {
    ETargetType newTo = TARGET_ME;      // where a PC entry that belongs to no memory goes
    std::optional<SyncSide> prefer;     // settles every conflict this way
    std::map<std::string, SyncSide> take;  // settles the conflict of the entry so named this way, before prefer
    bool dryRun = false;                // the plan only: neither side, the sync state nor the first mirror changes
    std::string side = "pc";            // the PC side the sync state is kept for
    // The PC side as a folder of one vCard per contact (db/FolderSide.h) in place of the PC
    // table; its sync state is kept for "dir:" and the folder's absolute path.
    std::string folder;
    // Each change once it is done: the PC side's when they commit, the handset's after each
    // read-back (a run only; a dry run gives its plan in the result).
    std::function<void(const SyncChange&)> made;
    // Each contact the handset took, as the PC gave it (PC type codes) and as the handset
    // keeps it, so that what it could not keep is told.
    std::function<void(const CPboItem& given, const CPboItem& stored)> stored;
};

// What a sync of one memory did: the engine's outcome, and the memory.
struct PboSync : SyncOutcome {
    PboMemory memory{};
};

class PhonebookSync {
public:
    PhonebookSync(PhonebookSession& session, Observer& observer);
    PboSync Run(ETargetType target, const PboSyncOptions& options = {});

private:
    PhonebookSession& m_session;
    Observer& m_observer;
};

}  // namespace zdz
