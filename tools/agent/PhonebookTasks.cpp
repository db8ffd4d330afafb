// The phonebook agent's handset tasks: LOAD, WRITE, DELETE, DELETEALL, and the deletes of
// the PC table.

#include "AgentApp.h"
#include "Losses.h"
#include "Phonebook.h"

#include "record/TargetScope.h"
#include "framework/CString.h"
#include "phonebook/PboWire.h"
#include "rowset/Transaction.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace agent {

namespace {

// One phonebook memory of the handset, as the tasks address it.
struct Memory {
    ETargetType target;
    MobileStorage storage;
    EDBType db;
    PCSuiteType type;
    const char* name;
    int first, last;   // locations
    int used;          // contacts the handset says it holds; -1 when it did not say
};

Memory MemoryOf(const CBaseApp& app, ETargetType target) {
    if (target == TARGET_SM) {
        // The SIM is not counted at start-up of a WRITE or MOVE.
        const bool counted = app.m_eOperation != OP_WRITE && app.m_eOperation != OP_MOVE;
        return {TARGET_SM, STORAGE_SM, EDB_SM, PCSUITE_PBO_SM, "SIM", 0, app.m_nPboSlotsSM - 1,
                counted ? app.m_PboInfoSM.nUsed : -1};
    }
    return {TARGET_ME, STORAGE_ME, EDB_ME, PCSUITE_PBO_ME, "handset memory", 1, app.m_nPboSlotsME, app.m_PboInfoME.nUsed};
}

int StorageOf(std::int32_t entryId) { return zdz::EntryStorage(entryId); }

// Every row of a table, read as the mapping reads it (index tables untouched).
std::vector<std::pair<std::int32_t, CPboItem>> Rows(CBaseApp& app, PimMdb::CPhonebook& table) {
    std::vector<std::pair<std::int32_t, CPboItem>> rows;
    for (HRESULT hr = table.MoveFirst(); hr == S_OK; hr = table.MoveNext()) {
        CPboItem item;
        app.ReadPboFromDB(table, item, EDB_PC, false);
        rows.emplace_back(table.m_EntryId, item);
    }
    return rows;
}

// What a LOAD read from one memory, before anything was written to the mirror.
struct Scan : zdz::PboScan {
    std::string failure;  // why the memory could not be read whole; empty when it was
    int through = -1;     // the last location read: those after it are empty by the handset's count
};

// "the handset refused the read of location 4 of the SIM", or what else it gave.
std::string Failure(zdz::ReadOutcome outcome, const std::string& what) {
    if (outcome == zdz::ReadOutcome::Refused) return "the handset refused " + what;
    return std::string("the handset gave ") + zdz::Describe(outcome) + " to " + what;
}

// The memory-information answer start-up read for the memory, or why there is none.
std::string InfoFailure(const CBaseApp& app, const Memory& m) {
    const zdz::ReadOutcome outcome = m.target == TARGET_SM ? app.m_eInfoReadSM : app.m_eInfoReadME;
    if (outcome == zdz::ReadOutcome::Entry) return {};
    return Failure(outcome, std::string("the memory information of the ") + m.name +
                                (m.target == TARGET_SM ? " (AT#PBSCR=?)" : " (AT#PCBIT?)"));
}

// Reads the memory from the handset. It stops once the handset memory has given as many
// contacts as it says it holds (--full-scan: it reads every location). The SIM's locations
// were read at start-up to count them: those reads serve again.
Scan ReadMemory(AgentApp& app, const Memory& m) {
    Scan scan;
    scan.failure = InfoFailure(app, m);
    if (!scan.failure.empty()) return scan;
    if (m.target == TARGET_SM && app.m_SimScan.whole) {
        static_cast<zdz::PboScan&>(scan) = app.m_SimScan;
        scan.through = m.last;
        return scan;
    }
    const zdz::TargetScope scope(app, m.target);
    const int total = m.last - m.first + 1;
    app.SendRange(total > 0 ? total : 0);
    const bool counted = m.target == TARGET_ME && m.used >= 0;
    const bool whole = app.GetOptions().fullScan;
    for (int location = m.first; location <= m.last; ++location) {
        if (!whole && counted && static_cast<int>(scan.contacts.size()) >= m.used) break;
        scan.through = location;
        CPboItem item;
        item.m_nDialIndex = location;
        const int found = app.ReadPbo(item);
        switch (app.m_eLastRead) {
        case zdz::ReadOutcome::Entry: break;
        case zdz::ReadOutcome::EmptyByError: scan.emptyByError.push_back(location); [[fallthrough]];
        case zdz::ReadOutcome::Empty: scan.empty.push_back(location); break;
        case zdz::ReadOutcome::Truncated:
            std::fprintf(stderr, "\nzeduduza-agent: warning: the reply for location %d of the %s was cut at the reply buffer\n",
                         location, m.name);
            break;
        case zdz::ReadOutcome::Refused:
        case zdz::ReadOutcome::Unreadable:
            scan.failure = Failure(app.m_eLastRead, "the read of location " + std::to_string(location) + " of the " + m.name);
            app.SendComplete();
            return scan;
        }
        if (found) scan.contacts.push_back(item);
        app.SendStep(location - m.first + 1);
    }
    app.SendStep(total);
    app.SendComplete();
    if (!app.RecheckErrorAnswers(scan)) {
        scan.failure = Failure(app.m_eLastRead, "a location of the " + std::string(m.name) + " that had answered ERROR");
        return scan;
    }
    // The handset's own count decides: fewer contacts than it holds means ERROR answers hid some.
    const int found = static_cast<int>(scan.contacts.size());
    if (counted && found < m.used)
        scan.failure = "the " + std::string(m.name) + " says it holds " + std::to_string(m.used) + " contacts, but its " +
                       std::to_string(total > 0 ? total : 0) + " locations gave " + std::to_string(found) +
                       (scan.emptyByError.empty() ? "" : " (some were answered with ERROR)");
    scan.whole = scan.failure.empty();
    return scan;
}

// Replaces the mirror's rows of the memory with what was read, in one short transaction:
// another agent, a kill or a failure sees the old rows or the new ones, never part of them.
bool ReplaceMirror(AgentApp& app, const Memory& m, const std::vector<CPboItem>& contacts) {
    auto& mirror = app.m_PhonePbo;
    rowset::Transaction transaction(mirror.GetRowset());
    if (!transaction.IsActive()) {
        std::fprintf(stderr, "zeduduza-agent: cannot update the mirror: %s\n", transaction.LastError().c_str());
        return false;
    }
    const zdz::TargetScope scope(app, m.target);
    for (HRESULT hr = mirror.MoveFirst(); hr == S_OK; hr = mirror.MoveNext())
        if (StorageOf(mirror.m_EntryId) == m.storage) mirror.Delete();
    for (const CPboItem& item : contacts) {
        app.WritePboToDB(item, mirror, m.db, m.type);
        // A row the table did not take leaves the transaction unfinished: it rolls back whole.
        if (mirror.GetRowset().LastChange() != S_OK) {
            std::fprintf(stderr, "zeduduza-agent: cannot update the mirror: %s\n", mirror.GetRowset().LastError().c_str());
            return false;
        }
    }
    if (transaction.Commit() != S_OK) {
        std::fprintf(stderr, "zeduduza-agent: cannot update the mirror: %s\n", transaction.LastError().c_str());
        return false;
    }
    return true;
}

// Reads the memory, then replaces its mirror rows; nothing changes when it cannot be read whole.
// code: the exit code when it failed (3 the handset, 1 the table).
std::optional<Scan> LoadMemory(AgentApp& app, const Memory& m, int& code) {
    Scan scan = ReadMemory(app, m);
    code = 3;
    if (!scan.failure.empty()) {
        std::fprintf(stderr, "zeduduza-agent: %s; the mirror of the %s is left as it was\n", scan.failure.c_str(), m.name);
        return std::nullopt;
    }
    code = 1;
    if (!ReplaceMirror(app, m, scan.contacts)) return std::nullopt;
    code = 0;
    return scan;
}

// The contact as a memory keeps it: the SIM holds a name and the first number given.
CPboItem AsKept(CPboItem item, MobileStorage storage) {
    if (storage != STORAGE_SM) return item;
    for (int k = 2; k <= 5 && item.m_strNumber1.IsEmpty(); ++k) item.m_strNumber1 = item.Number(k);
    for (int k = 2; k <= 5; ++k) item.Number(k).Empty();
    return item;
}

bool SameContact(const CPboItem& a, const CPboItem& b) {
    if (a.m_strName != b.m_strName) return false;
    for (int k = 1; k <= 5; ++k)
        if (a.Number(k) != b.Number(k)) return false;
    return true;
}

int Load(AgentApp& app, ETargetType target) {
    std::vector<Memory> memories;
    if (target == TARGET_ME || target == TARGET_ALL) memories.push_back(MemoryOf(app, TARGET_ME));
    if (target == TARGET_SM || target == TARGET_ALL) memories.push_back(MemoryOf(app, TARGET_SM));
    for (const auto& m : memories) {
        int code = 0;
        const auto scan = LoadMemory(app, m, code);
        if (!scan) return code;
        const int found = static_cast<int>(scan->contacts.size());
        std::printf("loaded %d contact%s from the %s (%d locations)\n", found, found == 1 ? "" : "s", m.name,
                    m.last - m.first + 1 > 0 ? m.last - m.first + 1 : 0);
    }
    return 0;
}

// Puts a contact the handset holds into the mirror at once; false when the table would not take it.
bool Record(AgentApp& app, const Memory& m, const CPboItem& item) {
    app.WritePboToDB(item, app.m_PhonePbo, m.db, m.type);
    return app.m_PhonePbo.GetRowset().LastChange() == S_OK;
}

// The next location to write to: free in this run's reading, and, where that reading was a plain
// ERROR, still empty when read once more (one ERROR may have hidden a contact). A contact found
// there goes into the mirror and the search goes on. -1 when none is left.
int FreeLocation(AgentApp& app, const Memory& m, zdz::PboScan& scan, std::vector<CPboItem>& held) {
    for (;;) {
        const int location = app.GetPboDialFreeIndex(m.storage);
        const auto error = std::find(scan.emptyByError.begin(), scan.emptyByError.end(), location);
        if (location < m.first || location > m.last || error == scan.emptyByError.end()) return location;
        scan.emptyByError.erase(error);
        CPboItem again;
        again.m_nDialIndex = location;
        const int found = app.ReadPbo(again);
        if (zdz::IsEmpty(app.m_eLastRead)) return location;
        app.UpdatePboDialIndex(location, 1, m.storage);  // not to be written, whatever it holds
        if (found) {
            std::fprintf(stderr, "\nzeduduza-agent: warning: location %d of the %s answered ERROR, but holds \"%s\"; it is kept\n",
                         location, m.name, ToUtf8(again.m_strName.str()).c_str());
            Record(app, m, again);
            held.push_back(again);
        }
    }
}

int Write(AgentApp& app, ETargetType target) {
    const Memory m = MemoryOf(app, target);
    // What the handset holds now: only a location seen empty, or past its last contact by its
    // own count, is written.
    int code = 0;
    auto scan = LoadMemory(app, m, code);
    if (!scan) return code;
    for (int location = m.first; location <= m.last; ++location)
        app.UpdatePboDialIndex(location, location > scan->through ? 0 : 1, m.storage);
    for (const int location : scan->empty) app.UpdatePboDialIndex(location, 0, m.storage);
    std::vector<CPboItem> held;
    for (const auto& [id, item] : Rows(app, app.m_PhonePbo))
        if (StorageOf(id) == m.storage) held.push_back(item);

    const zdz::TargetScope scope(app, m.target);
    // Each contact as it goes to the handset (cut to its limits), and as the PC table holds
    // it, against which the handset's copy is compared.
    std::vector<CPboItem> contacts, given;
    HRESULT hr = app.m_PCPbo.MoveFirst();
    for (; hr == S_OK; hr = app.m_PCPbo.MoveNext()) {
        if (!app.GetOptions().Takes(zdz::EntryIndex(app.m_PCPbo.m_EntryId))) continue;
        CPboItem item, whole;
        app.ReadPboFromDB(app.m_PCPbo, item, EDB_PC, true);
        app.ReadPboFromDB(app.m_PCPbo, whole, EDB_PC, false);
        for (int k = 1; k <= 5; ++k) whole.NumberType(k) = zdz::HandsetToPcType(whole.NumberType(k), 0);
        contacts.push_back(item);
        given.push_back(whole);
    }
    if (FAILED(hr)) {
        std::fprintf(stderr, "zeduduza-agent: cannot read the PC table: %s; nothing written\n", app.m_PCPbo.GetRowset().LastError().c_str());
        return 1;
    }
    const bool checkDuplicates = CurrentPhone().PboUseCheckWriteDuplication() || app.GetOptions().skipDuplicates;
    int written = 0, skipped = 0, refused = 0, unconfirmed = 0, lossy = 0;
    bool full = false;
    const bool typed = zdz::IsLongRecordModel(CurrentPhone().GetModel());
    std::vector<CPboItem> lost;  // on the handset, but the mirror could not take them
    if (!app.PboWriteStart(1)) {
        std::fprintf(stderr, "zeduduza-agent: the handset refused to open a series of writes (AT#PBSRT=S); nothing written\n");
        return 3;
    }
    app.SendRange(static_cast<long>(contacts.size()));
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        CPboItem item = contacts[i];
        app.SendStep(static_cast<long>(i));
        const CPboItem kept = AsKept(item, m.storage);
        if (checkDuplicates && std::any_of(held.begin(), held.end(), [&](const CPboItem& h) { return SameContact(h, kept); })) {
            ++skipped;
            continue;
        }
        if (const char* field = zdz::pbo::UntravellableField(kept, m.storage == STORAGE_SM)) {
            std::fprintf(stderr, "\nzeduduza-agent: contact %d \"%s\" not written: its %s holds a quote before a comma, ends in a quote, or (a number) holds a comma, quote or line end\n",
                         item.m_nIndex, ToUtf8(item.m_strName.str()).c_str(), field);
            ++refused;
            continue;
        }
        const int location = FreeLocation(app, m, *scan, held);
        if (location < m.first || location > m.last) {
            full = true;
            break;
        }
        item.m_nDialIndex = location;
        if (!app.WritePbo(item)) {
            std::fprintf(stderr, "\nzeduduza-agent: the handset refused contact %d \"%s\" at location %d\n", contacts[i].m_nIndex,
                         ToUtf8(contacts[i].m_strName.str()).c_str(), location);
            app.UpdatePboDialIndex(location, 1, m.storage);  // not seen empty any more
            ++refused;
            continue;
        }
        ++written;
        // Read it back: the handset gives the record index it chose and what it kept. The
        // mirror records it at once, so a failure later loses none of what was written.
        CPboItem stored;
        stored.m_nDialIndex = location;
        if (app.ReadPbo(stored)) {
            if (!Record(app, m, stored)) lost.push_back(stored);
            held.push_back(stored);
            lossy += ReportLosses(given[i].m_strName, ContactLosses(given[i], stored, m.storage == STORAGE_SM, typed));
        } else {
            app.UpdatePboDialIndex(location, 1, m.storage);
            ++unconfirmed;
            std::fprintf(stderr, "\nzeduduza-agent: warning: contact \"%s\" was written to location %d but could not be read back; LOAD the %s to see it in the mirror\n",
                         ToUtf8(contacts[i].m_strName.str()).c_str(), location, m.name);
        }
    }
    app.SendStep(static_cast<long>(contacts.size()));
    app.SendComplete();
    const bool closed = app.PboWriteStart(0) != 0;
    std::printf("wrote %d contact%s to the %s", written, written == 1 ? "" : "s", m.name);
    if (skipped) std::printf(", skipped %d already there", skipped);
    if (refused) std::printf(", %d not written", refused);
    std::printf("\n");
    if (full) {
        const std::size_t left = contacts.size() - static_cast<std::size_t>(written + skipped + refused);
        std::fprintf(stderr, "zeduduza-agent: the %s is full; %zu contact%s not written\n", m.name, left,
                     left == 1 ? "" : "s");
        return 3;
    }
    if (!lost.empty()) {
        std::fprintf(stderr, "zeduduza-agent: the mirror could not record %zu contact%s the handset now holds (%s):",
                     lost.size(), lost.size() == 1 ? "" : "s", app.m_PhonePbo.GetRowset().LastError().c_str());
        for (const CPboItem& c : lost) std::fprintf(stderr, " \"%s\" at location %d;", ToUtf8(c.m_strName.str()).c_str(), c.m_nDialIndex);
        std::fprintf(stderr, " a LOAD of the %s will bring the mirror up to date\n", m.name);
        return 1;
    }
    if (!closed) {
        std::fprintf(stderr, "zeduduza-agent: the handset refused to close the series of writes (AT#PBEND=E)\n");
        return 3;
    }
    if (refused || unconfirmed) return 3;
    return lossy ? 4 : 0;  // done, with losses
}

int DeleteOne(AgentApp& app, ETargetType target, int index) {
    const Memory m = MemoryOf(app, target);
    const zdz::TargetScope scope(app, m.target);
    for (HRESULT hr = app.m_PhonePbo.MoveFirst(); hr == S_OK; hr = app.m_PhonePbo.MoveNext()) {
        const std::int32_t id = app.m_PhonePbo.m_EntryId;
        if (!zdz::IsEntryIndex(id, index) || StorageOf(id) != m.storage) continue;
        CPboItem item;
        app.ReadPboFromDB(app.m_PhonePbo, item, m.db, false);
        if (!app.DeletePbo(item, PCSuiteID(static_cast<std::uint32_t>(id)))) {
            std::fprintf(stderr, "zeduduza-agent: the handset refused to delete entry %d from the %s\n", index, m.name);
            return 3;
        }
        app.DeletePboFromDB(item, app.m_PhonePbo, m.db, 0);
        std::printf("deleted entry %d from the %s\n", index, m.name);
        return 0;
    }
    std::fprintf(stderr, "zeduduza-agent: the mirror holds no entry %d of the %s (LOAD it first, or see 'list')\n", index, m.name);
    return 3;
}

int DeleteAll(AgentApp& app, ETargetType target) {
    const Memory m = MemoryOf(app, target);
    int code = 0;
    if (!LoadMemory(app, m, code)) return code;
    const zdz::TargetScope scope(app, m.target);
    int deleted = 0, refused = 0;
    for (const auto& [id, item] : Rows(app, app.m_PhonePbo)) {
        if (StorageOf(id) != m.storage) continue;
        CPboItem copy = item;
        if (!app.DeletePbo(copy, PCSuiteID(static_cast<std::uint32_t>(id)))) {
            ++refused;
            continue;
        }
        // Each confirmed delete leaves the mirror at once.
        app.DeletePboFromDB(copy, app.m_PhonePbo, m.db, 0);
        ++deleted;
    }
    std::printf("deleted %d contact%s from the %s\n", deleted, deleted == 1 ? "" : "s", m.name);
    if (refused) std::fprintf(stderr, "zeduduza-agent: the handset refused to delete %d\n", refused);
    return refused ? 3 : 0;
}

// The PC table's entries need no handset exchange; every row goes in one transaction.
int DeleteFromPc(AgentApp& app, const Options& o) {
    auto& table = app.m_PCPbo;
    struct Count {
        int rows = 0, matches = 0;
        bool read = false;
    };
    const auto count = [&table, &o]() {
        Count c;
        HRESULT hr = table.MoveFirst();
        for (; hr == S_OK; hr = table.MoveNext()) {
            ++c.rows;
            c.matches += o.index && zdz::IsEntryIndex(table.m_EntryId, *o.index);
        }
        c.read = !FAILED(hr);
        return c;
    };
    const Count before = count();
    if (!before.read) {
        std::fprintf(stderr, "zeduduza-agent: cannot read the PC table: %s\n", table.GetRowset().LastError().c_str());
        return 1;
    }
    if (o.all) {
        rowset::Transaction transaction(table.GetRowset());
        if (!transaction.IsActive()) {
            std::fprintf(stderr, "zeduduza-agent: cannot empty the PC table: %s\n", transaction.LastError().c_str());
            return 1;
        }
        app.DeletePboFromDB(CPboItem(), table, EDB_PC, 1);
        // A delete that failed part-way leaves rows: then nothing is deleted at all.
        const bool emptied = table.MoveFirst() == DB_S_ENDOFROWSET;
        if (!emptied || transaction.Commit() != S_OK) {
            std::fprintf(stderr, "zeduduza-agent: cannot empty the PC table: %s\n",
                         emptied ? transaction.LastError().c_str() : table.GetRowset().LastError().c_str());
            return 1;
        }
        std::printf("deleted %d entr%s of the PC table\n", before.rows, before.rows == 1 ? "y" : "ies");
        return 0;
    }
    if (before.matches == 0) {
        std::fprintf(stderr, "zeduduza-agent: the PC table holds no entry %d (see 'list --table pc')\n", *o.index);
        return 3;
    }
    CPboItem item;
    item.m_nIndex = *o.index;
    app.DeletePboFromDB(item, table, EDB_PC, 0);
    if (count().matches >= before.matches) {
        std::fprintf(stderr, "zeduduza-agent: cannot delete entry %d from the PC table: %s\n", *o.index,
                     table.GetRowset().LastError().c_str());
        return 1;
    }
    std::printf("deleted entry %d from the PC table\n", *o.index);
    return 0;
}

}  // namespace

// The command line was checked before start-up: the operation and memory are ones the
// phonebook family registered, and a delete has its --index or --all.
int RunPhonebook(AgentApp& app) {
    const Options& o = app.GetOptions();
    const ETargetType target = app.m_eTarget;
    switch (app.m_eOperation) {
    case OP_LOAD: return Load(app, target);
    case OP_WRITE: return Write(app, target);
    case OP_DELETE:
        if (target == TARGET_PC) return DeleteFromPc(app, o);
        if (o.index) return DeleteOne(app, target, *o.index);
        break;
    case OP_DELETEALL: return DeleteAll(app, target);
    case OP_MODIFY:
    case OP_SEND:
    case OP_MOVE: break;
    }
    std::fputs("zeduduza-agent: the phonebook agent does LOAD, WRITE, DELETE and DELETEALL\n", stderr);
    return 2;
}

}  // namespace agent
