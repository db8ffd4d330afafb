// The phonebook's part of a sync: one memory of the handset (read whole into the second
// mirror, its writes in one series, the first mirror taking its new state at the end) and the
// PC table as the PC side; the rules are the sync engine's.

#include "phonebook/PhonebookSync.h"

#include "db/FolderSide.h"
#include "db/IndexPool.h"
#include "db/PcTransaction.h"
#include "db/SyncState.h"
#include "link/Exchange.h"
#include "phonebook/MemoryForm.h"
#include "phonebook/VCard.h"
#include "record/TargetScope.h"
#include "rowset/Database.h"
#include "rowset/Transaction.h"

#include <algorithm>

namespace zdz {

namespace {

std::string Utf8(const CString& text) { return ToUtf8(text.str()); }

// Family is fixed and the operation and entry keep whatever Error starts with, so a caller that
// knows the location puts it in the cause text.
Error Failure(Fault fault, std::string cause, int sqlite = 0) {
    Error e;
    e.family = Family::Phonebook;
    e.fault = fault;
    e.cause = std::move(cause);
    e.sqliteCode = sqlite;
    return e;
}

// One memory of the handset.
class PhonebookMemory final : public SyncHandset<CPboItem> {
public:
    PhonebookMemory(PhonebookSession& session, PhonebookWorkflows& workflows, ETargetType target, const PboMemory& memory,
                    ETargetType newTo)
        : m_s(session), m_workflows(workflows), m_target(target), m_m(memory), m_newTo(newTo) {}

    // Reading the handset also refills the second mirror, while the first one keeps its old rows
    // until Finish. The load is kept because ReadAgain, Begin and Place all work from its scan. On
    // a failure the map is left as it came.
    Error Read(std::map<int, CPboItem>& entries) override {
        m_load = m_workflows.LoadSecond(m_target);
        if (m_load.error) return m_load.error;
        // Entries are keyed by location, not by the record index the handset chose, which stays in
        // m_nIndex.
        for (const CPboItem& c : m_load.scan.contacts) entries[c.m_nDialIndex] = c;
        m_held = m_load.scan.contacts;
        return {};
    }
    // Asks once more about a location whose emptiness rests only on an ERROR answer. Any other
    // location returns at once and sends nothing.
    Error ReadAgain(int location, std::map<int, CPboItem>& entries) override {
        auto& byError = m_load.scan.emptyByError;
        const auto error = std::find(byError.begin(), byError.end(), location);
        if (error == byError.end()) return {};
        // Taken off the list before the read, so neither a second call nor FreeLocation asks about
        // this location again.
        byError.erase(error);
        const TargetScope scope(m_s.m_app, m_target);
        CPboItem again;
        again.m_nDialIndex = location;
        if (m_s.ReadPbo(again)) {
            // The location holds a contact after all. Off the empty list, it stays marked as taken
            // when Begin fills the index table, so no create can land on it.
            std::erase(m_load.scan.empty, location);
            entries[location] = again;
            m_held.push_back(again);
            return {};
        }
        if (IsEmpty(m_s.m_app.m_eLastRead) || m_s.m_app.m_eLastRead == ReadOutcome::Skipped) return {};
        return Failure(Fault::Handset, "the read of location " + std::to_string(location) + " of the " + m_m.name +
                                           ", which had answered ERROR, was not answered");
    }
    int Record(const CPboItem& c) const override { return c.m_nIndex; }
    bool TakesNew(const CPboItem&) const override { return m_newTo == m_target; }
    // An empty string means the contact can go. The SIM asks for a number, while the handset
    // memory also takes a contact with only an e-mail address or a URL: a card with just a URL
    // passes for ME and is refused for SM.
    std::string Refusal(int index, const CPboItem& c) const override {
        const bool sim = m_target == TARGET_SM;
        if (sim ? HasNumber(c) : HoldsContact(c)) return "";
        return "PC entry " + std::to_string(index) + " \"" + Utf8(c.m_strName) + "\" cannot go to the " + m_m.name +
               (sim ? ": it has no number" : ": it has no number, e-mail address or URL");
    }
    // Gives the PC's contact the handset's identity: the location, and the record index of the
    // entry already held there. A new contact gets index 0, since the handset chooses the index
    // and it is known only from the read-back.
    CPboItem At(const CPboItem& pc, int location, const CPboItem* held) const override {
        CPboItem item = pc;
        item.m_nIndex = held ? held->m_nIndex : 0;
        item.m_nDialIndex = location;
        return item;
    }
    // What an interrupted WRITE got onto the memory is paired by the plan as equal entries; its
    // records would only make the next WRITE skip contacts this sync may change.
    Error BeforeChanges() override { return m_workflows.SettleInterruptedWrite(m_target); }
    // Needs the scan from Read, with any ReadAgain already done, because the index table is built
    // from it. The target set here lasts over all the changes until Finish drops it.
    void Begin() override {
        m_scope.emplace(m_s.m_app, m_target);
        // Locations up to the last one read start as taken, those beyond it as free, and then the
        // ones seen empty are freed. With locations 1 to 100, a scan that ended at 40 and an empty
        // location 7, the free ones are 7 and 41 to 100.
        for (int location = m_m.first; location <= m_m.last; ++location)
            m_s.UpdatePboDialIndex(location, location > m_load.through ? 0 : 1, m_m.storage);
        for (const int location : m_load.scan.empty) m_s.UpdatePboDialIndex(location, 0, m_m.storage);
    }
    // A stop waits for the change and its read-back: the engine records the outcome before it
    // sends anything more.
    bool Delete(const CPboItem& entry, int location, std::string& why) override {
        const StopHold hold;
        // DeletePbo takes its item by non-const reference, so it gets a copy. The handset is told
        // the record by memory type and record index; the location only serves the index table
        // below.
        CPboItem doomed = entry;
        if (!m_s.DeletePbo(doomed, PCSuiteID(m_m.type, doomed.m_nIndex))) {
            why = "the handset refused to delete it";
            return false;
        }
        // Freed only once the handset has deleted the entry, so a later create may use the
        // location and a refused delete keeps it taken.
        m_s.UpdatePboDialIndex(location, 0, m_m.storage);
        return true;
    }
    // The series of writes is opened at the first placement, so a sync that only deletes, or
    // changes nothing, never opens one. An update keeps its own location; only a create searches
    // for a free one.
    std::optional<int> Place(bool create, int location, std::string& why) override {
        if (!m_series) {
            if (!m_s.PboWriteStart(1)) {
                why = "the handset refused to open a series of writes (AT#PBSRT=S)";
                return std::nullopt;
            }
            m_series = true;
        }
        if (!create) return location;
        // m_full is kept once set: later creates fail here without another search. A location
        // outside first to last is how FreeLocation says that none is free.
        if (!m_full) location = m_workflows.FreeLocation(m_m, m_load.scan, m_held);
        if (m_full || location < m_m.first || location > m_m.last) {
            m_full = true;
            why = "the " + std::string(m_m.name) + " is full";
            return std::nullopt;
        }
        return location;
    }
    // Tells three outcomes apart: Refused when the handset did not take the write, NotReadBack
    // when it took it but the read gave no contact, and Stored when back holds the handset's own
    // copy.
    SyncWrite Write(const CPboItem& item, int location, bool, CPboItem& back) override {
        const StopHold hold;
        CPboItem handsetForm = item;  // the write takes the handset's type coding
        for (int k = 1; k <= 5; ++k) handsetForm.NumberType(k) = PcToHandsetType(handsetForm.NumberType(k), 0);
        const bool sent = m_s.WritePbo(handsetForm) != 0;
        back = CPboItem();
        back.m_nDialIndex = location;
        const bool there = sent && m_s.ReadPbo(back) != 0;
        // Marked as taken whatever the outcome. After a refusal or a failed read-back it is
        // unknown what the location holds, so no later create may be sent there.
        m_s.UpdatePboDialIndex(location, 1, m_m.storage);
        if (!there) return sent ? SyncWrite::NotReadBack : SyncWrite::Refused;
        m_held.push_back(back);
        return SyncWrite::Stored;
    }
    bool Full() const override { return m_full; }
    // The first mirror takes what the memory now holds.
    Error Finish(const std::map<int, CPboItem>& final) override {
        // Closes the series, refreshes the first mirror and only then gives up the target. A
        // refused close does not stop the mirror's update, since the contacts are on the handset
        // either way; of two errors the first is returned.
        Error error;
        if (m_series && !m_s.PboWriteStart(0)) error = Failure(Fault::Handset, "the handset refused to close the series of writes (AT#PBEND=E)");
        std::vector<CPboItem> now;
        for (const auto& [location, item] : final) now.push_back(item);
        if (const Error mirrored = m_workflows.ReplaceRows(m_target, now); mirrored && !error) error = mirrored;
        m_scope.reset();
        return error;
    }

private:
    PhonebookSession& m_s;
    PhonebookWorkflows& m_workflows;
    ETargetType m_target;
    PboMemory m_m;
    ETargetType m_newTo;
    // What Read found. ReadAgain and FreeLocation shorten its list of ERROR answers as they settle
    // them.
    PboLoad m_load;
    std::vector<CPboItem> m_held;  // what the memory holds, for the free-location search
    // Optional because it spans several calls: set in Begin, dropped in Finish.
    std::optional<TargetScope<AppState>> m_scope;
    bool m_series = false, m_full = false;
};

// The PC table's transaction, the application's target the PC while it lasts.
class PcTargetTransaction final : public TableTransaction {
public:
    // The base is built before m_scope and destroyed after it, so the target is the PC only while
    // the transaction object exists.
    PcTargetTransaction(rowset::Rowset& rows, AppState& app) : TableTransaction(rows), m_scope(app, TARGET_PC) {}

private:
    const TargetScope<AppState> m_scope;
};

// The PC table, its sync state beside it in the same database.
class PhonebookTable final : public SyncPcSide<CPboItem> {
public:
    // m_state is made from m_table, so m_table has to stay declared before it: members are
    // initialised in the order of their declaration.
    PhonebookTable(PhonebookSession& session, PhonebookWorkflows& workflows, const std::string& serial, const std::string& side)
        : m_s(session), m_workflows(workflows), m_table(session.m_PCPbo),
          m_state(m_table.GetRowset().GetDatabase(), "phonebook", serial, side) {}

    Error Entries(std::map<int, CPboItem>& entries) override {
        Error error;
        const auto rows = m_workflows.Rows(m_table, error);
        if (!rows) return error;
        for (const auto& [id, item] : *rows) {
            // Both sides in the PC's type coding, as the handset's read gives them.
            CPboItem coded = item;
            for (int k = 1; k <= 5; ++k) coded.NumberType(k) = HandsetToPcType(coded.NumberType(k), 0);
            entries[EntryIndex(id)] = coded;
            // Each index in use is reported to the pool, so that Create does not give a new entry
            // the index of an existing row. Entries therefore has to run before Create.
            m_indexes.Use(EntryIndex(id));
        }
        return {};
    }
    SyncState& State() override { return m_state; }
    std::unique_ptr<SyncPcTransaction> Begin() override {
        return BeginPcTransaction<PcTargetTransaction>(m_error, m_code, m_table.GetRowset(), m_s.m_app);
    }
    // Index 0 is the pool's failure, with the reason in m_error. A PC row has no handset location,
    // so both index fields carry the new index.
    bool Create(const CPboItem& entry, int& index) override {
        index = m_indexes.Take(m_error);
        if (index == 0) return false;
        CPboItem item = entry;
        item.m_nIndex = item.m_nDialIndex = index;
        return Put(item);
    }
    // A change is a delete followed by an insert. If the insert fails the old row is already gone,
    // so both belong inside the transaction that Begin gives, which must then not be committed.
    bool Update(int, const CPboItem& before, const CPboItem& entry) override {
        if (!Remove(0, before)) return false;
        CPboItem item = entry;
        item.m_nDialIndex = item.m_nIndex;
        return Put(item);
    }
    // The delete itself returns nothing; whether the table followed is read from its last change,
    // as in Put.
    bool Remove(int, const CPboItem& before) override {
        m_s.DeletePboFromDB(before, m_table, EDB_PC, 0);
        return m_table.GetRowset().LastChange() == S_OK;
    }
    // The table's own error comes first; m_error holds what the index pool or the start of the
    // transaction reported.
    std::string LastError() const override {
        const std::string table = m_table.GetRowset().LastError();
        return !table.empty() ? table : m_error;
    }
    int LastCode() const override { return m_code; }

private:
    bool Put(const CPboItem& item) {
        m_s.WritePboToDB(item, m_table, EDB_PC, PCSUITE_PBO_ME);
        return m_table.GetRowset().LastChange() == S_OK;
    }

    PhonebookSession& m_s;
    PhonebookWorkflows& m_workflows;
    PimMdb::CPhonebook& m_table;
    SyncState m_state;
    IndexPool m_indexes;
    std::string m_error;
    int m_code = 0;
};

// A contact as one vCard 3.0 file.
class CardFile final : public FolderFormat<CPboItem> {
public:
    std::string Extension() const override { return ".vcf"; }
    // A file stands for one contact, so a file with no card or with two gives nothing and a
    // reason. The marks are looked at only after that check, when there is a first one to take the
    // uid from.
    std::optional<CPboItem> Read(std::string_view text, std::string& uid, std::string& why) const override {
        std::vector<std::string> problems;  // what the handset does not keep stays in the file
        std::vector<vcard::CardMark> marks;
        const std::vector<CPboItem> cards = vcard::Read(text, problems, &marks);
        if (cards.size() != 1) {
            why = cards.empty() ? "it holds no whole card" : "it holds " + std::to_string(cards.size()) + " cards, not one";
            return std::nullopt;
        }
        uid = marks.front().uid;
        CPboItem item = cards.front();
        item.m_nIndex = item.m_nDialIndex = 0;  // the mirror's marks are no part of a file's entry
        return item;
    }
    std::string Write(const CPboItem& item, const std::string& uid) const override { return vcard::Write({item}, {{uid, ""}}); }
    // The properties a contact itself can carry.
    bool Held(std::string_view name) const override {
        return name == "N" || name == "FN" || name == "TEL" || name == "EMAIL" || name == "URL" || name == "NOTE";
    }
    // The marks that tie a card to a place on the handset. Read sets both indexes to 0 for the
    // same reason: a file's entry has no such place.
    bool Dropped(std::string_view name) const override {
        return name == "X-ZEDUDUZA-INDEX" || name == "X-ZEDUDUZA-LOCATION" || name == "X-ZEDUDUZA-MEMORY";
    }
};

}  // namespace

PhonebookSync::PhonebookSync(PhonebookSession& session, Observer& observer) : m_session(session), m_observer(observer) {}

// Sets up the memory side once, then runs the engine against either a folder of cards or the PC
// table. Both ways share the memory, its form and the run options, and both are keyed by the
// handset's serial number.
PboSync PhonebookSync::Run(ETargetType target, const PboSyncOptions& options) {
    PhonebookWorkflows workflows(m_session, m_observer);
    PboSync result;
    result.memory = workflows.Memory(target);
    bool ok = false;
    CurrentPhoneInfo info;
    CurrentPhone().GetPhoneInfo(ok, &info);
    const MemoryForm form = MemoryForm::Of(m_session, result.memory.storage);
    PhonebookMemory memory(m_session, workflows, target, result.memory, options.newTo);
    const std::string serial = Utf8(info.m_strSerialNo);
    SyncRunOptions<CPboItem> run;
    run.family = Family::Phonebook;
    run.operation = m_session.m_app.m_eOperation;
    run.memory = target == TARGET_SM ? "SM" : "ME";
    run.prefer = options.prefer;
    run.take = options.take;
    run.dryRun = options.dryRun;
    run.made = options.made;
    run.stored = options.stored;
    if (!options.folder.empty()) {
        const CardFile cards;
        // The sync state stays in the PC database: one that could not be opened is said as it failed.
        const rowset::Rowset& pc = m_session.m_PCPbo.GetRowset();
        if (!pc.GetDatabase()) {
            result.error = Error{Family::Phonebook, run.operation, -1, Fault::Table, "cannot read the sync state: " + pc.LastError(), pc.LastCode()};
            return result;
        }
        FolderSide<CPboItem> folder(cards, form, options.folder, pc.GetDatabase(), "phonebook", serial);
        // Only the SyncOutcome part is assigned, so result.memory, filled in above, survives.
        static_cast<SyncOutcome&>(result) = RunSync<CPboItem>(form, memory, folder, m_observer, run);
        // Files that could not be read as a contact are reported together with the entries the
        // engine refused.
        result.refused.insert(result.refused.end(), folder.Unreadable().begin(), folder.Unreadable().end());
        return result;
    }
    PhonebookTable table(m_session, workflows, serial, options.side);
    static_cast<SyncOutcome&>(result) = RunSync<CPboItem>(form, memory, table, m_observer, run);
    return result;
}

}  // namespace zdz
