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
// The handset is read whole first (into the second mirror), then the plan is made; a dry run
// stops there. The PC side's changes go in one transaction with the pairs they make; the
// handset's go one by one, each recorded in the sync state before it is sent and paired after
// its read-back, so that the next sync settles an interrupted one by what the handset holds.
// The first mirror takes the memory's new state at the end. It prints nothing.
//
//   zdz::PboSync sync = zdz::PhonebookSync(app.Phonebook(), observer).Run(TARGET_SM, {});
//   for (const zdz::SyncChange& c : sync.changes) ...

#include <zeduduza/phonebook/PhonebookWorkflows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zdz {

enum class SyncSide { Handset, Pc };
enum class SyncAction { Create, Update, Delete };

// One field of a contact as a memory keeps it ("name", "number 2", "e-mail 1"; the SIM's one
// number is "number"), before and after a change; in a conflict, before is the handset's
// value and after the PC's.
struct SyncField {
    std::string field, before, after;
};

struct SyncChange {
    SyncSide to = SyncSide::Handset;
    SyncAction action = SyncAction::Update;
    std::string name;                // the contact's name, as the side it comes from gives it
    std::vector<SyncField> fields;   // an update: the fields that change
    int pcIndex = 0;                 // the PC entry (a create on the PC side: the one it got)
    int location = -1;               // the handset entry (a create on the handset: the one it got)
    bool done = false;
    std::string failure;             // why it was not done (a run only; "" when it was)
};

struct SyncConflict {
    std::string name;
    std::string what;                // "changed on both sides", "deleted on the PC, changed on the handset", ...
    std::vector<SyncField> fields;   // before: the handset's value, after: the PC's ("" for a side that deleted it)
    int pcIndex = 0;
    int location = -1;
};

struct PboSyncOptions {
    ETargetType newTo = TARGET_ME;      // where a PC entry that belongs to no memory goes
    std::optional<SyncSide> prefer;     // settles every conflict this way
    bool dryRun = false;                // the plan only: neither side, the sync state nor the first mirror changes
    std::string side = "pc";            // the PC side the sync state is kept for
    // Each change once it is done: the PC side's when they commit, the handset's after each
    // read-back (a run only; a dry run gives its plan in the result).
    std::function<void(const SyncChange&)> made;
    // Each contact the handset took, as the PC gave it (PC type codes) and as the handset
    // keeps it, so that what it could not keep is told.
    std::function<void(const CPboItem& given, const CPboItem& stored)> stored;
};

struct PboSync {
    Error error;                        // set: what stopped it (the changes say what was done)
    PboMemory memory{};
    std::vector<SyncChange> changes;    // the plan, in the order it is carried out
    std::vector<SyncConflict> conflicts;
    std::vector<std::string> refused;   // PC entries the memory cannot take, each with why
    int paired = 0;                     // entries equal on both sides paired this run
    int settled = 0;                    // handset changes of an interrupted sync found done
    int failed = 0;                     // changes tried and not done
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
