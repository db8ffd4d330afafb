// The phonebook's sync of one memory with the PC table: the handset read, the plan made from
// each pair's base, then carried out (the PC side in one transaction, the handset one change
// at a time, each recorded before it is sent).

#include "phonebook/PhonebookSync.h"

#include "db/SyncState.h"
#include "link/Exchange.h"
#include "phonebook/MemoryForm.h"
#include "record/TargetScope.h"
#include "rowset/Database.h"
#include "rowset/Transaction.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>

namespace zdz {

namespace {

std::string Utf8(const CString& text) { return ToUtf8(text.str()); }

// The fields the handset holds otherwise than the PC: before the handset's, after the PC's.
std::vector<SyncField> Differences(const MemoryForm& form, const CPboItem& handset, const CPboItem& pc) {
    const auto h = form.Fields(handset), p = form.Fields(pc);
    std::vector<SyncField> out;
    for (std::size_t i = 0; i < h.size(); ++i)
        if (!MemoryForm::Holds(h[i], p[i])) out.push_back({h[i].name, Utf8(h[i].value), Utf8(p[i].value)});
    return out;
}

// The PC entry with the handset's real changes: a field the handset holds as the PC's value
// stays the PC's; one it changed takes its place, in the field the PC copy keeps it in (the
// SIM's number replaces the PC's first number, whichever that is).
CPboItem Merged(const MemoryForm& form, const CPboItem& pc, const CPboItem& handset) {
    CPboItem merged = pc;
    const auto h = form.Fields(handset), p = form.Fields(pc);
    for (std::size_t i = 0; i < h.size(); ++i) {
        if (MemoryForm::Holds(h[i], p[i])) continue;
        const KeptField& f = h[i];
        if (f.name == "name") merged.m_strName = f.value;
        else if (f.type) merged.NumberType(f.slot) = handset.NumberType(f.slot);
        else if (f.slot && form.Sim()) merged.Number(p[i].slot) = f.value;
        else if (f.slot) {
            merged.Number(f.slot) = f.value;
            merged.NumberType(f.slot) = handset.NumberType(f.slot);
        } else if (f.name == "e-mail 1") merged.m_strEmail1 = f.value;
        else if (f.name == "e-mail 2") merged.m_strEmail2 = f.value;
        else if (f.name == "URL") merged.m_strUrl = f.value;
        else if (f.name == "note") merged.m_strNote = f.value;
    }
    return merged;
}

// Every field of one side, the other side's deleted.
std::vector<SyncField> OneSided(const MemoryForm& form, const CPboItem& c, bool handsetHasIt) {
    std::vector<SyncField> out;
    for (const KeptField& f : form.Fields(c)) {
        const std::string value = Utf8(f.value);
        if (!value.empty()) out.push_back({f.name, handsetHasIt ? value : "", handsetHasIt ? "" : value});
    }
    return out;
}

// The fields in which two PC versions differ: before from a, after from b.
std::vector<SyncField> Changed(const MemoryForm& form, const CPboItem& a, const CPboItem& b) {
    const auto x = form.Fields(a), y = form.Fields(b);
    std::vector<SyncField> out;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (x[i].value != y[i].value) out.push_back({x[i].name, Utf8(x[i].value), Utf8(y[i].value)});
    return out;
}

SyncChange Change(SyncSide to, SyncAction action, std::string name, std::vector<SyncField> fields, int pcIndex, int location) {
    SyncChange c;
    c.to = to;
    c.action = action;
    c.name = std::move(name);
    c.fields = std::move(fields);
    c.pcIndex = pcIndex;
    c.location = location;
    return c;
}

SyncPair Pair(int pcIndex, const std::string& memory, std::optional<int> record, std::optional<int> location, std::string pcPrint,
              std::string handsetPrint) {
    SyncPair p;
    p.pcIndex = pcIndex;
    p.memory = memory;
    p.record = record;
    p.location = location;
    p.pcPrint = std::move(pcPrint);
    p.handsetPrint = std::move(handsetPrint);
    return p;
}

// What one line of the plan does besides its change.
struct Step {
    SyncChange change;
    CPboItem item;                    // what the side changed takes (a PC delete: the row)
    std::optional<SyncPair> pair;     // the pair afterwards (a create on the handset: before)
    std::optional<int> unpair;        // the pair row that goes (its PC index)
};

}  // namespace

PhonebookSync::PhonebookSync(PhonebookSession& session, Observer& observer) : m_session(session), m_observer(observer) {}

PboSync PhonebookSync::Run(ETargetType target, const PboSyncOptions& options) {
    PhonebookSession& s = m_session;
    PhonebookWorkflows workflows(s, m_observer);
    PboSync result;
    const PboMemory m = workflows.Memory(target);
    result.memory = m;
    const bool sim = target == TARGET_SM;
    const MemoryForm form = MemoryForm::Of(s, m.storage);
    const auto Print = [&form](const CPboItem& c) { return form.Print(c); };
    const std::string memoryWord = sim ? "SM" : "ME";
    const EOperationType op = s.m_app.m_eOperation;
    const auto fail = [&](Fault fault, std::string cause, int sqlite = 0) {
        result.error = Error{Family::Phonebook, op, -1, fault, std::move(cause), sqlite};
        return result;
    };

    PboLoad load = workflows.LoadSecond(target);
    if (load.error) return fail(load.error.fault, load.error.cause, load.error.sqliteCode);
    Error error;
    const auto rows = workflows.Rows(s.m_PCPbo, error);
    if (!rows) return fail(error.fault, error.cause, error.sqliteCode);
    bool ok = false;
    CurrentPhoneInfo info;
    CurrentPhone().GetPhoneInfo(ok, &info);
    SyncState state(s.m_PCPbo.GetRowset().GetDatabase(), "phonebook", Utf8(info.m_strSerialNo), options.side);
    auto read = state.Read();
    if (!read) return fail(Fault::Table, "cannot read the sync state: " + state.LastError(), state.LastCode());
    std::vector<SyncPair> pairs = std::move(*read);

    std::map<int, CPboItem> pc;  // by index
    int highest = 0;
    for (const auto& [id, item] : *rows) {
        // Both sides in the PC's type coding, as the handset's read gives them.
        CPboItem coded = item;
        for (int k = 1; k <= 5; ++k) coded.NumberType(k) = HandsetToPcType(coded.NumberType(k), 0);
        pc[EntryIndex(id)] = coded;
        highest = std::max(highest, EntryIndex(id));
    }
    std::map<int, CPboItem> handset;  // by location
    for (const CPboItem& c : load.scan.contacts) handset[c.m_nDialIndex] = c;
    const auto holds = [&](const SyncPair& p) -> const CPboItem* {
        if (!p.record || !p.location) return nullptr;
        const auto found = handset.find(*p.location);
        return found != handset.end() && found->second.m_nIndex == *p.record ? &found->second : nullptr;
    };

    std::vector<Step> pcSteps, handsetSteps;
    std::vector<SyncPair> pairWrites;  // the PC transaction's pairs beside its steps
    std::vector<int> pairRemovals;
    std::set<int> claimedLocations, claimedPc, otherMemory;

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
            // The location was free when it was chosen: a contact there now is the one written.
            if (found != handset.end() && !taken) {
                p.record = found->second.m_nIndex;
                p.location = *p.intentLocation;
                p.pcPrint = p.intentPc;
                p.handsetPrint = Print(found->second);
                ++result.settled;
            }
        } else if (intent == "update") {
            if (const CPboItem* there = holds(p)) {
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
            if (!pc.count(p.pcIndex)) {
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

    const auto pcCreate = [&](const CPboItem& h) {
        Step step;
        step.change = Change(SyncSide::Pc, SyncAction::Create, Utf8(h.m_strName), {}, 0, h.m_nDialIndex);
        step.item = h;
        step.pair = Pair(0, memoryWord, h.m_nIndex, h.m_nDialIndex, Print(h), Print(h));
        pcSteps.push_back(step);
    };
    const auto handsetCreate = [&](int index, const CPboItem& c) {
        Step step;
        step.change = Change(SyncSide::Handset, SyncAction::Create, Utf8(c.m_strName), {}, index, -1);
        step.item = c;
        step.pair = Pair(index, memoryWord, std::nullopt, std::nullopt, Print(c), "");
        handsetSteps.push_back(step);
    };

    // Each pair by its base.
    for (const SyncPair& p : pairs) {
        if (p.memory != memoryWord) continue;
        const auto pcFound = pc.find(p.pcIndex);
        const CPboItem* pcNow = pcFound != pc.end() ? &pcFound->second : nullptr;
        if (pcNow) claimedPc.insert(p.pcIndex);
        if (!p.record) continue;  // belongs to this memory, not on it: new on the PC side below
        const CPboItem* hsNow = holds(p);
        if (hsNow) claimedLocations.insert(*p.location);
        if (!pcNow && !hsNow) {
            pairRemovals.push_back(p.pcIndex);
            continue;
        }
        const bool pcChanged = pcNow && Print(*pcNow) != p.pcPrint;
        const bool hsChanged = hsNow && Print(*hsNow) != p.handsetPrint;
        const auto toHandset = [&] {
            Step step;
            step.change = Change(SyncSide::Handset, SyncAction::Update, Utf8(pcNow->m_strName), Differences(form, *hsNow, *pcNow), p.pcIndex,
                           *p.location);
            step.item = *pcNow;
            step.item.m_nIndex = hsNow->m_nIndex;
            step.item.m_nDialIndex = hsNow->m_nDialIndex;
            step.pair = p;
            handsetSteps.push_back(step);
        };
        const auto toPc = [&] {
            Step step;
            step.item = Merged(form, *pcNow, *hsNow);
            step.change = Change(SyncSide::Pc, SyncAction::Update, Utf8(step.item.m_strName), Changed(form, *pcNow, step.item),
                                 p.pcIndex, *p.location);
            step.pair = p;
            step.pair->pcPrint = Print(step.item);
            step.pair->handsetPrint = Print(*hsNow);
            pcSteps.push_back(step);
        };
        const auto deleteHandset = [&] {
            Step step;
            step.change = Change(SyncSide::Handset, SyncAction::Delete, Utf8(hsNow->m_strName), {}, p.pcIndex, *p.location);
            step.item = *hsNow;
            step.pair = p;
            handsetSteps.push_back(step);
        };
        const auto deletePc = [&] {
            Step step;
            step.change = Change(SyncSide::Pc, SyncAction::Delete, Utf8(pcNow->m_strName), {}, p.pcIndex, -1);
            step.item = *pcNow;
            step.unpair = p.pcIndex;
            pcSteps.push_back(step);
        };
        const auto conflict = [&](std::string what, std::vector<SyncField> fields) {
            const CPboItem& named = hsNow ? *hsNow : *pcNow;
            result.conflicts.push_back({Utf8(named.m_strName), std::move(what), std::move(fields), p.pcIndex, *p.location});
        };
        if (pcNow && hsNow) {
            if (!pcChanged && !hsChanged) continue;
            if (form.Same(*hsNow, *pcNow)) {
                // Both changed alike (or the PC only beyond what the memory keeps): only the base moves.
                SyncPair moved = p;
                moved.pcPrint = Print(*pcNow);
                moved.handsetPrint = Print(*hsNow);
                pairWrites.push_back(moved);
            } else if (pcChanged && !hsChanged) {
                toHandset();
            } else if (!pcChanged) {
                toPc();
            } else if (options.prefer == SyncSide::Handset) {
                toPc();
            } else if (options.prefer == SyncSide::Pc) {
                toHandset();
            } else {
                conflict("changed on both sides", Differences(form, *hsNow, *pcNow));
            }
        } else if (!pcNow) {
            if (!hsChanged || options.prefer == SyncSide::Pc) {
                deleteHandset();
            } else if (options.prefer == SyncSide::Handset) {
                pairRemovals.push_back(p.pcIndex);
                pcCreate(*hsNow);
            } else {
                conflict("deleted on the PC, changed on the handset", OneSided(form, *hsNow, true));
            }
        } else {
            if (!pcChanged || options.prefer == SyncSide::Handset) {
                deletePc();
            } else if (options.prefer == SyncSide::Pc) {
                handsetCreate(p.pcIndex, *pcNow);
            } else {
                conflict("deleted on the handset, changed on the PC", OneSided(form, *pcNow, false));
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
            pairWrites.push_back(Pair(index, memoryWord, h.m_nIndex, location, Print(c), Print(h)));
            claimedLocations.insert(location);
            claimedPc.insert(index);
            ownUnpaired.erase(index);
            ++result.paired;
            break;
        }
        if (!claimedLocations.count(location)) pcCreate(h);
    }
    // New on the PC side.
    for (const auto& [index, c] : pc) {
        const bool own = ownUnpaired.count(index) > 0;
        if (!free(index) || (!own && options.newTo != target)) continue;
        if (sim ? !HasNumber(c) : !HoldsContact(c)) {
            result.refused.push_back("PC entry " + std::to_string(index) + " \"" + Utf8(c.m_strName) + "\" cannot go to the " +
                                     m.name + (sim ? ": it has no number" : ": it has no number, e-mail address or URL"));
            continue;
        }
        handsetCreate(index, c);
    }
    for (const Step& st : pcSteps) result.changes.push_back(st.change);
    for (const Step& st : handsetSteps) result.changes.push_back(st.change);
    if (options.dryRun) return result;
    // What an interrupted WRITE got onto the memory is paired above as equal entries; its
    // records would only make the next WRITE skip contacts this sync may change.
    if (const Error e = workflows.SettleInterruptedWrite(target)) return fail(e.fault, e.cause, e.sqliteCode);

    // The PC side, with every pair the plan makes, in one transaction.
    auto& table = s.m_PCPbo;
    {
        rowset::Transaction transaction(table.GetRowset());
        if (!transaction.IsActive())
            return fail(Fault::Table, "cannot change the PC table: " + transaction.LastError(), transaction.LastCode());
        const TargetScope scope(s.m_app, TARGET_PC);
        const auto put = [&](const CPboItem& item) {
            s.WritePboToDB(item, table, EDB_PC, PCSUITE_PBO_ME);
            return table.GetRowset().LastChange() == S_OK;
        };
        bool written = true;
        std::size_t i = 0;
        for (Step& st : pcSteps) {
            SyncChange& change = result.changes[i++];
            if (!written) break;
            CPboItem item = st.item;
            if (st.change.action != SyncAction::Create) {
                s.DeletePboFromDB(st.item, table, EDB_PC, 0);
                written = table.GetRowset().LastChange() == S_OK;
            }
            if (st.change.action == SyncAction::Create) {
                item.m_nIndex = highest < 0xFFFF ? ++highest : 0;
                for (int unused = 1; item.m_nIndex == 0 && unused <= 0xFFFF; ++unused)
                    if (!pc.count(unused)) {
                        item.m_nIndex = unused;
                        pc[unused] = item;
                    }
                if (item.m_nIndex == 0) {
                    written = false;
                    change.failure = "the PC table has no free index";
                    break;
                }
                change.pcIndex = st.pair->pcIndex = item.m_nIndex;
            }
            item.m_nDialIndex = item.m_nIndex;
            if (written && st.change.action != SyncAction::Delete) written = put(item);
            if (st.pair) pairWrites.push_back(*st.pair);
            if (st.unpair) pairRemovals.push_back(*st.unpair);
        }
        for (const int index : pairRemovals)
            if (written) written = state.Remove(index);
        for (const SyncPair& p : pairWrites)
            if (written) written = state.Put(p);
        if (!written || transaction.Commit() != S_OK) {
            for (std::size_t k = 0; k < pcSteps.size(); ++k) result.changes[k].failure = "not done: the PC table was left as it was";
            const std::string why = !table.GetRowset().LastError().empty() ? table.GetRowset().LastError() : state.LastError();
            return fail(Fault::Table, "cannot change the PC table or the sync state: " + why + "; nothing was changed");
        }
        for (std::size_t k = 0; k < pcSteps.size(); ++k) {
            result.changes[k].done = true;
            if (options.made) options.made(result.changes[k]);
        }
    }

    // The handset, one change at a time, each recorded before it is sent.
    std::map<int, CPboItem> final = handset;
    const TargetScope scope(s.m_app, target);
    PboScan& scan = load.scan;
    for (int location = m.first; location <= m.last; ++location)
        s.UpdatePboDialIndex(location, location > load.through ? 0 : 1, m.storage);
    for (const int location : scan.empty) s.UpdatePboDialIndex(location, 0, m.storage);
    std::vector<CPboItem> held = load.scan.contacts;
    bool series = false, full = false;
    const auto stored = [&](int location, CPboItem& back) {
        back = CPboItem();
        back.m_nDialIndex = location;
        return s.ReadPbo(back) != 0;
    };
    for (std::size_t i = 0; i < handsetSteps.size(); ++i) {
        Step& st = handsetSteps[i];
        SyncChange& change = result.changes[pcSteps.size() + i];
        const auto notDone = [&](std::string why) {
            change.failure = std::move(why);
            ++result.failed;
            m_observer.Warning("\"" + change.name + "\" not synced: " + change.failure);
        };
        SyncPair pair = *st.pair;
        if (st.change.action == SyncAction::Delete) {
            pair.intent = "delete";
            if (!state.Put(pair)) {
                notDone("cannot record it in the sync state: " + state.LastError());
                continue;
            }
            CPboItem doomed = st.item;
            const StopHold hold;  // a stop waits until the sync state has followed the delete
            if (!s.DeletePbo(doomed, PCSuiteID(m.type, doomed.m_nIndex))) {
                pair.intent.clear();
                state.Put(pair);
                notDone("the handset refused to delete it");
                continue;
            }
            final.erase(change.location);
            s.UpdatePboDialIndex(change.location, 0, m.storage);
            if (!state.Remove(pair.pcIndex)) {
                notDone("deleted, but the sync state could not follow: " + state.LastError());
                continue;
            }
            change.done = true;
            if (options.made) options.made(change);
            continue;
        }
        if (!series) {
            if (!s.PboWriteStart(1)) {
                notDone("the handset refused to open a series of writes (AT#PBSRT=S)");
                continue;
            }
            series = true;
        }
        int location = change.location;
        if (st.change.action == SyncAction::Create) {
            if (!full) location = workflows.FreeLocation(m, scan, held);
            if (full || location < m.first || location > m.last) {
                full = true;
                notDone("the " + std::string(m.name) + " is full");
                continue;
            }
        }
        CPboItem item = st.item;
        item.m_nDialIndex = location;
        if (st.change.action == SyncAction::Create) item.m_nIndex = 0;
        pair.intent = st.change.action == SyncAction::Create ? "create" : "update";
        pair.intentPc = Print(st.item);
        pair.intentHandset = Print(item);
        pair.intentLocation = location;
        if (!state.Put(pair)) {
            notDone("cannot record it in the sync state: " + state.LastError());
            continue;
        }
        CPboItem handsetForm = item;  // the write takes the handset's type coding
        for (int k = 1; k <= 5; ++k) handsetForm.NumberType(k) = PcToHandsetType(handsetForm.NumberType(k), 0);
        const StopHold hold;  // a stop waits for the read-back and the pair it makes
        const bool sent = s.WritePbo(handsetForm) != 0;
        CPboItem back;
        const bool there = sent && stored(location, back);
        s.UpdatePboDialIndex(location, 1, m.storage);
        if (!there) {
            // Left as recorded: the next sync settles it by what the handset then holds.
            notDone(sent ? "written, but it could not be read back" : "the handset refused it");
            continue;
        }
        final[location] = back;
        held.push_back(back);
        pair.record = back.m_nIndex;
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
            notDone("written, but the sync state could not record the pair: " + state.LastError());
            continue;
        }
        change.done = true;
        if (options.made) options.made(change);
    }
    if (series && !s.PboWriteStart(0) && !result.error)
        result.error = Error{Family::Phonebook, op, -1, Fault::Handset, "the handset refused to close the series of writes (AT#PBEND=E)"};

    // The first mirror takes what the memory now holds.
    std::vector<CPboItem> now;
    for (auto& [location, item] : final) now.push_back(item);
    if (const Error mirrored = workflows.ReplaceRows(target, now); mirrored && !result.error) result.error = mirrored;
    if (!result.error && result.failed)
        result.error = Error{Family::Phonebook, op, -1, full ? Fault::Full : Fault::Handset,
                             std::to_string(result.failed) + " change" + (result.failed == 1 ? "" : "s") + " not made on the handset"};
    return result;
}

}  // namespace zdz
