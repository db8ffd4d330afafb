// The phonebook agent's handset tasks: LOAD, WRITE, DELETE, DELETEALL, and the deletes of
// the PC table.

#include "AgentApp.h"
#include "Phonebook.h"

#include "app/TargetScope.h"
#include "framework/CString.h"
#include "rowset/Transaction.h"

#include <algorithm>
#include <cstdio>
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

using TargetScope = zdz::TargetScope<CBaseApp>;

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

// Reads the memory into the first mirror, replacing the rows it held of that memory.
int LoadMemory(AgentApp& app, const Memory& m) {
    auto& mirror = app.m_PhonePbo;
    for (HRESULT hr = mirror.MoveFirst(); hr == S_OK; hr = mirror.MoveNext())
        if (StorageOf(mirror.m_EntryId) == m.storage) mirror.Delete();
    TargetScope scope(app, m.target);
    const int total = m.last - m.first + 1;
    app.SendRange(total > 0 ? total : 0);
    int found = 0;
    for (int location = m.first; location <= m.last && (m.used < 0 || found < m.used); ++location) {
        CPboItem item;
        item.m_nDialIndex = location;
        if (app.ReadPbo(item)) {
            app.WritePboToDB(item, mirror, m.db, m.type);
            ++found;
        }
        app.SendStep(location - m.first + 1);
    }
    app.SendStep(total);
    app.SendComplete();
    return found;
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
        const int found = LoadMemory(app, m);
        std::printf("loaded %d contact%s from the %s (%d locations)\n", found, found == 1 ? "" : "s", m.name,
                    m.last - m.first + 1 > 0 ? m.last - m.first + 1 : 0);
    }
    return 0;
}

int Write(AgentApp& app, ETargetType target) {
    const Memory m = MemoryOf(app, target);
    // What the handset holds now: fresh mirror rows and the used locations marked.
    LoadMemory(app, m);
    std::vector<CPboItem> held;
    for (const auto& [id, item] : Rows(app, app.m_PhonePbo))
        if (StorageOf(id) == m.storage) held.push_back(item);

    TargetScope scope(app, m.target);
    std::vector<CPboItem> contacts;
    for (HRESULT hr = app.m_PCPbo.MoveFirst(); hr == S_OK; hr = app.m_PCPbo.MoveNext()) {
        CPboItem item;
        app.ReadPboFromDB(app.m_PCPbo, item, EDB_PC, true);
        contacts.push_back(item);
    }
    const bool checkDuplicates = CurrentPhone().PboUseCheckWriteDuplication() || app.GetOptions().skipDuplicates;
    int written = 0, skipped = 0, refused = 0;
    bool full = false;
    app.PboWriteStart(1);
    app.SendRange(static_cast<long>(contacts.size()));
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        CPboItem item = contacts[i];
        app.SendStep(static_cast<long>(i));
        const CPboItem kept = AsKept(item, m.storage);
        if (checkDuplicates && std::any_of(held.begin(), held.end(), [&](const CPboItem& h) { return SameContact(h, kept); })) {
            ++skipped;
            continue;
        }
        const int location = app.GetPboDialFreeIndex(m.storage);
        if (location < m.first || location > m.last) {
            full = true;
            break;
        }
        item.m_nDialIndex = location;
        if (!app.WritePbo(item)) {
            ++refused;
            continue;
        }
        ++written;
        // Read it back: the handset gives the record index it chose and what it kept.
        CPboItem stored;
        stored.m_nDialIndex = location;
        if (app.ReadPbo(stored)) {
            app.WritePboToDB(stored, app.m_PhonePbo, m.db, m.type);
            held.push_back(stored);
        } else {
            app.UpdatePboDialIndex(location, 1, m.storage);
        }
    }
    app.SendStep(static_cast<long>(contacts.size()));
    app.SendComplete();
    app.PboWriteStart(0);
    std::printf("wrote %d contact%s to the %s", written, written == 1 ? "" : "s", m.name);
    if (skipped) std::printf(", skipped %d already there", skipped);
    std::printf("\n");
    if (refused) std::fprintf(stderr, "zeduduza-agent: the handset refused %d contact%s\n", refused, refused == 1 ? "" : "s");
    if (app.m_bPboTooLong) std::puts("warning: some fields were longer than the handset allows and were cut");
    if (full) {
        const std::size_t left = contacts.size() - static_cast<std::size_t>(written + skipped + refused);
        std::fprintf(stderr, "zeduduza-agent: the %s is full; %zu contact%s not written\n", m.name, left,
                     left == 1 ? "" : "s");
        return 3;
    }
    return refused ? 3 : 0;
}

int DeleteOne(AgentApp& app, ETargetType target, int index) {
    const Memory m = MemoryOf(app, target);
    TargetScope scope(app, m.target);
    for (HRESULT hr = app.m_PhonePbo.MoveFirst(); hr == S_OK; hr = app.m_PhonePbo.MoveNext()) {
        const std::int32_t id = app.m_PhonePbo.m_EntryId;
        if ((id & 0xFFFF) != index || StorageOf(id) != m.storage) continue;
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
    LoadMemory(app, m);
    TargetScope scope(app, m.target);
    int deleted = 0, refused = 0;
    for (const auto& [id, item] : Rows(app, app.m_PhonePbo)) {
        if (StorageOf(id) != m.storage) continue;
        CPboItem copy = item;
        if (!app.DeletePbo(copy, PCSuiteID(static_cast<std::uint32_t>(id)))) {
            ++refused;
            continue;
        }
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
