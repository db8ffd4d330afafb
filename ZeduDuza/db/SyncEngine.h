#pragma once
// One memory of the handset and a PC side kept equal both ways, with what the last sync left
// as the base, for any family: the rules are written here once, and a family brings only what
// is its own.
//
// The rules. A change made on one side only goes to the other; an entry new on one side is
// created on the other; one deleted on one side and unchanged on the other is deleted there.
// Where both sides changed an entry differently (or one deleted what the other changed)
// nothing changes for it: the conflict is given back, again on every sync, until the two are
// equal or a side is preferred (--prefer). Entries equal on both sides and paired with nothing
// are paired. Each side is compared as the memory keeps it (the family's form), so that a
// memory's limits never pass for a change and never flow back to the PC side.
//
// The order. The handset is read whole first, then the PC side and the base, then the plan is
// made; a dry run stops there. The PC side's changes go in one transaction with the pairs they
// make; the handset's go one by one, each recorded in the sync state (its intent) before it is
// sent and paired after its read-back, so that the next sync settles an interrupted one by
// what the handset then holds. Each change is told through made once it is done.
//
// How a family plugs in (Item: its entry type, one for both sides):
//   - a SyncForm<Item>: an entry's fields as the memory keeps them (KeptField, compared by
//     HeldAs), its fingerprint, its name, and the PC entry with the handset's real changes;
//   - a SyncHandset<Item>: the memory read whole (entries by location), an entry's record id,
//     which PC entries of no memory it takes and why it refuses one, the entry placed at a
//     location, and its delete, its write (with read-back) and the end of a run;
//   - a SyncPcSide<Item>: the PC entries by index in the form they are compared in, the sync
//     state kept beside them, and a transaction in which entries are created, updated and
//     removed (the PC table today; a folder of files is a second implementation of it).
// Then:
//   zdz::SyncOutcome out = zdz::RunSync<CPboItem>(form, handset, pc, observer, options);
// The engine prints nothing: families' tasks print the changes (made) and the outcome.

#include <zeduduza/db/SyncState.h>
#include <zeduduza/framework/CString.h>
#include <zeduduza/record/Outcome.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zdz {

enum class SyncSide { Handset, Pc };
enum class SyncAction { Create, Update, Delete };

// One field of an entry as a memory keeps it ("name", "number 2", "text"), before and after a
// change; in a conflict, before is the handset's value and after the PC's.
struct SyncField {
    std::string field, before, after;
};

struct SyncChange {
    SyncSide to = SyncSide::Handset;
    SyncAction action = SyncAction::Update;
    std::string name;                // the entry's name, as the side it comes from gives it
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
    std::optional<SyncSide> deleted;  // the side that deleted the entry, where one did
};

// What one sync of one memory did or, in a dry run, would do.
struct SyncOutcome {
    Error error;                        // set: what stopped it (the changes say what was done)
    std::vector<SyncChange> changes;    // the plan, in the order it is carried out
    std::vector<SyncConflict> conflicts;
    std::vector<std::string> refused;   // PC entries the memory cannot take, each with why
    int paired = 0;                     // entries equal on both sides paired this run
    int settled = 0;                    // handset changes of an interrupted sync found done
    int failed = 0;                     // changes tried and not done
};

// One field a memory keeps, with the limit the handset reported for it (0: none said).
struct KeptField {
    std::string name;           // in the person's words: "name", "number 2", "number 2's type", "e-mail 1"
    CString value;
    int limit = 0;
    bool dropsWhenLong = false;  // a value over the limit is not kept at all (an e-mail), rather than cut
    int slot = 0;                // a number (or its type): which of the five; 0 none
    bool type = false;           // a code, kept as it is or not at all
};

// Whether what the handset holds of a field is the value given, as the memory keeps it: the
// same, or cut where the value given is longer than the memory takes (by the handset's own
// count where it reported no limit; an over-long value that drops may be dropped whole).
// With known, a cut counts only within a limit the handset reported: where one side alone
// changed, a value that is another's start is that side's edit unless the limit explains it.
bool HeldAs(const KeptField& held, const KeptField& given, bool known = false);

// What a family keeps of an entry; both sides' entries go through it.
template <class Item>
class SyncForm {
public:
    virtual ~SyncForm() = default;
    // The fields, in the order they are told; the same fields for every entry of a memory.
    virtual std::vector<KeptField> Fields(const Item& entry) const = 0;
    // A fingerprint of what the memory keeps of an entry.
    virtual std::string Print(const Item& entry) const = 0;
    // The entry's name in change lines.
    virtual std::string Name(const Item& entry) const = 0;
    // The PC entry with the handset's real changes: a field the handset holds as the PC's
    // value stays the PC's; one it changed takes its place, where the PC entry keeps it.
    // known: a cut counts only within a reported limit (as HeldAs).
    virtual Item Merged(const Item& pc, const Item& handset, bool known) const = 0;
    // Whether the handset's entry is the one given, as the memory keeps it.
    bool Same(const Item& held, const Item& given, bool known = false) const {
        const auto h = Fields(held), g = Fields(given);
        for (std::size_t i = 0; i < h.size() && i < g.size(); ++i)
            if (!HeldAs(h[i], g[i], known)) return false;
        return h.size() == g.size();
    }
};

// What a handset write came to.
enum class SyncWrite { Refused, NotReadBack, Stored };

template <class Item>
class SyncHandset {
public:
    virtual ~SyncHandset() = default;
    // The memory read whole: its entries by location.
    virtual Error Read(std::map<int, Item>& entries) = 0;
    // A location a pair of the base holds, which the read found empty by an answer a fault
    // gives too (a plain ERROR where an empty location answers ERROR): read once more, so that
    // a refused read does not pass for a delete on the handset. What it holds goes to entries.
    virtual Error ReadAgain(int /*location*/, std::map<int, Item>& /*entries*/) { return {}; }
    // The handset's own id of the entry at its location (a contact's record index); a pair
    // whose record differs from what its location now holds is not paired with it.
    virtual int Record(const Item& entry) const = 0;
    // Whether a PC entry that belongs to no memory comes to this one.
    virtual bool TakesNew(const Item& pc) const = 0;
    // Why PC entry index cannot go to this memory, as told; "" when it can.
    virtual std::string Refusal(int index, const Item& pc) const = 0;
    // The PC entry as it is sent to location: over held (an update), or new (held null).
    virtual Item At(const Item& pc, int location, const Item* held) const = 0;
    // Once the plan is to be carried out, before either side changes.
    virtual Error BeforeChanges() { return {}; }
    // Before the first handset change; after the PC side committed.
    virtual void Begin() {}
    // A delete; false with why.
    virtual bool Delete(const Item& entry, int location, std::string& why) = 0;
    // Where a write goes: location for an update, a free location for a create; none with why
    // (Full() tells when the memory is full).
    virtual std::optional<int> Place(bool create, int location, std::string& why) = 0;
    // The write of item at location, with its read-back in back.
    virtual SyncWrite Write(const Item& item, int location, bool create, Item& back) = 0;
    virtual bool Full() const { return false; }
    // After the last change: now is what the memory holds.
    virtual Error Finish(const std::map<int, Item>& now) = 0;
};

// A PC side's transaction: what was done in it stays only once committed.
class SyncPcTransaction {
public:
    virtual ~SyncPcTransaction() = default;
    virtual bool Commit() = 0;
    // Why the commit failed ("" where the side tells it), and the table's own code.
    virtual std::string LastError() const = 0;
    virtual int LastCode() const = 0;
};

template <class Item>
class SyncPcSide {
public:
    virtual ~SyncPcSide() = default;
    // The PC entries by index, as they are compared with the handset's.
    virtual Error Entries(std::map<int, Item>& entries) = 0;
    // The indexes of entries the side holds but could not read (after Entries): their pairs
    // stay as they are, neither side's entry is changed for them.
    virtual std::set<int> Unread() const { return {}; }
    // The sync state of this handset and this side, kept where the transaction reaches it.
    virtual SyncState& State() = 0;
    // A transaction for the changes below and the state's; null with LastError.
    virtual std::unique_ptr<SyncPcTransaction> Begin() = 0;
    // item created: its index in index.
    virtual bool Create(const Item& item, int& index) = 0;
    virtual bool Update(int index, const Item& before, const Item& item) = 0;
    virtual bool Remove(int index, const Item& before) = 0;
    virtual std::string LastError() const = 0;
    virtual int LastCode() const { return 0; }
};

template <class Item>
struct SyncRunOptions {
    Family family = Family::Phonebook;
    EOperationType operation = OP_LOAD;
    std::string memory;                 // the memory's word in the sync state ("ME", "SM", "schedule")
    std::optional<SyncSide> prefer;     // settles every conflict this way
    // Settles the conflict of the entry of that name (as its conflict lines name it) this
    // way, before prefer; one that names no conflict, or more than one, stops the sync
    // before anything changes.
    std::map<std::string, SyncSide> take;
    bool dryRun = false;                // the plan only: neither side nor the sync state changes
    // Each change once it is done: the PC side's when they commit, the handset's after each
    // read-back (a run only; a dry run gives its plan in the result).
    std::function<void(const SyncChange&)> made;
    // Each entry the handset took, as the PC gave it and as the handset keeps it.
    std::function<void(const Item& given, const Item& stored)> stored;
};

namespace sync_detail {

std::string Utf8(const CString& text);

// The fields the handset holds otherwise than the PC: before the handset's, after the PC's.
std::vector<SyncField> Differences(const std::vector<KeptField>& handset, const std::vector<KeptField>& pc, bool known = false);
// Every field of one side, the other side's deleted.
std::vector<SyncField> OneSided(const std::vector<KeptField>& fields, bool handsetHasIt);
// The fields in which two PC versions differ: before from a, after from b.
std::vector<SyncField> Changed(const std::vector<KeptField>& a, const std::vector<KeptField>& b);

SyncChange Change(SyncSide to, SyncAction action, std::string name, std::vector<SyncField> fields, int pcIndex, int location);
SyncPair Pair(int pcIndex, const std::string& memory, std::optional<int> record, std::optional<int> location, std::string pcPrint,
              std::string handsetPrint);

}  // namespace sync_detail

template <class Item>
SyncOutcome RunSync(const SyncForm<Item>& form, SyncHandset<Item>& hs, SyncPcSide<Item>& pcSide, Observer& observer,
                    const SyncRunOptions<Item>& options) {
    using namespace sync_detail;
    SyncOutcome result;
    const std::string& memoryWord = options.memory;
    const auto Print = [&form](const Item& c) { return form.Print(c); };
    const auto fail = [&](Fault fault, std::string cause, int sqlite = 0) {
        result.error = Error{options.family, options.operation, -1, fault, std::move(cause), sqlite};
        return result;
    };

    std::map<int, Item> handset;  // by location
    if (const Error e = hs.Read(handset)) return fail(e.fault, e.cause, e.sqliteCode);
    std::map<int, Item> pc;  // by index
    if (const Error e = pcSide.Entries(pc)) return fail(e.fault, e.cause, e.sqliteCode);
    const std::set<int> unread = pcSide.Unread();
    SyncState& state = pcSide.State();
    auto read = state.Read();
    if (!read) return fail(Fault::Table, "cannot read the sync state: " + state.LastError(), state.LastCode());
    std::vector<SyncPair> pairs = std::move(*read);
    for (const SyncPair& p : pairs)
        if (p.memory == memoryWord && p.record && p.location && !handset.count(*p.location))
            if (const Error e = hs.ReadAgain(*p.location, handset)) return fail(e.fault, e.cause, e.sqliteCode);

    const auto holds = [&](const SyncPair& p) -> const Item* {
        if (!p.record || !p.location) return nullptr;
        const auto found = handset.find(*p.location);
        return found != handset.end() && hs.Record(found->second) == *p.record ? &found->second : nullptr;
    };

    // What one line of the plan does besides its change.
    struct Step {
        SyncChange change;
        Item item{};                      // what the side changed takes (a PC delete: the entry)
        Item before{};                    // a PC update: the entry it replaces
        std::optional<SyncPair> pair;     // the pair afterwards (a create on the handset: before)
        std::optional<int> unpair;        // the pair row that goes (its PC index)
    };
    std::vector<Step> pcSteps, handsetSteps;
    std::vector<SyncPair> pairWrites;  // the PC transaction's pairs beside its steps
    std::vector<int> pairRemovals;
    std::set<int> claimedLocations, claimedPc, otherMemory;
    std::map<std::string, int> takes;  // how many conflicts each entry taken one way settled

    // An interrupted sync's handset changes, settled by what the handset now holds.
    for (SyncPair& p : pairs) {
        if (p.memory != memoryWord) {
            otherMemory.insert(p.pcIndex);
            continue;
        }
        if (p.intent.empty()) continue;
        const std::string intent = p.intent;
        p.intent.clear();
        if (intent == "create" && p.intentLocation) {
            const auto found = handset.find(*p.intentLocation);
            const bool taken = std::any_of(pairs.begin(), pairs.end(), [&](const SyncPair& o) {
                return &o != &p && o.memory == memoryWord && o.location == p.intentLocation && o.record;
            });
            // The location was free when it was chosen: an entry there now is the one written.
            if (found != handset.end() && !taken) {
                p.record = hs.Record(found->second);
                p.location = *p.intentLocation;
                p.pcPrint = p.intentPc;
                p.handsetPrint = Print(found->second);
                ++result.settled;
            }
        } else if (intent == "update") {
            if (const Item* there = holds(p)) {
                const std::string now = Print(*there);
                if (now == p.intentHandset || now != p.handsetPrint) {
                    p.pcPrint = p.intentPc;
                    p.handsetPrint = now;
                    ++result.settled;
                }
            }
        } else if (intent == "delete" && !holds(p)) {
            p.record.reset();
            p.location.reset();
            ++result.settled;
            if (!pc.count(p.pcIndex) && !unread.count(p.pcIndex)) {
                pairRemovals.push_back(p.pcIndex);
                p.memory.clear();  // gone on both sides
                continue;
            }
        }
        p.intentPc.clear();
        p.intentHandset.clear();
        p.intentLocation.reset();
        pairWrites.push_back(p);
    }

    const auto pcCreate = [&](int location, const Item& h) {
        Step step;
        step.change = Change(SyncSide::Pc, SyncAction::Create, form.Name(h), {}, 0, location);
        step.item = h;
        step.pair = Pair(0, memoryWord, hs.Record(h), location, Print(h), Print(h));
        pcSteps.push_back(step);
    };
    const auto handsetCreate = [&](int index, const Item& c) {
        Step step;
        step.change = Change(SyncSide::Handset, SyncAction::Create, form.Name(c), {}, index, -1);
        step.item = c;
        step.pair = Pair(index, memoryWord, std::nullopt, std::nullopt, Print(c), "");
        handsetSteps.push_back(step);
    };

    // Each pair by its base.
    for (const SyncPair& p : pairs) {
        if (p.memory != memoryWord) continue;
        const auto pcFound = pc.find(p.pcIndex);
        const Item* pcNow = pcFound != pc.end() ? &pcFound->second : nullptr;
        if (pcNow) claimedPc.insert(p.pcIndex);
        if (!p.record) continue;  // belongs to this memory, not on it: new on the PC side below
        const Item* hsNow = holds(p);
        if (hsNow) claimedLocations.insert(*p.location);
        if (!pcNow && unread.count(p.pcIndex)) continue;  // there, but not read: not a delete
        if (!pcNow && !hsNow) {
            pairRemovals.push_back(p.pcIndex);
            continue;
        }
        const bool pcChanged = pcNow && Print(*pcNow) != p.pcPrint;
        const bool hsChanged = hsNow && Print(*hsNow) != p.handsetPrint;
        const auto toHandset = [&] {
            Step step;
            step.change = Change(SyncSide::Handset, SyncAction::Update, form.Name(*pcNow),
                                 Differences(form.Fields(*hsNow), form.Fields(*pcNow), !hsChanged), p.pcIndex, *p.location);
            step.item = hs.At(*pcNow, *p.location, hsNow);
            step.pair = p;
            // A handset change given up for the PC's (--prefer pc, --take) is the handset's base
            // from now: a write that never landed must not look done by the change the handset
            // already had, and the next sync carries the PC's version again.
            step.pair->handsetPrint = Print(*hsNow);
            handsetSteps.push_back(step);
        };
        const auto toPc = [&] {
            Step step;
            step.item = form.Merged(*pcNow, *hsNow, false);
            // A handset edit that only a cut could explain, where no limit is known (a text
            // shortened), is still an edit.
            if (hsChanged && !pcChanged && Print(step.item) == Print(*pcNow)) step.item = form.Merged(*pcNow, *hsNow, true);
            step.before = *pcNow;
            step.change = Change(SyncSide::Pc, SyncAction::Update, form.Name(step.item), Changed(form.Fields(*pcNow), form.Fields(step.item)),
                                 p.pcIndex, *p.location);
            step.pair = p;
            step.pair->pcPrint = Print(step.item);
            step.pair->handsetPrint = Print(*hsNow);
            pcSteps.push_back(step);
        };
        const auto deleteHandset = [&] {
            Step step;
            step.change = Change(SyncSide::Handset, SyncAction::Delete, form.Name(*hsNow), {}, p.pcIndex, *p.location);
            step.item = *hsNow;
            step.pair = p;
            handsetSteps.push_back(step);
        };
        const auto deletePc = [&] {
            Step step;
            step.change = Change(SyncSide::Pc, SyncAction::Delete, form.Name(*pcNow), {}, p.pcIndex, -1);
            step.item = *pcNow;
            step.before = *pcNow;
            step.unpair = p.pcIndex;
            pcSteps.push_back(step);
        };
        const Item& named = hsNow ? *hsNow : *pcNow;
        // The side that settles a conflict of this entry, if one does.
        const auto settles = [&]() -> std::optional<SyncSide> {
            const auto taken = options.take.find(form.Name(named));
            if (taken == options.take.end()) return options.prefer;
            ++takes[taken->first];
            return taken->second;
        };
        const auto conflict = [&](std::string what, std::vector<SyncField> fields) {
            std::optional<SyncSide> deleted;
            if (!hsNow) deleted = SyncSide::Handset;
            if (!pcNow) deleted = SyncSide::Pc;
            result.conflicts.push_back({form.Name(named), std::move(what), std::move(fields), p.pcIndex, *p.location, deleted});
        };
        if (pcNow && hsNow) {
            if (!pcChanged && !hsChanged) continue;
            // One side's edit is carried unless a limit the handset reported explains the other
            // side's value (a text appended to on the PC, where no limit is known, is an edit).
            if (form.Same(*hsNow, *pcNow, !(pcChanged && hsChanged))) {
                // Both changed alike (or the PC only beyond what the memory keeps): only the base moves.
                SyncPair moved = p;
                moved.pcPrint = Print(*pcNow);
                moved.handsetPrint = Print(*hsNow);
                pairWrites.push_back(moved);
            } else if (pcChanged && !hsChanged) {
                toHandset();
            } else if (!pcChanged) {
                toPc();
            } else if (const auto side = settles(); side == SyncSide::Handset) {
                toPc();
            } else if (side == SyncSide::Pc) {
                toHandset();
            } else {
                conflict("changed on both sides", Differences(form.Fields(*hsNow), form.Fields(*pcNow)));
            }
        } else if (!pcNow) {
            const auto side = hsChanged ? settles() : std::nullopt;
            if (!hsChanged || side == SyncSide::Pc) {
                deleteHandset();
            } else if (side == SyncSide::Handset) {
                pairRemovals.push_back(p.pcIndex);
                pcCreate(*p.location, *hsNow);
            } else {
                conflict("deleted on the PC, changed on the handset", OneSided(form.Fields(*hsNow), true));
            }
        } else {
            const auto side = pcChanged ? settles() : std::nullopt;
            if (!pcChanged || side == SyncSide::Handset) {
                deletePc();
            } else if (side == SyncSide::Pc) {
                handsetCreate(p.pcIndex, *pcNow);
            } else {
                conflict("deleted on the handset, changed on the PC", OneSided(form.Fields(*pcNow), false));
            }
        }
    }

    // Which PC entries this sync may give the memory: its own not on it, and those of no memory.
    std::set<int> ownUnpaired;
    for (const SyncPair& p : pairs)
        if (p.memory == memoryWord && !p.record && pc.count(p.pcIndex)) ownUnpaired.insert(p.pcIndex);
    const auto free = [&](int index) {
        if (ownUnpaired.count(index)) return !std::any_of(handsetSteps.begin(), handsetSteps.end(),
                                                          [&](const Step& st) { return st.change.pcIndex == index; });
        return !claimedPc.count(index) && !otherMemory.count(index);
    };
    // Equal on both sides and paired with nothing: paired.
    for (const auto& [location, h] : handset) {
        if (claimedLocations.count(location)) continue;
        for (const auto& [index, c] : pc) {
            if (!free(index) || !form.Same(h, c)) continue;
            pairWrites.push_back(Pair(index, memoryWord, hs.Record(h), location, Print(c), Print(h)));
            claimedLocations.insert(location);
            claimedPc.insert(index);
            ownUnpaired.erase(index);
            ++result.paired;
            break;
        }
        if (!claimedLocations.count(location)) pcCreate(location, h);
    }
    // New on the PC side.
    for (const auto& [index, c] : pc) {
        const bool own = ownUnpaired.count(index) > 0;
        if (!free(index) || (!own && !hs.TakesNew(c))) continue;
        if (std::string why = hs.Refusal(index, c); !why.empty()) {
            result.refused.push_back(std::move(why));
            continue;
        }
        handsetCreate(index, c);
    }
    // Each entry taken one way must be one conflict: a name of none, or of several, is a
    // choice the person did not make.
    for (const auto& [name, side] : options.take) {
        const int uses = takes.count(name) ? takes.at(name) : 0;
        if (uses == 1) continue;
        result.conflicts.clear();
        return fail(Fault::Missing, uses == 0 ? "no conflict is named '" + name + "'; nothing was changed"
                                              : std::to_string(uses) + " conflicts are named '" + name +
                                                    "'; settle them with --prefer, or make their names differ; nothing was changed");
    }
    for (const Step& st : pcSteps) result.changes.push_back(st.change);
    for (const Step& st : handsetSteps) result.changes.push_back(st.change);
    if (options.dryRun) return result;
    if (const Error e = hs.BeforeChanges()) return fail(e.fault, e.cause, e.sqliteCode);

    // The PC side, with every pair the plan makes, in one transaction.
    {
        const std::unique_ptr<SyncPcTransaction> transaction = pcSide.Begin();
        if (!transaction) return fail(Fault::Table, "cannot change the PC table: " + pcSide.LastError(), pcSide.LastCode());
        // What failed, in its own words: the PC side, the sync state or the commit (a full disk
        // often shows only there).
        std::string why;
        int code = 0;
        const auto failed = [&](const std::string& error, int errorCode) {
            why = error;
            code = errorCode;
            return false;
        };
        bool written = true;
        std::size_t i = 0;
        for (Step& st : pcSteps) {
            SyncChange& change = result.changes[i++];
            if (!written) break;
            if (st.change.action == SyncAction::Create) {
                int index = 0;
                written = pcSide.Create(st.item, index);
                if (written) change.pcIndex = st.pair->pcIndex = index;
            } else if (st.change.action == SyncAction::Update) {
                written = pcSide.Update(st.change.pcIndex, st.before, st.item);
            } else {
                written = pcSide.Remove(st.change.pcIndex, st.before);
            }
            if (!written) failed(pcSide.LastError(), pcSide.LastCode());
            if (st.pair) pairWrites.push_back(*st.pair);
            if (st.unpair) pairRemovals.push_back(*st.unpair);
        }
        for (const int index : pairRemovals)
            if (written && !state.Remove(index)) written = failed(state.LastError(), state.LastCode());
        for (const SyncPair& p : pairWrites)
            if (written && !state.Put(p)) written = failed(state.LastError(), state.LastCode());
        if (written && !transaction->Commit())
            written = failed(!transaction->LastError().empty() ? transaction->LastError() : pcSide.LastError(),
                             transaction->LastCode() ? transaction->LastCode() : pcSide.LastCode());
        if (!written) {
            for (std::size_t k = 0; k < pcSteps.size(); ++k) result.changes[k].failure = "not done: the PC table was left as it was";
            if (why.empty()) why = "the reason was not given";
            return fail(Fault::Table, "cannot change the PC table or the sync state: " + why + "; nothing was changed", code);
        }
        for (std::size_t k = 0; k < pcSteps.size(); ++k) {
            result.changes[k].done = true;
            if (options.made) options.made(result.changes[k]);
        }
    }

    // The handset, one change at a time, each recorded before it is sent.
    std::map<int, Item> final = handset;
    hs.Begin();
    bool fullTold = false;
    // The first write of the sync state that failed (a full disk): the run fails for it, not
    // for the handset.
    std::optional<Error> stateError;
    const auto stateFailed = [&](const std::string& what) {
        if (!stateError)
            stateError = Error{options.family, options.operation, -1, Fault::Table, "cannot write the sync state: " + state.LastError(),
                               state.LastCode()};
        return what + state.LastError();
    };
    for (std::size_t i = 0; i < handsetSteps.size(); ++i) {
        Step& st = handsetSteps[i];
        SyncChange& change = result.changes[pcSteps.size() + i];
        const auto notDone = [&](std::string why) {
            change.failure = std::move(why);
            ++result.failed;
            // A full memory is told once; the entries it leaves out are listed at the end.
            if (hs.Full() && fullTold) return;
            fullTold = fullTold || hs.Full();
            observer.Warning("\"" + change.name + "\" not synced: " + change.failure);
        };
        SyncPair pair = *st.pair;
        if (st.change.action == SyncAction::Delete) {
            pair.intent = "delete";
            if (!state.Put(pair)) {
                notDone(stateFailed("cannot record it in the sync state: "));
                continue;
            }
            std::string why;
            if (!hs.Delete(st.item, change.location, why)) {
                pair.intent.clear();
                state.Put(pair);
                notDone(why);
                continue;
            }
            final.erase(change.location);
            if (!state.Remove(pair.pcIndex)) {
                notDone(stateFailed("deleted, but the sync state could not follow: "));
                continue;
            }
            change.done = true;
            if (options.made) options.made(change);
            continue;
        }
        const bool create = st.change.action == SyncAction::Create;
        std::string why;
        const std::optional<int> placed = hs.Place(create, change.location, why);
        if (!placed) {
            notDone(why);
            continue;
        }
        const int location = *placed;
        const auto held = final.find(location);
        const Item item = create ? hs.At(st.item, location, nullptr) : hs.At(st.item, location, held != final.end() ? &held->second : nullptr);
        pair.intent = create ? "create" : "update";
        pair.intentPc = Print(st.item);
        pair.intentHandset = Print(item);
        pair.intentLocation = location;
        if (!state.Put(pair)) {
            notDone(stateFailed("cannot record it in the sync state: "));
            continue;
        }
        Item back{};
        const SyncWrite sent = hs.Write(item, location, create, back);
        if (sent != SyncWrite::Stored) {
            // Left as recorded: the next sync settles it by what the handset then holds.
            notDone(sent == SyncWrite::NotReadBack ? "written, but it could not be read back" : "the handset refused it");
            continue;
        }
        final[location] = back;
        pair.record = hs.Record(back);
        pair.location = location;
        pair.pcPrint = pair.intentPc;
        pair.handsetPrint = Print(back);
        pair.intent.clear();
        pair.intentPc.clear();
        pair.intentHandset.clear();
        pair.intentLocation.reset();
        change.location = location;
        if (options.stored) options.stored(st.item, back);
        if (!state.Put(pair)) {
            notDone(stateFailed("written, but the sync state could not record the pair: "));
            continue;
        }
        change.done = true;
        if (options.made) options.made(change);
    }
    if (const Error finished = hs.Finish(final); finished && !result.error)
        result.error = Error{options.family, options.operation, -1, finished.fault, finished.cause, finished.sqliteCode};
    if (stateError && !result.error) {
        result.error = *stateError;
        result.error.cause += "; " + std::to_string(result.failed) + " change" + (result.failed == 1 ? "" : "s") +
                              " not made on the handset, or not recorded (the next sync settles them)";
    }
    if (!result.error && result.failed)
        result.error = Error{options.family, options.operation, -1, hs.Full() ? Fault::Full : Fault::Handset,
                             std::to_string(result.failed) + " change" + (result.failed == 1 ? "" : "s") + " not made on the handset"};
    return result;
}

}  // namespace zdz
