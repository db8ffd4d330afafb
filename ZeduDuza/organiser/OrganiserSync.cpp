// The organiser's part of a sync: one kind's slots on the handset, and the PC table's items of
// that kind (or a folder's files of that kind) as the PC side; the rules are the sync engine's.

#include "organiser/OrganiserSync.h"

#include "db/FolderSide.h"
#include "db/IndexPool.h"
#include "db/PcTransaction.h"
#include "db/SyncState.h"
#include "link/Exchange.h"
#include "organiser/OrgForm.h"
#include "rowset/Database.h"
#include "rowset/Transaction.h"

namespace zdz {

namespace {

std::string Utf8(const CString& text) { return ToUtf8(text.str()); }

// The key the sync state knows a PC item by: its slot number and class (its kind byte is no
// part of what it is).
int KeyOf(const COrgItem& item) { return static_cast<int>(item.m_ID & 0x00FFFFFFu); }

bool OfKind(const COrgItem& item, const org::KindInfo& kind) { return OrganiserWorkflows::KindFor(item.Class()) == &kind; }

// One kind's slots.
class KindSlots final : public SyncHandset<COrgItem> {
public:
    KindSlots(OrganiserSession& session, OrganiserWorkflows& workflows, const org::KindInfo& kind)
        : m_s(session), m_workflows(workflows), m_kind(kind) {}

    Error Read(std::map<int, COrgItem>& entries) override {
        OrgLoad load = m_workflows.Scan({&m_kind});
        if (load.error) return load.error;
        m_scan = load.kinds.front();
        for (const COrgItem& item : m_scan.items) entries[item.Index()] = item;
        return {};
    }
    // The handset answers an empty slot with ERROR, and so may a passing refusal of a slot that
    // holds an item: a paired slot read as empty is read once more before it counts as deleted.
    Error ReadAgain(int slot, std::map<int, COrgItem>& entries) override {
        COrgItem again;
        again.m_ID = COrgItem::MakeKey(slot, m_kind.cls);
        if ((m_s.*m_kind.reader)(again)) {
            entries[again.Index()] = again;
            m_scan.items.push_back(again);
            return {};
        }
        if (IsEmpty(m_s.m_app.m_eLastRead)) return {};
        Error e;
        e.family = Family::Organiser;
        e.fault = Fault::Handset;
        e.cause = "the read of slot " + std::to_string(slot) + " of " + m_kind.place + ", which had answered ERROR, was not answered";
        return e;
    }
    int Record(const COrgItem& item) const override { return item.Class(); }
    bool TakesNew(const COrgItem& pc) const override { return OfKind(pc, m_kind); }
    std::string Refusal(int, const COrgItem& pc) const override {
        if (OrganiserWorkflows::Travels(m_kind, pc)) return "";
        return "PC item " + std::to_string(pc.Index()) + " \"" + Utf8(pc.m_strText) + "\" cannot go to " + m_kind.place +
               (m_kind.cls == ORG_MEMO ? ": its text holds a quotation mark (a memo cannot hold one)"
                                       : ": its text holds a quotation mark followed by a comma, or its contact a comma or line end");
    }
    COrgItem At(const COrgItem& pc, int slot, const COrgItem*) const override {
        COrgItem item = pc;
        item.m_ID = COrgItem::MakeKey(slot, pc.Class());
        return item;
    }
    // The mirror as the handset now holds the kind, so that a free slot is looked for in it.
    Error BeforeChanges() override { return m_workflows.Remirror({m_scan}); }
    // A stop waits for the change and its read-back: the engine records the outcome before it
    // sends anything more.
    bool Delete(const COrgItem&, int slot, std::string& why) override {
        const StopHold hold;
        const OrgChange change = m_workflows.Delete(m_kind, slot);
        if (!change.changed) why = change.error ? change.error.cause : "the handset refused to delete it";
        return change.changed;
    }
    std::optional<int> Place(bool create, int slot, std::string& why) override {
        if (!create) return slot;
        Error error;
        const int free = m_workflows.FreeSlot(m_kind, m_kind.cls, m_scan.slots, error);
        if (free < 0) {
            m_full = error.fault == Fault::Full;
            why = error.cause;
            return std::nullopt;
        }
        return free;
    }
    SyncWrite Write(const COrgItem& item, int slot, bool create, COrgItem& back) override {
        const StopHold hold;
        COrgItem sent = item;
        // An edit changes the item in its slot: never a delete and a write that could lose it.
        const bool written = create ? (m_s.*m_kind.writer)(sent) : m_workflows.Modify(m_kind, slot, item).changed;
        if (!written) return SyncWrite::Refused;
        back = COrgItem();
        back.m_ID = COrgItem::MakeKey(slot, m_kind.cls);
        if (!(m_s.*m_kind.reader)(back)) return SyncWrite::NotReadBack;
        // A new item goes into the mirror at once: the next free slot is looked for there.
        if (create) m_s.WriteOrgToDB(back, m_s.m_PhoneOrg);
        return SyncWrite::Stored;
    }
    bool Full() const override { return m_full; }
    // The mirror takes what the kind now holds.
    Error Finish(const std::map<int, COrgItem>& now) override {
        OrgScan scan = m_scan;
        scan.items.clear();
        for (const auto& [slot, item] : now) scan.items.push_back(item);
        return m_workflows.Remirror({scan});
    }

private:
    OrganiserSession& m_s;
    OrganiserWorkflows& m_workflows;
    const org::KindInfo& m_kind;
    OrgScan m_scan;
    bool m_full = false;
};

// The PC table's items of one kind, the sync state beside them in the same database.
class OrganiserTable final : public SyncPcSide<COrgItem> {
public:
    OrganiserTable(OrganiserSession& session, OrganiserWorkflows& workflows, const org::KindInfo& kind, const std::string& serial,
                   const std::string& side)
        : m_s(session), m_workflows(workflows), m_kind(kind), m_table(session.m_PCOrg),
          m_state(m_table.GetRowset().GetDatabase(), "organiser", serial, side) {}

    Error Entries(std::map<int, COrgItem>& entries) override {
        Error error;
        const auto rows = m_workflows.Rows(m_table, error);
        if (!rows) return error;
        for (const COrgItem& item : *rows) {
            // Indexes run over every class, as an import gives them.
            m_indexes.Use(item.Index());
            if (OfKind(item, m_kind)) entries[KeyOf(item)] = item;
        }
        return {};
    }
    SyncState& State() override { return m_state; }
    std::unique_ptr<SyncPcTransaction> Begin() override {
        return BeginPcTransaction<TableTransaction>(m_error, m_code, m_table.GetRowset());
    }
    bool Create(const COrgItem& entry, int& key) override {
        const int index = m_indexes.Take(m_error);
        if (index == 0) return false;
        COrgItem item = entry;
        item.m_ID = COrgItem::MakeKey(index, entry.Class());
        key = KeyOf(item);
        m_s.WriteOrgToDB(item, m_table);
        return m_table.GetRowset().LastChange() == S_OK;
    }
    bool Update(int, const COrgItem& before, const COrgItem& entry) override {
        if (!Remove(0, before)) return false;
        m_s.WriteOrgToDB(entry, m_table);
        return m_table.GetRowset().LastChange() == S_OK;
    }
    bool Remove(int, const COrgItem& before) override {
        m_s.DeleteOrgFromDB(before, m_table, 0);
        return m_table.GetRowset().LastChange() == S_OK;
    }
    std::string LastError() const override {
        const std::string table = m_table.GetRowset().LastError();
        return !table.empty() ? table : m_error;
    }
    int LastCode() const override { return m_code; }

private:
    OrganiserSession& m_s;
    OrganiserWorkflows& m_workflows;
    const org::KindInfo& m_kind;
    PimMdb::COrganiser& m_table;
    SyncState m_state;
    IndexPool m_indexes;
    std::string m_error;
    int m_code = 0;
};

// A folder's files of one kind: the files' own format, another kind's item left alone.
class KindFiles final : public FolderFormat<COrgItem> {
public:
    KindFiles(const FolderFormat<COrgItem>& files, const org::KindInfo& kind) : m_files(files), m_kind(kind) {}
    std::string Extension() const override { return m_files.Extension(); }
    std::optional<COrgItem> Read(std::string_view text, std::string& uid, std::string& why) const override {
        return m_files.Read(text, uid, why);
    }
    std::string Write(const COrgItem& item, const std::string& uid) const override { return m_files.Write(item, uid); }
    bool Held(std::string_view name) const override { return m_files.Held(name); }
    bool Dropped(std::string_view name) const override { return m_files.Dropped(name); }
    bool Holds(const COrgItem& item) const override { return OfKind(item, m_kind); }

private:
    const FolderFormat<COrgItem>& m_files;
    const org::KindInfo& m_kind;
};

}  // namespace

OrganiserSync::OrganiserSync(OrganiserSession& session, Observer& observer) : m_session(session), m_observer(observer) {}

OrgSync OrganiserSync::Run(const org::KindInfo& kind, const OrgSyncOptions& options) {
    OrganiserWorkflows workflows(m_session, m_observer);
    OrgSync result;
    result.kind = &kind;
    bool ok = false;
    CurrentPhoneInfo info;
    CurrentPhone().GetPhoneInfo(ok, &info);
    const OrgForm form;
    KindSlots slots(m_session, workflows, kind);
    const std::string serial = Utf8(info.m_strSerialNo);
    SyncRunOptions<COrgItem> run;
    run.family = Family::Organiser;
    run.operation = m_session.m_app.m_eOperation;
    run.memory = kind.word;
    run.prefer = options.prefer;
    run.take = options.take;
    run.dryRun = options.dryRun;
    run.made = options.made;
    run.stored = options.stored;
    if (!options.folder.empty()) {
        if (!options.files) {
            result.error.family = Family::Organiser;
            result.error.fault = Fault::Table;
            result.error.cause = "no format was given for the files of " + options.folder;
            return result;
        }
        const KindFiles files(*options.files, kind);
        // The sync state stays in the PC database: one that could not be opened is said as it failed.
        const rowset::Rowset& pc = m_session.m_PCOrg.GetRowset();
        if (!pc.GetDatabase()) {
            result.error = Error{Family::Organiser, run.operation, -1, Fault::Table, "cannot read the sync state: " + pc.LastError(), pc.LastCode()};
            return result;
        }
        FolderSide<COrgItem> folder(files, form, options.folder, m_session.m_PCOrg.GetRowset().GetDatabase(), "organiser", serial);
        static_cast<SyncOutcome&>(result) = RunSync<COrgItem>(form, slots, folder, m_observer, run);
        result.refused.insert(result.refused.end(), folder.Unreadable().begin(), folder.Unreadable().end());
        return result;
    }
    OrganiserTable table(m_session, workflows, kind, serial, options.side);
    static_cast<SyncOutcome&>(result) = RunSync<COrgItem>(form, slots, table, m_observer, run);
    return result;
}

}  // namespace zdz
