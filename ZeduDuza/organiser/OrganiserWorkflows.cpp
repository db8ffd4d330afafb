// The organiser's workflows over the session: each handset step as the session's members make
// it, the mirror changed in step, and every failure returned as an error value.

#include "organiser/OrganiserWorkflows.h"

#include "db/PcDelete.h"
#include "db/TableRows.h"
#include "link/Exchange.h"
#include "organiser/OrgWire.h"
#include "organiser/OrgHandset.h"
#include "platform/VLComn.h"
#include "record/Limits.h"
#include "record/Printable.h"
#include "rowset/Transaction.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace zdz {

namespace {

const char* Plural(int n, const char* one, const char* many) { return n == 1 ? one : many; }

// The phone object is asked at each call, so KindFor and Travels follow the model it reports at
// that moment.
bool LongRecord() { return IsLongRecordModel(CurrentPhone().GetModel(), ModelCase::AsIs); }

// "the handset refused the read of slot 4 of the memo list", or what else it gave.
std::string ReadFailure(ReadOutcome outcome, int slot, const org::KindInfo& k) {
    const std::string what = "the read of slot " + std::to_string(slot) + " of " + k.place;
    if (outcome == ReadOutcome::Refused) return "the handset refused " + what;
    return std::string("the handset gave ") + Describe(outcome) + " to " + what;
}

// A truncated reply counts as an item, so a slot whose reply was cut is still treated as occupied
// and not offered as free. Refused and unreadable replies prove nothing either way; callers test
// IsEmpty first and treat what is left as a failure.
bool Answered(ReadOutcome outcome) { return outcome == ReadOutcome::Entry || outcome == ReadOutcome::Truncated; }

// "item 3 \"Tax\" not written: why"
std::string NotWritten(const COrgItem& item, const std::string& why) {
    return "item " + std::to_string(item.Index()) + " \"" + Printable(item.m_strText) + "\" not written: " + why;
}

}  // namespace

OrganiserWorkflows::OrganiserWorkflows(OrganiserSession& session, Observer& observer)
    : m_session(session), m_observer(observer) {}

// The result points at the KindInfo objects themselves. Kinds are told apart by address elsewhere
// (the slot lookup in Write, the class choice in Modify), so a copied KindInfo would match none of
// them.
std::vector<const org::KindInfo*> OrganiserWorkflows::AllKinds() {
    std::vector<const org::KindInfo*> kinds;
    for (const org::KindInfo& k : org::Kinds()) kinds.push_back(&k);
    return kinds;
}

// An anniversary has no slots of its own: on a long-record handset it lives among the schedule's,
// on another it has no place and the result is null. Callers must test for null, as Write does
// before it sends an item.
const org::KindInfo* OrganiserWorkflows::KindFor(OrgClass cls) {
    if (cls == ORG_ANNIVERSARY) return LongRecord() ? org::KindOf(ORG_SCHEDULE) : nullptr;
    return org::KindOf(cls);
}

// Unlike KindFor this does not ask the model: an anniversary counts as the schedule's on every
// handset. ReplaceMirror and MirrorRow therefore also find an anniversary row in the mirror when
// the current phone is no long-record model.
bool OrganiserWorkflows::BelongsTo(OrgClass cls, const org::KindInfo& kind) {
    return cls == kind.cls || (kind.cls == ORG_SCHEDULE && cls == ORG_ANNIVERSARY);
}

// Builds the kind's write command and looks only at whether one came back. The text is dropped, so
// the fixed date and the empty category texts given here never reach the handset.
bool OrganiserWorkflows::Travels(const org::KindInfo& kind, const COrgItem& item) {
    return kind.format(item, LongRecord(), L"20000101T000000", org::CategoryTexts{}).has_value();
}

// entry is the slot or item index the failure concerns and sqlite the database's code; callers
// pass -1 as entry where a failure concerns no single item.
Error OrganiserWorkflows::Fail(EOperationType op, Fault fault, std::string cause, int entry, int sqlite) const {
    Error error;
    error.family = Family::Organiser;
    error.operation = op;
    error.entry = entry;
    error.sqliteCode = sqlite;
    error.fault = fault;
    error.cause = std::move(cause);
    return error;
}

// item.m_ID must already hold the slot, since the reader takes it from there. The result only says
// whether an item was filled in; to tell an empty slot from a refusal, callers look at m_eLastRead
// afterwards.
bool OrganiserWorkflows::Read(const org::KindInfo& kind, COrgItem& item) { return (m_session.*kind.reader)(item); }

bool OrganiserWorkflows::Record(const COrgItem& item) {
    // WriteOrgToDB returns nothing, so success is taken from the rowset's last change, which has
    // to be asked before anything else changes the table.
    m_session.WriteOrgToDB(item, m_session.m_PhoneOrg);
    return m_session.m_PhoneOrg.GetRowset().LastChange() == S_OK;
}

// No value means the table could not be read, which differs from an empty vector for a table
// without rows. error is set only in the first case.
std::optional<std::vector<COrgItem>> OrganiserWorkflows::Rows(PimMdb::COrganiser& table, Error& error) {
    TableReadFailure failure;
    // The table's address decides the word in the message: the PC table is "PC", and any other is
    // called the mirror.
    auto rows = ReadTableRows<COrgItem>(table, &table == &m_session.m_PCOrg ? "PC" : "mirror",
                                        [this](PimMdb::COrganiser& t, COrgItem& item) { m_session.ReadOrgFromDB(t, item); }, failure);
    if (!rows) error = Fail(m_session.m_app.m_eOperation, Fault::Table, failure.cause, -1, failure.sqliteCode);
    return rows;
}

std::optional<org::SlotCounts> OrganiserWorkflows::SlotInfo(EOperationType op, Error& error) {
    // AskSlotCounts reports through outcome why it has no counts; here that only chooses between
    // "refused" and "gave no answer to".
    ReadOutcome outcome = ReadOutcome::Entry;
    const auto counts = org::AskSlotCounts(outcome);
    if (!counts)
        error = Fail(op, Fault::Handset,
                     std::string("the handset ") + (outcome == ReadOutcome::Refused ? "refused" : "gave no answer to") +
                         " the organiser information (AT#PCPIT?)");
    return counts;
}

// One read per slot; an error when a reply says nothing about its slot (the mirror must not
// be replaced by part of what the handset holds).
Error OrganiserWorkflows::ReadKinds(const std::vector<const org::KindInfo*>& kinds, EOperationType op,
                                    std::vector<OrgScan>& scans) {
    // scans must arrive empty: the reading loop walks the whole vector, while the progress range
    // counts just the kinds added here. After an error it may hold part of the slots, so it must
    // not go into the mirror.
    Error error;
    const auto counts = SlotInfo(op, error);
    if (!counts) return error;
    long total = 0;
    for (const org::KindInfo* k : kinds) {
        // The counts are summed before the first read so that progress covers all kinds at once:
        // 20 schedule slots and 20 to-do slots give a range of 40, and the steps run from 1 to 40
        // across both.
        scans.push_back({k, counts->Of(k->cls), {}});
        total += scans.back().slots;
    }
    m_observer.Range(total);
    long done = 0;
    // A reference, not a copy: each Read below sets m_eLastRead anew, and the tests after it must
    // see that slot's outcome.
    const ReadOutcome& outcome = m_session.m_app.m_eLastRead;
    for (OrgScan& scan : scans) {
        for (int slot = 0; slot < scan.slots; ++slot) {
            COrgItem item;
            item.m_ID = COrgItem::MakeKey(slot, scan.kind->cls);
            // The returned bool is passed over because false would not tell an empty slot, which
            // is normal, from a refused one, which ends the scan.
            Read(*scan.kind, item);
            if (outcome == ReadOutcome::Truncated)
                m_observer.Warning("warning: the reply for slot " + std::to_string(slot) + " of " + scan.kind->place +
                                   " was cut at the reply buffer");
            // The first slot without a usable answer ends everything. Treating it as empty would
            // make ReplaceMirror drop an item that the handset may still hold.
            if (outcome == ReadOutcome::Refused || outcome == ReadOutcome::Unreadable) {
                m_observer.Complete();
                return Fail(op, Fault::Handset, ReadFailure(outcome, slot, *scan.kind) + "; the mirror is left as it was", slot);
            }
            // A truncated item is kept after its warning. Empty slots add nothing to the list but
            // still count as a step, so that progress reaches the full range.
            if (!IsEmpty(outcome)) scan.items.push_back(item);
            m_observer.Step(++done);
        }
    }
    m_observer.Complete();
    return error;
}

// Deletes the scanned kinds' rows and writes the scanned items in one transaction. Each early
// return leaves before Commit, so the mirror shows either the old state or the new one; rows of
// kinds that were not scanned stay.
Error OrganiserWorkflows::ReplaceMirror(const std::vector<OrgScan>& scans, EOperationType op) {
    auto& mirror = m_session.m_PhoneOrg;
    rowset::Transaction transaction(mirror.GetRowset());
    if (!transaction.IsActive()) return Fail(op, Fault::Table, "cannot update the mirror: " + transaction.LastError(), -1, transaction.LastCode());
    // The rows of every class a scanned kind holds.
    std::vector<std::uint32_t> classes;
    // Tries each class value the key can hold. A schedule scan yields two classes, schedule and
    // anniversary, so an entry that changed from one to the other leaves no second row behind.
    for (std::uint32_t cls = 0; cls <= COrgItem::kClassMask; ++cls)
        if (std::any_of(scans.begin(), scans.end(), [cls](const OrgScan& s) { return BelongsTo(static_cast<OrgClass>(cls), *s.kind); }))
            classes.push_back(cls);
    // Rows are chosen by the class bits of the key alone, whatever their slot, so rows of slots
    // that have since become empty go too.
    if (mirror.DeleteWhere({{"OrgKey", COrgItem::kClassShift, COrgItem::kClassMask, classes}}) != S_OK)
        return Fail(op, Fault::Table, "cannot update the mirror: " + mirror.GetRowset().LastError(), -1, mirror.GetRowset().LastCode());
    for (const OrgScan& scan : scans)
        for (const COrgItem& item : scan.items)
            if (!Record(item))  // the rewrite rolls back whole
                return Fail(op, Fault::Table, "cannot update the mirror: " + mirror.GetRowset().LastError(), item.Index(), mirror.GetRowset().LastCode());
    if (transaction.Commit() != S_OK) return Fail(op, Fault::Table, "cannot update the mirror: " + transaction.LastError(), -1, transaction.LastCode());
    return {};
}

// The mirror is replaced only after every slot of every kind was read. With an error set, kinds
// may be incomplete, so callers check the error before they use it.
OrgLoad OrganiserWorkflows::LoadKinds(const std::vector<const org::KindInfo*>& kinds, EOperationType op) {
    OrgLoad load;
    load.error = ReadKinds(kinds, op, load.kinds);
    if (!load.error) load.error = ReplaceMirror(load.kinds, op);
    return load;
}

OrgLoad OrganiserWorkflows::Load(const std::vector<const org::KindInfo*>& kinds) { return LoadKinds(kinds, OP_LOAD); }

// Reads as Load does but leaves the mirror alone. The sync depends on this: it scans first, and
// calls Remirror only before its changes and at its end.
OrgLoad OrganiserWorkflows::Scan(const std::vector<const org::KindInfo*>& kinds) {
    OrgLoad load;
    load.error = ReadKinds(kinds, m_session.m_app.m_eOperation, load.kinds);
    return load;
}

Error OrganiserWorkflows::Remirror(const std::vector<OrgScan>& scans) { return ReplaceMirror(scans, m_session.m_app.m_eOperation); }

// The handset answers an empty slot with ERROR, and so may a passing refusal of a slot that
// holds an item: the slot the mirror gives as free is read once more before it is written.
int OrganiserWorkflows::FreeSlot(const org::KindInfo& k, OrgClass cls, int slots, Error& error) {
    const ReadOutcome& outcome = m_session.m_app.m_eLastRead;
    // The loop moves on because an occupied slot is recorded in the mirror before the next round.
    // If the mirror gives slot 4 as free but slot 4 holds an item, its row is added and
    // GetOrgFreeIndex then has to name another. Without that row the same slot would come back
    // forever, which is why a failed Record returns.
    for (;;) {
        const int slot = m_session.GetOrgFreeIndex(cls);
        // GetOrgFreeIndex looks through numbers 0 to 199 whatever the handset's size, so its
        // answer is held against the real count: with 20 slots, an answer of 20 means full, just
        // as -1 does.
        if (slot < 0 || slot >= slots) {
            error = Fail(OP_WRITE, Fault::Full, std::string("no slot of ") + k.place + " is free");
            return -1;
        }
        COrgItem probe;
        probe.m_ID = COrgItem::MakeKey(slot, k.cls);
        Read(k, probe);
        if (IsEmpty(outcome)) return slot;
        // Neither empty nor an item: the slot's content is unknown, so it is not written and the
        // search ends with the handset's fault.
        if (!Answered(outcome)) {
            error = Fail(OP_WRITE, Fault::Handset, ReadFailure(outcome, slot, k), slot);
            return -1;
        }
        m_observer.Warning("warning: slot " + std::to_string(slot) + " of " + k.place + " read as empty, but holds \"" +
                           Printable(probe.m_strText) + "\"; it is kept");
        if (!Record(probe)) {
            error = Fail(OP_WRITE, Fault::Table,
                         "the mirror cannot record slot " + std::to_string(slot) + ": " + m_session.m_PhoneOrg.GetRowset().LastError(),
                         slot, m_session.m_PhoneOrg.GetRowset().LastCode());
            return -1;
        }
    }
}

// Takes one item through its checks, the write, the read-back and the mirror. A refusal is noted
// in result and ends this item only, so Write carries on with the next.
void OrganiserWorkflows::WriteOne(const COrgItem& given, const org::KindInfo& k, int slots, const OrgWriteOptions& options,
                                  OrgWrite& result) {
    // Keeps the warning, the refused list and the skipped count in step. It returns nothing, which
    // lets the checks below leave with "return refuse(...)".
    const auto refuse = [&](Fault fault, const std::string& why) {
        const std::string text = NotWritten(given, why);
        m_observer.Warning(text);
        result.refused.push_back({given, fault, why});
        ++result.skipped;
    };
    // Tested before any slot is looked for, so an item that cannot be sent costs no handset
    // traffic and gets a reason that names the character at fault.
    if (!Travels(k, given))
        return refuse(Fault::Handset, std::string("its text holds a quotation mark ") +
                                          (k.cls == ORG_MEMO ? "(a memo cannot hold one)" : "followed by a comma") +
                                          ", or its contact a comma or line end");
    // The check is made against the mirror, not the handset. It relies on the load at the start of
    // Write and on each written item being recorded at once.
    const pim_check_count_type fits = m_session.CheckWritableOrg(given, m_session.m_PhoneOrg);
    if (fits == PIM_CHECK_DAY_FULL)
        return refuse(Fault::Full, "its day already holds " + std::to_string(org::kScheduleDayLimit) + " schedule entries");
    if (fits != PIM_CHECK_OK) return refuse(Fault::Full, std::string(k.place) + " is full");
    Error why;
    const int slot = FreeSlot(k, given.Class(), slots, why);
    if (slot < 0) return refuse(why.fault, why.cause);
    COrgItem item = given;
    // The PC index gives way to the handset slot: PC item 12 going to slot 4 gets a key for slot
    // 4. given keeps the old index, which the messages and the result use.
    item.m_ID = COrgItem::MakeKey(slot, given.Class());
    if (!(m_session.*k.writer)(item)) {
        const std::string why = "the handset refused item " + std::to_string(given.Index()) + " \"" + Printable(given.m_strText) +
                                "\" at slot " + std::to_string(slot) + " of " + k.place;
        m_observer.Warning(why);
        result.refused.push_back({given, Fault::Handset, why});
        ++result.skipped;
        return;
    }
    // Counted as soon as the handset accepts the item. A failed read-back adds to unconfirmed and
    // does not take it from written again.
    ++result.written;
    const StopHold hold;  // a stop waits for the read-back that records it
    // The mirror records it at once, as the handset keeps it, so a failure later loses none of
    // what was written.
    OrgWritten written{given, item, slot, false};
    COrgItem stored;
    stored.m_ID = item.m_ID;
    // Without a read-back nothing goes into the mirror, since what the handset kept is not known.
    // The item still enters result.items, with confirmed left false.
    if (!Read(k, stored)) {
        ++result.unconfirmed;
        m_observer.Warning("warning: item \"" + Printable(given.m_strText) + "\" was written to slot " + std::to_string(slot) +
                           " of " + k.place + " but could not be read back; LOAD the organiser to see it in the mirror");
    } else {
        written.stored = stored;
        written.confirmed = true;
        // A mirror failure does not undo the handset's write: the item is listed as lost for the
        // summary in Write, and the stored callback still runs.
        if (!Record(stored))
            result.lost.push_back("\"" + Printable(given.m_strText) + "\" at slot " + std::to_string(slot) + " of " + k.place);
        if (options.stored) options.stored(given, stored);
    }
    result.items.push_back(std::move(written));
}

// Reads the PC rows, loads the kinds they need, then writes item by item. Failures of single items
// are gathered in result and turned into one error at the end.
OrgWrite OrganiserWorkflows::Write(const OrgWriteOptions& options) {
    OrgWrite result;
    // The PC table is read before the handset is asked anything, so a table that cannot be read
    // ends the run without traffic.
    const auto pc = Rows(m_session.m_PCOrg, result.error);
    if (!pc) return result;
    std::vector<COrgItem> items = *pc;
    // The filter sees the index alone, not the class, so items of different classes that share an
    // index are all kept or all dropped.
    if (options.takes) std::erase_if(items, [&options](const COrgItem& i) { return !options.takes(i.Index()); });
    std::vector<const org::KindInfo*> kinds;
    // Each kind is listed once, so its slots are scanned once: a schedule entry and an anniversary
    // on a long-record handset share one scan. An item without a kind adds none here and is
    // refused in the loop below.
    for (const COrgItem& item : items)
        if (const org::KindInfo* k = KindFor(item.Class()); k && std::find(kinds.begin(), kinds.end(), k) == kinds.end())
            kinds.push_back(k);
    // A fresh look at each kind written to: only a slot this load saw free is written.
    const OrgLoad load = LoadKinds(kinds, OP_WRITE);
    if (load.error) {
        result.error = load.error;
        return result;
    }
    // Set once the PC rows and the handset have both been read; while it is false, no item has
    // been sent.
    result.tried = true;
    // Matches by address, which works because the scans carry the same pointers that KindFor
    // gives. A count of 0 would make FreeSlot report the kind as full.
    const auto slotsOf = [&load](const org::KindInfo* k) {
        for (const OrgScan& s : load.kinds)
            if (s.kind == k) return s.slots;
        return 0;
    };
    m_observer.Range(static_cast<long>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) {
        m_observer.Step(static_cast<long>(i));
        const COrgItem& item = items[i];
        if (const org::KindInfo* k = KindFor(item.Class())) {
            WriteOne(item, *k, slotsOf(k), options, result);
            continue;
        }
        // KindFor gave no kind, so the item is an alarm or an anniversary on a handset without
        // long records; it is refused and the run goes on.
        const std::string why = std::string("this handset keeps no ") + (item.Class() == ORG_ALARM ? "alarms" : "anniversaries");
        m_observer.Warning(NotWritten(item, why));
        result.refused.push_back({item, Fault::Handset, why});
        ++result.skipped;
    }
    m_observer.Step(static_cast<long>(items.size()));
    m_observer.Complete();
    // Only one error can be returned, so the gravest comes first: items the handset holds but the
    // mirror lacks, then refused items, then unconfirmed ones. The lists and counts in result
    // still show the rest.
    if (!result.lost.empty()) {
        result.lostCause = m_session.m_PhoneOrg.GetRowset().LastError();
        const int n = static_cast<int>(result.lost.size());
        result.error = Fail(OP_WRITE, Fault::Table,
                            "the mirror could not record " + std::to_string(n) + " " + Plural(n, "item", "items") +
                                " the handset now holds (" + result.lostCause + ")");
    } else if (!result.refused.empty()) {
        // Items the handset did not get: the memory full, or the handset's own refusal.
        const OrgRefused& first = result.refused.front();
        // The first refusal speaks for the run. Faults other than Full are given as Handset here,
        // while each item's own fault stays in result.refused.
        result.error = Fail(OP_WRITE, first.fault == Fault::Full ? Fault::Full : Fault::Handset, first.why,
                            first.item.Index());
    } else if (result.unconfirmed) {
        result.error = Fail(OP_WRITE, Fault::Unknown, "items were written but could not be read back");
    }
    return result;
}

// The mirror row of slot N of a kind, by its whole key; null when the mirror has none (or
// cannot be read: said, and the handset's change stands).
std::optional<COrgItem> OrganiserWorkflows::MirrorRow(const org::KindInfo& k, int slot) {
    Error error;
    const auto rows = Rows(m_session.m_PhoneOrg, error);
    if (!rows) {
        m_observer.Warning(error.cause);
        return std::nullopt;
    }
    // The class is matched through BelongsTo because slot 4 of the schedule may be stored under
    // the anniversary class; a search by the key of k.cls would miss that row.
    for (const COrgItem& row : *rows)
        if (row.Index() == slot && BelongsTo(row.Class(), k)) return row;
    return std::nullopt;
}

// Confirms that the slot exists and reads it once. mustHold decides whether an empty slot is an
// error. The outcome of the read stays in m_eLastRead, where Delete picks it up.
Error OrganiserWorkflows::CheckSlot(const org::KindInfo& k, int slot, bool mustHold, EOperationType op) {
    Error error;
    const auto counts = SlotInfo(op, error);
    if (!counts) return error;
    const std::string place = k.place;
    // Slots count from 0: with 20 slots, 19 is the last one accepted and 20 is reported as
    // missing.
    if (slot >= counts->Of(k.cls))
        return Fail(op, Fault::Missing,
                    place + " has slots 0 to " + std::to_string(counts->Of(k.cls) - 1) + "; there is no slot " + std::to_string(slot),
                    slot);
    COrgItem probe;
    probe.m_ID = COrgItem::MakeKey(slot, k.cls);
    Read(k, probe);
    const ReadOutcome outcome = m_session.m_app.m_eLastRead;
    if (IsEmpty(outcome)) {
        if (!mustHold) return error;
        return Fail(op, Fault::Missing, "slot " + std::to_string(slot) + " of " + place + " holds nothing (WRITE adds items)", slot);
    }
    if (!Answered(outcome)) return Fail(op, Fault::Handset, ReadFailure(outcome, slot, k), slot);
    return error;
}

// item is taken by value because its key is rewritten for the slot. An error does not always mean
// that nothing happened: when the mirror fails after the write, changed is true and error is set
// as well.
OrgChange OrganiserWorkflows::Modify(const org::KindInfo& k, int slot, COrgItem item) {
    OrgChange change;
    const std::string where = "slot " + std::to_string(slot) + " of " + k.place;
    // The slot and the kind are the caller's; the class may be the schedule's anniversary on a
    // long-record handset.
    const OrgClass cls = BelongsTo(item.Class(), k) && KindFor(item.Class()) == &k ? item.Class() : k.cls;
    // Index and class are replaced while the item's kind byte is carried over, so a PC item 12
    // sent to slot 4 keeps that byte.
    item.m_ID = COrgItem::MakeKey(slot, cls, item.Kind());
    if (!Travels(k, item)) {
        change.error = Fail(OP_MODIFY, Fault::Handset,
                            "not written: its text holds a quotation mark followed by a comma (a memo: any quotation mark), or its contact a comma or line end",
                            slot);
        return change;
    }
    // An empty slot is an error here, so an edit cannot turn into a new item in a slot that was
    // emptied meanwhile.
    if ((change.error = CheckSlot(k, slot, true, OP_MODIFY))) return change;
    if (!(m_session.*k.writer)(item)) {
        change.error = Fail(OP_MODIFY, Fault::Handset, "the handset refused the item at " + where, slot);
        return change;
    }
    // Set before the mirror is touched, since from here on the handset holds the new item whatever
    // happens to the table.
    change.changed = true;
    auto& mirror = m_session.m_PhoneOrg;
    const auto row = MirrorRow(k, slot);
    rowset::Transaction transaction(mirror.GetRowset());
    // With the same key the row is updated in place. When a schedule entry becomes an anniversary
    // the class in the key changes, so the old row is deleted and a new one written, both in one
    // transaction; with no row at all, one is simply added.
    if (row && row->m_ID == item.m_ID) {
        m_session.ModifyOrgToDB(item, mirror);
    } else {
        if (row) m_session.DeleteOrgFromDB(*row, mirror, 0);
        m_session.WriteOrgToDB(item, mirror);
    }
    // The order matters: a failed change skips Commit, so the transaction is left uncommitted and
    // the mirror keeps its former row.
    if (mirror.GetRowset().LastChange() != S_OK || transaction.Commit() != S_OK) {
        const std::string why = transaction.LastError().empty() ? mirror.GetRowset().LastError() : transaction.LastError();
        change.error = Fail(OP_MODIFY, Fault::Table,
                            "the mirror could not record the change of " + where + " (" + why +
                                "); a LOAD of the organiser will bring it up to date",
                            slot);
    }
    return change;
}

OrgChange OrganiserWorkflows::Delete(const org::KindInfo& k, int slot) {
    OrgChange change;
    // mustHold is false so that an empty slot gets through to the branch below, which still has a
    // mirror row to clear.
    if ((change.error = CheckSlot(k, slot, false, OP_DELETE))) return change;
    // Uses the outcome CheckSlot's read left behind, so no other handset read may come between the
    // two.
    const bool empty = IsEmpty(m_session.m_app.m_eLastRead);
    const auto row = MirrorRow(k, slot);
    const std::string where = "slot " + std::to_string(slot) + " of " + k.place;
    // The handset has nothing to delete, but a row the mirror still shows for the slot is removed.
    // changed stays false and the caller gets a Missing fault.
    if (empty) {
        if (row) m_session.DeleteOrgFromDB(*row, m_session.m_PhoneOrg, 0);
        change.error = Fail(OP_DELETE, Fault::Missing, where + " holds nothing; nothing deleted", slot);
        return change;
    }
    COrgItem item;
    item.m_ID = COrgItem::MakeKey(slot, k.cls);
    if (!(m_session.*k.remover)(item)) {
        change.error = Fail(OP_DELETE, Fault::Handset, "the handset refused to delete " + where, slot);
        return change;
    }
    change.changed = true;
    // The row is deleted by its own key, not by item's, because it may carry the anniversary class
    // where item carries the kind's.
    if (row) m_session.DeleteOrgFromDB(*row, m_session.m_PhoneOrg, 0);
    return change;
}

// Loads the kinds afresh first, so delete commands go only to slots that hold an item, and a
// failed load deletes nothing.
OrgDeleteAll OrganiserWorkflows::DeleteAll(const std::vector<const org::KindInfo*>& kinds) {
    OrgDeleteAll result;
    const OrgLoad load = LoadKinds(kinds, OP_DELETEALL);
    if ((result.error = load.error)) return result;
    for (const OrgScan& scan : load.kinds) {
        int deleted = 0;
        for (const COrgItem& stored : scan.items) {
            // The remover takes a reference it may change, so it gets a copy; stored must keep its
            // key for the mirror's delete.
            COrgItem item = stored;
            if (!(m_session.*scan.kind->remover)(item)) {
                // A refusal does not stop the loop; the item's mirror row stays, as the handset
                // still holds it.
                ++result.refused;
                continue;
            }
            // Each confirmed delete leaves the mirror at once.
            m_session.DeleteOrgFromDB(stored, m_session.m_PhoneOrg, 0);
            ++deleted;
        }
        // Each kind gets an entry, even with a count of 0.
        result.deleted.emplace_back(scan.kind, deleted);
    }
    if (result.refused)
        result.error = Fail(OP_DELETEALL, Fault::Handset,
                            "the handset refused to delete " + std::to_string(result.refused) + " " +
                                Plural(result.refused, "item", "items"));
    return result;
}

// Without an index the whole PC table is emptied, and kind plays no part. With an index, kind
// narrows the match; if it is null, items of every class with that index go.
OrgPcDelete OrganiserWorkflows::DeleteFromPc(std::optional<int> index, const org::KindInfo* kind) {
    const EOperationType op = index ? OP_DELETE : OP_DELETEALL;
    auto& pc = m_session.m_PCOrg;
    // One rule for both uses: DeleteFromPcTable gets it, and the loop below picks its rows by it.
    // It needs only the key column, not the whole item.
    const auto doomed = [&](PimMdb::COrganiser& t) {
        COrgItem key;
        key.m_ID = static_cast<std::uint32_t>(t.m_OrgKey);
        return !index || (key.Index() == *index && (!kind || BelongsTo(key.Class(), *kind)));
    };
    const PcDeleteOutcome out = DeleteFromPcTable(pc, doomed, [&] {
        if (!index) {
            m_session.DeleteOrgFromDB(COrgItem(), pc, 1);
            return;
        }
        // The rows first, then each through the mapping (which walks the table).
        std::vector<COrgItem> rows;
        for (HRESULT hr = pc.MoveFirst(); hr == S_OK; hr = pc.MoveNext())
            if (doomed(pc)) m_session.ReadOrgFromDB(pc, rows.emplace_back());
        for (const COrgItem& row : rows) m_session.DeleteOrgFromDB(row, pc, 0);
    });
    OrgPcDelete result;
    result.deleted = out.deleted;
    // A table failure goes before a missing item, since after a failure it is not certain that the
    // item was absent.
    if (!out.failure.empty()) result.error = Fail(op, Fault::Table, out.failure, index.value_or(-1), out.sqliteCode);
    else if (out.missing) result.error = Fail(op, Fault::Missing, "the PC table holds no such item", index.value_or(-1));
    return result;
}

}  // namespace zdz
