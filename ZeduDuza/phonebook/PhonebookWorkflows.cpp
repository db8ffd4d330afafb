// The phonebook's workflows over its session: LOAD, WRITE, DELETE, DELETEALL and the PC
// table's deletes.

#include "phonebook/PhonebookWorkflows.h"

#include "db/PcDelete.h"
#include "db/TableRows.h"
#include "db/WriteIntents.h"
#include "link/Exchange.h"
#include "phonebook/MemoryForm.h"
#include "phonebook/PboWire.h"
#include "record/Dialling.h"
#include "record/Printable.h"
#include "record/TargetScope.h"
#include "rowset/Transaction.h"

#include <algorithm>
#include <charconv>
#include <set>

namespace zdz {

namespace {

std::string Utf8(const CString& text) { return ToUtf8(text.str()); }

// "the handset refused the read of location 4 of the SIM", or what else it gave.
std::string Failure(ReadOutcome outcome, const std::string& what) {
    // A refusal reads as a sentence of its own; any other outcome is put in words by Describe, as
    // in "the handset gave ... to the read of location 4 of the SIM".
    if (outcome == ReadOutcome::Refused) return "the handset refused " + what;
    return std::string("the handset gave ") + Describe(outcome) + " to " + what;
}

// The contact as a memory keeps it: the SIM holds a name and the first number given.
CPboItem AsKept(CPboItem item, MobileStorage storage) {
    // The handset memory keeps the contact as it is. For the SIM the first number that is not
    // empty moves to slot 1 and slots 2 to 5 are cleared: with slots 1 and 2 empty, 0301 in slot 3
    // and 0302 in slot 4, only 0301 remains, in slot 1. The number types do not move along.
    if (storage != STORAGE_SM) return item;
    for (int k = 2; k <= 5 && item.m_strNumber1.IsEmpty(); ++k) item.m_strNumber1 = item.Number(k);
    for (int k = 2; k <= 5; ++k) item.Number(k).Empty();
    return item;
}

// Compares the name and the five numbers slot by slot, so the same numbers in another order make a
// different contact. Number types, e-mail address and URL play no part.
bool SameContact(const CPboItem& a, const CPboItem& b) {
    if (a.m_strName != b.m_strName) return false;
    for (int k = 1; k <= 5; ++k)
        if (a.Number(k) != b.Number(k)) return false;
    return true;
}

// The fingerprint a write record keeps: each field the memory keeps of the contact as it was
// given, as its length in bytes, a colon and the field, so that any text reads back whole
// ("2:W13:0301").
std::string Fingerprint(const MemoryForm& form, const CPboItem& given) {
    std::string print;
    for (const KeptField& f : form.Fields(given)) {
        const std::string value = Utf8(f.value);
        print += std::to_string(value.size()) + ':' + value;
    }
    return print;
}

// The reverse of Fingerprint. "2:Al4:0301" gives "Al" and then "0301"; the length says where a
// field ends, so a field may itself hold digits and colons. An empty print gives an empty list, a
// malformed one gives nothing at all.
std::optional<std::vector<std::string>> FingerprintFields(const std::string& print) {
    std::vector<std::string> fields;
    const char* at = print.data();
    const char* const end = at + print.size();
    while (at != end) {
        std::size_t length = 0;
        const auto [colon, ec] = std::from_chars(at, end, length);
        // The end is tested before the colon is looked at, since the digits may run to the end of
        // the text. The length may not exceed the bytes after the colon: "5:abc" has only 3 and is
        // turned down.
        if (ec != std::errc() || colon == end || *colon != ':' || length > static_cast<std::size_t>(end - colon - 1)) return std::nullopt;
        fields.emplace_back(colon + 1, length);
        at = colon + 1 + length;
    }
    return fields;
}

// Whether a location holds the contact a write record names, as the memory keeps it.
bool HoldsRecorded(const MemoryForm& form, const std::string& print, const CPboItem& held) {
    // A print that cannot be taken apart counts as not held, so its contact is not taken for one
    // that reached the handset.
    const auto recorded = FingerprintFields(print);
    return recorded && form.Same(held, *recorded);
}

// The records of this handset's writes to the memory, beside the PC table.
WriteIntents IntentsOf(PhonebookSession& s, const PboMemory& m) {
    // The records are kept by serial number and memory, so a WRITE to the SIM neither sees nor
    // clears those of the handset memory, nor those of another handset.
    bool online = false;
    CurrentPhoneInfo info;
    CurrentPhone().GetPhoneInfo(online, &info);
    return WriteIntents(s.m_PCPbo.GetRowset().GetDatabase(), "phonebook", Utf8(info.m_strSerialNo),
                        m.storage == STORAGE_SM ? "SM" : "ME");
}

int SqliteCode(const rowset::Rowset& rows) { return rows.LastCode(); }

// Whether the mirror still holds entry index of the memory (or could not be read to say).
bool Holds(PimMdb::CPhonebook& mirror, MobileStorage storage, int index) {
    // Walks the table with its own row cursor, so a caller cannot go on with a walk of the same
    // table afterwards. The loop also ends on a failed move, and then the answer is true: an entry
    // counts as gone only when the whole table was read without meeting it.
    HRESULT hr = mirror.MoveFirst();
    for (; hr == S_OK; hr = mirror.MoveNext())
        if (IsEntryIndex(mirror.m_EntryId, index) && EntryStorage(mirror.m_EntryId) == storage) return true;
    return FAILED(hr);
}

}  // namespace

PhonebookWorkflows::PhonebookWorkflows(PhonebookSession& session, Observer& observer)
    : m_session(session), m_observer(observer) {}

// An entry of -1 stands for an error that concerns no single contact or location.
Error PhonebookWorkflows::Fail(EOperationType op, Fault fault, std::string cause, int entry, int sqlite) const {
    return Error{Family::Phonebook, op, entry, fault, std::move(cause), sqlite};
}

// The two memories number their locations differently: with 250 slots the SIM runs from 0 to 249
// and the handset memory from 1 to 250. Loops and range checks must therefore use first and last,
// not the number of slots.
PboMemory PhonebookWorkflows::Memory(ETargetType target) const {
    const PhonebookSession& s = m_session;
    if (target == TARGET_SM) {
        // The SIM is not counted at start-up of a WRITE or MOVE.
        const EOperationType op = s.m_app.m_eOperation;
        const bool counted = op != OP_WRITE && op != OP_MOVE;
        // A used count of -1 means that it is not known.
        return {TARGET_SM, STORAGE_SM, EDB_SM, PCSUITE_PBO_SM, "SIM", 0, s.m_nPboSlotsSM - 1, counted ? s.m_PboInfoSM.nUsed : -1};
    }
    return {TARGET_ME, STORAGE_ME, EDB_ME, PCSUITE_PBO_ME, "handset memory", 1, s.m_nPboSlotsME, s.m_PboInfoME.nUsed};
}

// Copies every row out of the table, the other memory's included, so a caller can change the table
// while it goes through the result. The row id comes with each contact because its storage bits
// tell which memory it belongs to. Contacts come uncut, and a null result means that error is set.
std::optional<std::vector<std::pair<std::int32_t, CPboItem>>> PhonebookWorkflows::Rows(PimMdb::CPhonebook& table, Error& error) {
    TableReadFailure failure;
    auto rows = ReadTableRows<std::pair<std::int32_t, CPboItem>>(
        table, &table == &m_session.m_PCPbo ? "PC" : "mirror",
        [this](PimMdb::CPhonebook& t, std::pair<std::int32_t, CPboItem>& row) {
            row.first = t.m_EntryId;
            m_session.ReadPboFromDB(t, row.second, EDB_PC, false);
        },
        failure);
    if (!rows) error = Fail(m_session.m_app.m_eOperation, Fault::Table, failure.cause, -1, failure.sqliteCode);
    return rows;
}

// It stops once the handset memory has given as many contacts as it says it holds (fullScan:
// it reads every location). The SIM's locations were read at start-up to count them: those
// reads serve again.
PboLoad PhonebookWorkflows::ReadMemory(const PboMemory& m, bool fullScan) {
    PboLoad load;
    load.memory = m;
    PhonebookSession& s = m_session;
    const EOperationType op = s.m_app.m_eOperation;
    const ReadOutcome info = m.target == TARGET_SM ? s.m_eInfoReadSM : s.m_eInfoReadME;
    // Without the start-up answer neither the number of locations nor the used count can be relied
    // on, so no location is read.
    if (info != ReadOutcome::Entry) {
        // Start-up counts the SIM by reading its locations: a read that stopped the count is
        // the one to name, not the memory information that was answered.
        const int stopped = m.target == TARGET_SM ? s.m_SimScan.stoppedAt : -1;
        const std::string what =
            stopped >= 0 ? "the read of location " + std::to_string(stopped) + " of the SIM (AT#PBSCR=" + std::to_string(stopped) + ")"
                         : std::string("the memory information of the ") + m.name + (m.target == TARGET_SM ? " (AT#PBSCR=?)" : " (AT#PCBIT?)");
        load.error = Fail(op, Fault::Handset, Failure(info, what), stopped);
        return load;
    }
    // The start-up scan covers the whole SIM, so nothing is sent again and through is the last
    // location: none is left to be taken for free merely because it was not reached.
    if (m.target == TARGET_SM && s.m_SimScan.whole) {
        load.scan = s.m_SimScan;
        load.through = m.last;
        return load;
    }
    PboScan& scan = load.scan;
    const TargetScope scope(s.m_app, m.target);
    const int total = m.Locations();
    m_observer.Range(total);
    // Only the handset memory's count can end the scan early or contradict it; the SIM is read
    // location by location to the end.
    const bool counted = m.target == TARGET_ME && m.used >= 0;
    for (int location = m.first; location <= m.last; ++location) {
        // Skipped locations count as used. With 3 contacts at locations 1, 2 and 5 the loop reads
        // 1 to 5, stops before 6 and leaves through at 5, and callers may treat 6 onwards as free.
        // A used count of 0 ends it before the first read.
        if (!fullScan && counted && static_cast<int>(scan.contacts.size() + scan.skipped.size()) >= m.used) break;
        load.through = location;
        CPboItem item;
        item.m_nDialIndex = location;
        const int found = s.ReadPbo(item);
        switch (s.m_app.m_eLastRead) {
        case ReadOutcome::Entry: break;
        // An ERROR answer goes on both lists: empty for now, but to be asked about again before
        // anything is written there.
        case ReadOutcome::EmptyByError: scan.emptyByError.push_back(location); [[fallthrough]];
        case ReadOutcome::Empty: scan.empty.push_back(location); break;
        case ReadOutcome::Skipped: scan.skipped.push_back(location); break;
        // A cut reply is only warned about; if ReadPbo could still make a contact of it, that
        // contact is kept below.
        case ReadOutcome::Truncated:
            m_observer.Warning("warning: the reply for location " + std::to_string(location) + " of the " + m.name +
                               " was cut at the reply buffer");
            break;
        case ReadOutcome::Refused:
        case ReadOutcome::Unreadable:
            // One location without a usable answer ends the whole load. Going on would make a
            // contact that could not be read look like one that is gone.
            load.error = Fail(op, Fault::Handset,
                              Failure(s.m_app.m_eLastRead, "the read of location " + std::to_string(location) + " of the " + m.name),
                              location);
            m_observer.Complete();
            return load;
        }
        if (found) scan.contacts.push_back(item);
        // Counted from the memory's first location, so the first step is 1 for the SIM's location
        // 0 as well as for the handset memory's location 1.
        m_observer.Step(location - m.first + 1);
    }
    // An early stop leaves the progress short of the range, so it is brought to the end here.
    m_observer.Step(total);
    m_observer.Complete();
    // Has to come before the count below, because contacts found by the second reading join the
    // scan.
    if (!s.RecheckErrorAnswers(scan)) {
        load.error = Fail(op, Fault::Handset,
                          Failure(s.m_app.m_eLastRead, "a location of the " + std::string(m.name) + " that had answered ERROR"));
        return load;
    }
    // The handset's own count decides: fewer contacts than it holds means ERROR answers hid some.
    const int found = static_cast<int>(scan.contacts.size() + scan.skipped.size());
    if (counted && found < m.used)
        load.error = Fail(op, Fault::Handset,
                          "the " + std::string(m.name) + " says it holds " + std::to_string(m.used) + " contacts, but its " +
                              std::to_string(total) + " locations gave " + std::to_string(found) +
                              (scan.emptyByError.empty() ? "" : " (some were answered with ERROR)"));
    // Set only here, after every check, so a scan given back early with an error is not marked
    // whole by this method.
    scan.whole = !load.error;
    return load;
}

// In one short transaction: another agent, a kill or a failure sees the old rows or the new
// ones, never part of them.
Error PhonebookWorkflows::ReplaceMirror(const PboMemory& m, const std::vector<CPboItem>& contacts, PimMdb::CPhonebook& mirror) {
    PhonebookSession& s = m_session;
    const EOperationType op = s.m_app.m_eOperation;
    // Declared before the target scope and left by plain returns: unless Commit is reached, the
    // destructor undoes the delete and the inserts together.
    rowset::Transaction transaction(mirror.GetRowset());
    if (!transaction.IsActive())
        return Fail(op, Fault::Table, "cannot update the mirror: " + transaction.LastError(), -1, transaction.LastCode());
    const TargetScope scope(s.m_app, m.target);
    // Matches the storage bits of EntryId alone, so replacing the SIM's rows leaves those of the
    // handset memory in place.
    if (mirror.DeleteWhere({{"EntryId", kStorageShift, kStorageMask, {static_cast<std::uint32_t>(m.storage)}}}) != S_OK)
        return Fail(op, Fault::Table, "cannot update the mirror: " + mirror.GetRowset().LastError(), -1,
                    SqliteCode(mirror.GetRowset()));
    for (const CPboItem& item : contacts) {
        s.WritePboToDB(item, mirror, m.db, m.type);
        // A row the table did not take leaves the transaction unfinished: it rolls back whole.
        if (mirror.GetRowset().LastChange() != S_OK)
            return Fail(op, Fault::Table, "cannot update the mirror: " + mirror.GetRowset().LastError(), item.m_nDialIndex,
                        SqliteCode(mirror.GetRowset()));
    }
    if (transaction.Commit() != S_OK)
        return Fail(op, Fault::Table, "cannot update the mirror: " + transaction.LastError(), -1, transaction.LastCode());
    return {};
}

// The mirror is touched only after the whole read went well. If replacing the rows fails, the scan
// is still in the result beside the error, so callers have to test load.error first.
PboLoad PhonebookWorkflows::Load(ETargetType target, bool fullScan) {
    const PboMemory m = Memory(target);
    PboLoad load = ReadMemory(m, fullScan);
    if (load.error) {
        load.error.cause += "; the mirror of the " + std::string(m.name) + " is left as it was";
        return load;
    }
    load.error = ReplaceMirror(m, load.scan.contacts, m_session.m_PhonePbo);
    return load;
}

// Same reading as Load, but into the second mirror, so a sync can see the handset's present state
// while the first mirror keeps its rows until ReplaceRows.
PboLoad PhonebookWorkflows::LoadSecond(ETargetType target) {
    const PboMemory m = Memory(target);
    PboLoad load = ReadMemory(m, false);
    if (load.error) return load;
    load.error = ReplaceMirror(m, load.scan.contacts, m_session.m_PhonePbo2);
    return load;
}

Error PhonebookWorkflows::ReplaceRows(ETargetType target, const std::vector<CPboItem>& contacts) {
    return ReplaceMirror(Memory(target), contacts, m_session.m_PhonePbo);
}

// Adds one row to the first mirror outside any transaction of its own. False means that the table
// did not take it, although the handset holds the contact.
bool PhonebookWorkflows::Record(const PboMemory& m, const CPboItem& item) {
    m_session.WritePboToDB(item, m_session.m_PhonePbo, m.db, m.type);
    return m_session.m_PhonePbo.GetRowset().LastChange() == S_OK;
}

// Gives a location that may be written, or one outside first to last when none is free. The caller
// must have filled the memory's index table from the same scan and set the target, since this may
// read the handset. It changes both scan and held.
int PhonebookWorkflows::FreeLocation(const PboMemory& m, PboScan& scan, std::vector<CPboItem>& held) {
    PhonebookSession& s = m_session;
    for (;;) {
        const int location = s.GetPboDialFreeIndex(m.storage);
        const auto error = std::find(scan.emptyByError.begin(), scan.emptyByError.end(), location);
        // A location read as plainly empty, or never reached by the scan, is given at once. Only
        // one that answered ERROR is read again first.
        if (location < m.first || location > m.last || error == scan.emptyByError.end()) return location;
        // Each doubtful location is asked about once. Since it is then either returned or marked
        // as taken, the loop comes to an end.
        scan.emptyByError.erase(error);
        CPboItem again;
        again.m_nDialIndex = location;
        const int found = s.ReadPbo(again);
        if (IsEmpty(s.m_app.m_eLastRead)) return location;
        s.UpdatePboDialIndex(location, 1, m.storage);  // not to be written, whatever it holds
        if (found) {
            m_observer.Warning("warning: location " + std::to_string(location) + " of the " + m.name +
                               " answered ERROR, but holds \"" + Printable(again.m_strName) + "\"; it is kept");
            Record(m, again);
            // Added so that the duplicate check in Write also sees the contact that turned up
            // here.
            held.push_back(again);
        }
    }
}

// Loads the memory, prepares all contacts, settles the records of an interrupted run, and only
// then opens the series. Up to that point each error returns with nothing written. For each
// contact the order is record, write, read back, mark done, so a run cut off anywhere leaves a
// record that the next one can check.
PboWrite PhonebookWorkflows::Write(ETargetType target, const PboWriteOptions& options) {
    PhonebookSession& s = m_session;
    PboWrite result;
    const PboMemory m = Memory(target);
    result.memory = m;
    // What the handset holds now: only a location seen empty, or past its last contact by its
    // own count, is written.
    PboLoad load = Load(target);
    if (load.error) {
        result.error = load.error;
        return result;
    }
    PboScan& scan = load.scan;
    // Everything up to the last location read counts as taken until the scan's empty ones are
    // freed below; what lies beyond it is free. An index left from an earlier run is overwritten
    // for the whole range.
    for (int location = m.first; location <= m.last; ++location)
        s.UpdatePboDialIndex(location, location > load.through ? 0 : 1, m.storage);
    for (const int location : scan.empty) s.UpdatePboDialIndex(location, 0, m.storage);
    std::vector<CPboItem> held;
    {
        Error error;
        const auto rows = Rows(s.m_PhonePbo, error);
        if (!rows) {
            result.error = error;
            return result;
        }
        // The mirror also holds the other memory's rows, and those must not make a contact look
        // like a duplicate here.
        for (const auto& [id, item] : *rows)
            if (EntryStorage(id) == m.storage) held.push_back(item);
    }

    const TargetScope scope(s.m_app, m.target);
    // Each contact as it goes to the handset (cut to its limits), and as the PC table holds
    // it, against which the handset's copy is compared.
    std::vector<CPboItem> contacts, given;
    HRESULT hr = s.m_PCPbo.MoveFirst();
    for (; hr == S_OK; hr = s.m_PCPbo.MoveNext()) {
        // Without a filter every PC entry goes.
        if (options.takes && !options.takes(EntryIndex(s.m_PCPbo.m_EntryId))) continue;
        CPboItem item, whole;
        s.ReadPboFromDB(s.m_PCPbo, item, EDB_PC, true);
        s.ReadPboFromDB(s.m_PCPbo, whole, EDB_PC, false);
        // The read-back gives the PC's type codes, so the copy it is compared with has to use them
        // too.
        for (int k = 1; k <= 5; ++k) whole.NumberType(k) = HandsetToPcType(whole.NumberType(k), 0);
        // The two lists are filled together and must stay in step: contacts[i] and given[i] are
        // the same PC entry.
        contacts.push_back(item);
        given.push_back(whole);
    }
    // The loop ends both at the last row and on a failed move; only the failure comes here, so a
    // partly read table is not written as if it were whole.
    if (FAILED(hr)) {
        result.error = Fail(OP_WRITE, Fault::Table, "cannot read the PC table: " + s.m_PCPbo.GetRowset().LastError() + "; nothing written",
                            -1, SqliteCode(s.m_PCPbo.GetRowset()));
        return result;
    }
    // An interrupted WRITE's records, settled by what the load found: a contact it got onto the
    // handset is not written again.
    WriteIntents intents = IntentsOf(s, m);
    const MemoryForm form = MemoryForm::Of(s, m.storage);
    // A record is confirmed only if its own location, as just scanned, holds the contact it
    // describes. The same contact at another location does not count.
    const auto settled = intents.Settle([&](const WriteIntent& r) {
        const auto there = std::find_if(scan.contacts.begin(), scan.contacts.end(),
                                        [&](const CPboItem& c) { return c.m_nDialIndex == r.location; });
        return there != scan.contacts.end() && HoldsRecorded(form, r.print, *there);
    });
    if (!settled) {
        result.error = Fail(OP_WRITE, Fault::Table,
                            "cannot read or keep the records of the writes to the " + std::string(m.name) + ": " + intents.LastError() +
                                "; nothing written",
                            -1, intents.LastCode());
        return result;
    }
    // The settled records are looked up by PC index, which is how the loop below recognises
    // contacts that need no second write.
    std::set<int> onHandset;
    for (const WriteIntent& r : *settled) onHandset.insert(r.pcIndex);
    // A write is never sent unrecorded: the WRITE stops at the first record it cannot keep.
    const auto stop = [&](const std::string& what, std::size_t i, std::size_t untried) {
        result.records = Fail(OP_WRITE, Fault::Table,
                              "cannot record " + what + " contact " + std::to_string(contacts[i].m_nIndex) + " \"" +
                                  Printable(contacts[i].m_strName) + "\": " + intents.LastError() + "; stopped there, " +
                                  std::to_string(untried) + " contact" + (untried == 1 ? "" : "s") + " not tried",
                              contacts[i].m_nIndex, intents.LastCode());
    };

    // Either the handset's model asks for the check or the caller does.
    const bool checkDuplicates = CurrentPhone().PboUseCheckWriteDuplication() || options.skipDuplicates;
    if (!s.PboWriteStart(1)) {
        result.error = Fail(OP_WRITE, Fault::Handset, "the handset refused to open a series of writes (AT#PBSRT=S); nothing written");
        return result;
    }
    // From here on the handset may have changed, whatever error follows.
    result.sent = true;
    m_observer.Range(static_cast<long>(contacts.size()));
    bool full = false;
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        CPboItem item = contacts[i];
        m_observer.Step(static_cast<long>(i));
        if (onHandset.count(item.m_nIndex)) {
            ++result.settled;
            continue;
        }
        // Compared in the form the memory would keep, since held contains handset copies. For the
        // SIM two PC contacts that differ only in their second number are therefore the same.
        // Contacts stored during this run join held, so doubles within the PC table are caught as
        // well.
        const CPboItem kept = AsKept(item, m.storage);
        if (checkDuplicates && std::any_of(held.begin(), held.end(), [&](const CPboItem& h) { return SameContact(h, kept); })) {
            ++result.skipped;
            continue;
        }
        // Tested on the kept form, so a second number that the SIM drops cannot hold the contact
        // back. It comes before the search for a location, so a contact refused here uses none up.
        if (const char* field = pbo::UntravellableField(kept, m.storage == STORAGE_SM)) {
            m_observer.Warning("contact " + std::to_string(item.m_nIndex) + " \"" + Printable(item.m_strName) + "\" not written: its " +
                               field + " holds a quote before a comma or ends in a quote, or (a number) holds more than " + kDiallingCharacters);
            ++result.refused;
            continue;
        }
        const int location = FreeLocation(m, scan, held);
        if (location < m.first || location > m.last) {
            full = true;
            break;
        }
        item.m_nDialIndex = location;
        // Kept before the write is sent: if the run is cut off in between, the next WRITE looks at
        // this location to see whether the contact arrived. The print is made from the uncut
        // contact and reduced by the memory's form.
        if (!intents.Put({item.m_nIndex, location, Fingerprint(form, given[i])})) {
            stop("the write of", i, contacts.size() - i);
            break;
        }
        if (!s.WritePbo(item)) {
            m_observer.Warning("the handset refused contact " + std::to_string(contacts[i].m_nIndex) + " \"" +
                               Printable(contacts[i].m_strName) + "\" at location " + std::to_string(location));
            s.UpdatePboDialIndex(location, 1, m.storage);  // not seen empty any more
            ++result.refused;
            continue;
        }
        // Counted as soon as the handset accepts it. A contact that then cannot be read back is in
        // both written and unconfirmed.
        ++result.written;
        const StopHold hold;  // a stop waits for the read-back that records it
        // Read it back: the handset gives the record index it chose and what it kept. The
        // mirror records it at once, so a failure later loses none of what was written.
        CPboItem stored;
        stored.m_nDialIndex = location;
        if (s.ReadPbo(stored)) {
            // The handset holds the contact although the mirror has no row for it. It is
            // remembered as lost and the WRITE goes on.
            if (!Record(m, stored)) result.lost.push_back(stored);
            held.push_back(stored);
            if (options.stored) options.stored(given[i], stored);
            if (!intents.MarkDone(item.m_nIndex)) {
                stop("the read-back of", i, contacts.size() - i - 1);
                break;
            }
        } else {
            s.UpdatePboDialIndex(location, 1, m.storage);
            ++result.unconfirmed;
            m_observer.Warning("warning: contact \"" + Printable(contacts[i].m_strName) + "\" was written to location " +
                               std::to_string(location) + " but could not be read back; LOAD the " + m.name +
                               " to see it in the mirror");
        }
    }
    m_observer.Step(static_cast<long>(contacts.size()));
    m_observer.Complete();
    // Reached after every way out of the loop, so an opened series is closed after an early stop
    // too.
    result.closed = s.PboWriteStart(0) != 0;
    // Every contact tried: the records go, and a WRITE run again writes everything again. A
    // full memory ends it early: they stay, so that a WRITE after room was made does not double.
    if (!full && !result.records && !intents.Clear())
        result.records = Fail(OP_WRITE, Fault::Table,
                              "cannot clear the records of this write to the " + std::string(m.name) + ": " + intents.LastError() +
                                  "; a WRITE run again would take the contacts written now for an interrupted one's",
                              -1, intents.LastCode());
    if (!result.lost.empty()) result.lostCause = s.m_PhonePbo.GetRowset().LastError();
    // One error is reported, the first that applies: a full memory, then contacts missing from the
    // mirror, then a refused close, then refused or unconfirmed contacts. The counts in the result
    // keep the rest, and trouble with the records has its own field.
    if (full) {
        // Unconfirmed contacts are left out of the sum because written already has them. Of 10
        // contacts with 4 written, 1 skipped, 1 refused and none settled, 4 are left, even if one
        // of the written was not confirmed.
        result.left = static_cast<int>(contacts.size()) - (result.written + result.skipped + result.refused + result.settled);
        result.error = Fail(OP_WRITE, Fault::Full, "the " + std::string(m.name) + " is full");
    } else if (!result.lost.empty()) {
        result.error = Fail(OP_WRITE, Fault::Table, "the mirror could not record contacts the handset now holds: " + result.lostCause,
                            result.lost.front().m_nDialIndex, SqliteCode(s.m_PhonePbo.GetRowset()));
    } else if (!result.closed) {
        result.error = Fail(OP_WRITE, Fault::Handset, "the handset refused to close the series of writes (AT#PBEND=E)");
    } else if (result.refused || result.unconfirmed) {
        // A refusal is the handset's fault; if all that happened is a missing read-back, whether
        // the contact is there is unknown.
        result.error = Fail(OP_WRITE, result.refused ? Fault::Handset : Fault::Unknown,
                            std::to_string(result.refused + result.unconfirmed) + " contacts not written or not confirmed");
    }
    return result;
}

// Drops the records for this handset and memory without comparing them with what the memory holds.
// After it the next WRITE takes no contact for one already written.
Error PhonebookWorkflows::SettleInterruptedWrite(ETargetType target) {
    const PboMemory m = Memory(target);
    WriteIntents intents = IntentsOf(m_session, m);
    if (intents.Clear()) return {};
    return Fail(m_session.m_app.m_eOperation, Fault::Table,
                "cannot clear the records of an interrupted write to the " + std::string(m.name) + ": " + intents.LastError(), -1,
                intents.LastCode());
}

// Works from the first mirror, which supplies the contact and the row id the handset command is
// built from. The handset goes first: if it refuses, the mirror still shows the entry.
Error PhonebookWorkflows::Delete(ETargetType target, int index) {
    PhonebookSession& s = m_session;
    const PboMemory m = Memory(target);
    const TargetScope scope(s.m_app, m.target);
    for (HRESULT hr = s.m_PhonePbo.MoveFirst(); hr == S_OK; hr = s.m_PhonePbo.MoveNext()) {
        const std::int32_t id = s.m_PhonePbo.m_EntryId;
        // The same index can exist in both memories, so the storage has to match as well.
        if (!IsEntryIndex(id, index) || EntryStorage(id) != m.storage) continue;
        CPboItem item;
        s.ReadPboFromDB(s.m_PhonePbo, item, m.db, false);
        if (!s.DeletePbo(item, PCSuiteID(static_cast<std::uint32_t>(id))))
            return Fail(OP_DELETE, Fault::Handset,
                        "the handset refused to delete entry " + std::to_string(index) + " from the " + m.name, index);
        s.DeletePboFromDB(item, s.m_PhonePbo, m.db, 0);
        // The table delete returns nothing, so the mirror is searched again to see whether the row
        // is gone. The cursor moves in doing so, which is harmless to the walk because each path
        // from here returns.
        if (Holds(s.m_PhonePbo, m.storage, index))
            return Fail(OP_DELETE, Fault::Table,
                        "the handset deleted entry " + std::to_string(index) + " of the " + m.name +
                            ", but the mirror could not follow (" + s.m_PhonePbo.GetRowset().LastError() + "); a LOAD of the " +
                            m.name + " will bring it up to date",
                        index, SqliteCode(s.m_PhonePbo.GetRowset()));
        return {};
    }
    return Fail(OP_DELETE, Fault::Missing,
                "the mirror holds no entry " + std::to_string(index) + " of the " + m.name + " (LOAD it first, or see 'list')", index);
}

// Loads first, so the deletes cover what the memory holds now and not what an older mirror
// remembers. A failed load deletes nothing.
PboDeleteAll PhonebookWorkflows::DeleteAll(ETargetType target) {
    PhonebookSession& s = m_session;
    PboDeleteAll result;
    const PboMemory m = Memory(target);
    const PboLoad load = Load(target);
    if (load.error) {
        result.error = load.error;
        return result;
    }
    Error error;
    // The loop runs over a copy of the rows, because deleting from the mirror and searching it
    // with Holds both disturb its cursor.
    const auto rows = Rows(s.m_PhonePbo, error);
    if (!rows) {
        result.error = error;
        return result;
    }
    const TargetScope scope(s.m_app, m.target);
    for (const auto& [id, item] : *rows) {
        if (EntryStorage(id) != m.storage) continue;
        CPboItem copy = item;
        // A refusal does not end the run: the entry stays in the mirror, is counted, and the next
        // one is tried.
        if (!s.DeletePbo(copy, PCSuiteID(static_cast<std::uint32_t>(id)))) {
            ++result.refused;
            continue;
        }
        // Each confirmed delete leaves the mirror at once.
        s.DeletePboFromDB(copy, s.m_PhonePbo, m.db, 0);
        ++result.deleted;
        // Such an entry counts as deleted too, since the handset no longer has it; only the mirror
        // still shows it or could not be read.
        if (Holds(s.m_PhonePbo, m.storage, EntryIndex(id))) ++result.unfollowed;
    }
    // A mirror that lags behind is reported before refusals, as it needs a new LOAD; the number
    // refused is in the result either way.
    if (result.unfollowed)
        result.error = Fail(OP_DELETEALL, Fault::Table,
                            "the mirror could not follow " + std::to_string(result.unfollowed) + " of the deletes the handset made (" +
                                s.m_PhonePbo.GetRowset().LastError() + "); a LOAD of the " + m.name + " will bring it up to date",
                            -1, SqliteCode(s.m_PhonePbo.GetRowset()));
    else if (result.refused)
        result.error = Fail(OP_DELETEALL, Fault::Handset, "the handset refused to delete " + std::to_string(result.refused));
    return result;
}

// Deletes one entry, or the whole PC table when no index is given. It sends nothing to the
// handset. The first function says which rows are meant, the second deletes them.
PcDelete PhonebookWorkflows::DeleteFromPc(std::optional<int> index) {
    PhonebookSession& s = m_session;
    auto& table = s.m_PCPbo;
    const PcDeleteOutcome out = DeleteFromPcTable(
        table, [&index](PimMdb::CPhonebook& t) { return !index || IsEntryIndex(t.m_EntryId, *index); },
        [&] {
            CPboItem item;
            // Without an index the 0 is a mere filler: the last argument of 1 asks for all rows.
            item.m_nIndex = index.value_or(0);
            s.DeletePboFromDB(item, table, EDB_PC, index ? 0 : 1);
        });
    PcDelete result;
    // The count is passed on even when an error follows. A missing row is an error only when one
    // entry was asked for; emptying a table that is already empty is none.
    result.deleted = out.deleted;
    if (!out.failure.empty())
        result.error = Fail(OP_DELETE, Fault::Table, out.failure, index.value_or(-1), out.sqliteCode);
    else if (out.missing && index)
        result.error = Fail(OP_DELETE, Fault::Missing,
                            "the PC table holds no entry " + std::to_string(*index) + " (see 'list --table pc')", *index);
    return result;
}

}  // namespace zdz
