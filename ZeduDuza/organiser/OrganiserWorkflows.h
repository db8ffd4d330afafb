#pragma once
// The organiser's trusted workflows: kinds read whole and their mirror rows replaced in one
// short transaction, the PC table's items written to the lowest free slot with each read back,
// a slot changed or deleted with the mirror kept in step, every item of kinds deleted, and the
// PC table's own deletes. They print nothing: each returns what it did and an error value, and
// tells its progress and its notes about single items to an observer.
//
//   zdz::Observer quiet;
//   zdz::OrganiserWorkflows workflows(app.Organiser(), quiet);
//   const zdz::OrgLoad load = workflows.Load(workflows.AllKinds());
//   if (load.error) std::puts(load.error.cause.c_str());

#include <zeduduza/organiser/OrgCodes.h>
#include <zeduduza/organiser/OrganiserSession.h>
#include <zeduduza/record/Outcome.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zdz {

// One kind as a LOAD read it: its slot count and the items its slots hold.
struct OrgScan {
    const org::KindInfo* kind = nullptr;
    int slots = 0;
    std::vector<COrgItem> items;
};

// What a LOAD read and put into the mirror.
struct OrgLoad {
    Error error;                 // set: the mirror is as it was
    std::vector<OrgScan> kinds;  // in the order asked
};

struct OrgWriteOptions {
    std::function<bool(int index)> takes;  // the PC table's items to write; unset: every one
    // Each item read back after its write: as the PC table gave it and as the handset keeps it.
    std::function<void(const COrgItem& given, const COrgItem& stored)> stored;
};

// An item the handset now holds, beside the one given.
struct OrgWritten {
    COrgItem given;
    COrgItem stored;         // what the read-back gave; as sent when it was not confirmed
    int slot = -1;
    bool confirmed = false;  // read back (and so the mirror was asked to record it)
};

// An item of the PC table that was not written, and why (the words told to the observer).
struct OrgRefused {
    COrgItem item;
    Fault fault = Fault::Handset;
    std::string why;
};

// What a WRITE did. error: the first failure that stopped or marred it; a table the handset's
// items could not be recorded in outweighs the items refused, and those an unconfirmed write.
struct OrgWrite {
    Error error;
    bool tried = false;      // the PC table was read and the kinds loaded: the items were tried
    int written = 0, skipped = 0, unconfirmed = 0;
    std::vector<OrgWritten> items;
    std::vector<OrgRefused> refused;
    std::vector<std::string> lost;  // on the handset, the mirror could not take them: "\"Tax\" at slot 3 of the to-do list"
    std::string lostCause;          // why the mirror could not
};

// A change of one slot. changed: the handset took it (the mirror may still lag: error says).
struct OrgChange {
    Error error;
    bool changed = false;
};

struct OrgDeleteAll {
    Error error;
    std::vector<std::pair<const org::KindInfo*, int>> deleted;  // per kind loaded, in order
    int refused = 0;
};

// The PC table's delete of one item or of all; deleted: the rows taken away.
struct OrgPcDelete {
    Error error;
    int deleted = 0;
};

class OrganiserWorkflows {
public:
    OrganiserWorkflows(OrganiserSession& session, Observer& observer);

    // Every kind with commands, in the table's order.
    static std::vector<const org::KindInfo*> AllKinds();
    // The kind whose commands carry an item of this class on the connected handset; null for
    // none (alarms; anniversaries of a standard handset).
    static const org::KindInfo* KindFor(OrgClass cls);
    // Long-record schedules hold anniversaries too: a row belongs to a kind by its class.
    static bool BelongsTo(OrgClass cls, const org::KindInfo& kind);

    // Reads every slot of the kinds, then replaces their mirror rows in one transaction;
    // nothing changes when a slot cannot be read.
    OrgLoad Load(const std::vector<const org::KindInfo*>& kinds);
    // Reads every slot of the kinds, the mirror left as it was (a sync's look at the handset).
    OrgLoad Scan(const std::vector<const org::KindInfo*>& kinds);
    // The mirror rows of the scans' kinds replaced by their items, in one transaction.
    Error Remirror(const std::vector<OrgScan>& scans);
    // Loads the kinds the PC table's items need, then writes each to the lowest free slot of
    // its kind and records the handset's read-back in the mirror at once.
    OrgWrite Write(const OrgWriteOptions& options = {});
    // Writes item over slot of the kind, which must hold an item, and records it in the mirror.
    OrgChange Modify(const org::KindInfo& kind, int slot, COrgItem item);
    // Deletes slot of the kind from the handset and the mirror.
    OrgChange Delete(const org::KindInfo& kind, int slot);
    // Loads the kinds, then deletes every item of them; each confirmed delete leaves the mirror at once.
    OrgDeleteAll DeleteAll(const std::vector<const org::KindInfo*>& kinds);
    // The PC table's items of slot index (of the kind, or of any with null), or every item
    // (nullopt), in one transaction.
    OrgPcDelete DeleteFromPc(std::optional<int> index, const org::KindInfo* kind = nullptr);

    // Every row of a table as the mapping reads it, or why it cannot be read to its end.
    std::optional<std::vector<COrgItem>> Rows(PimMdb::COrganiser& table, Error& error);
    // The slot to write an item of class cls to: free in the mirror and still empty when read
    // once more. An item found there goes into the mirror and the search goes on. -1 (and
    // error) when none below slots is left or a slot cannot be checked.
    int FreeSlot(const org::KindInfo& kind, OrgClass cls, int slots, Error& error);
    // Whether slot exists on the handset and a read of it answers; mustHold: it holds an item.
    // The read's outcome is left in the session's state.
    Error CheckSlot(const org::KindInfo& kind, int slot, bool mustHold, EOperationType op);
    // Whether the item's fields can travel: the writer's own test, with any creation stamp.
    static bool Travels(const org::KindInfo& kind, const COrgItem& item);

private:
    Error Fail(EOperationType op, Fault fault, std::string cause, int entry = -1, int sqlite = 0) const;
    std::optional<org::SlotCounts> SlotInfo(EOperationType op, Error& error);
    bool Read(const org::KindInfo& kind, COrgItem& item);
    bool Record(const COrgItem& item);
    Error ReadKinds(const std::vector<const org::KindInfo*>& kinds, EOperationType op, std::vector<OrgScan>& scans);
    Error ReplaceMirror(const std::vector<OrgScan>& scans, EOperationType op);
    OrgLoad LoadKinds(const std::vector<const org::KindInfo*>& kinds, EOperationType op);
    std::optional<COrgItem> MirrorRow(const org::KindInfo& kind, int slot);
    void WriteOne(const COrgItem& given, const org::KindInfo& kind, int slots, const OrgWriteOptions& options, OrgWrite& result);

    OrganiserSession& m_session;
    Observer& m_observer;
};

}  // namespace zdz
