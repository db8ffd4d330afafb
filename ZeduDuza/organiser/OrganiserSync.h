#pragma once
// The organiser kept equal both ways between one kind of the handset (schedule, countdown,
// to-do, memo) and the PC table's items of that kind, by the sync engine's rules
// (db/SyncEngine.h): the last sync as the base, conflicts given back until settled or a side
// is preferred, each handset change recorded before it is sent and settled by what the slot
// holds on the next run. Each side is compared as the handset keeps it (OrgForm), so that what
// the handset cannot hold never flows back to the PC. A handset edit modifies the item in its
// slot, never a delete and a new write. The mirror takes the kind's new state at the end. It
// prints nothing. The PC side is the PC table, or a folder of one iCalendar file per item
// (db/FolderSide.h), which holds every kind: a sync of one kind leaves the others' files alone.
//
//   zdz::OrgSync sync = zdz::OrganiserSync(app.Organiser(), observer).Run(*zdz::org::KindNamed("todo"), {});
//   for (const zdz::SyncChange& c : sync.changes) ...

#include <zeduduza/db/SyncEngine.h>
#include <zeduduza/organiser/OrganiserWorkflows.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace zdz {

template <class Item>
class FolderFormat;

struct OrgSyncOptions {
    std::optional<SyncSide> prefer;     // settles every conflict this way
    std::map<std::string, SyncSide> take;  // settles the conflict of the item so named this way, before prefer
    bool dryRun = false;                // the plan only: neither side, the sync state nor the mirror changes
    std::string side = "pc";            // the PC side the sync state is kept for
    // The PC side as a folder of one file per item in place of the PC table, its files read and
    // written by files (organiser/CalendarFile.h's, which the programs link); its sync state is
    // kept for "dir:" and the folder's absolute path.
    std::string folder;
    const FolderFormat<COrgItem>* files = nullptr;
    // Each change once it is done: the PC side's when they commit, the handset's after each
    // read-back (a run only; a dry run gives its plan in the result).
    std::function<void(const SyncChange&)> made;
    // Each item the handset took, as the PC gave it and as the handset keeps it.
    std::function<void(const COrgItem& given, const COrgItem& stored)> stored;
};

// What a sync of one kind did: the engine's outcome, and the kind.
struct OrgSync : SyncOutcome {
    const org::KindInfo* kind = nullptr;
};

class OrganiserSync {
public:
    OrganiserSync(OrganiserSession& session, Observer& observer);
    OrgSync Run(const org::KindInfo& kind, const OrgSyncOptions& options = {});

private:
    OrganiserSession& m_session;
    Observer& m_observer;
};

}  // namespace zdz
