#include "db/ItemUids.h"

#include "db/Tables.h"
#include "rowset/Database.h"

#include <sqlite3.h>

#include <cstdio>
#include <optional>
#include <random>
#include <unordered_map>
#include <unordered_set>

namespace zdz {

namespace {

constexpr const char* kSideTable = "ItemUid";
// A retired UID (its item gone from its key) keeps a NULL key: an item found whole again
// takes it back, no other ever does.
constexpr const char* kCreate =
    "CREATE TABLE IF NOT EXISTS ItemUid (TableName TEXT NOT NULL, Uid TEXT NOT NULL, ItemKey INTEGER, "
    "Kind TEXT NOT NULL, Mark1 TEXT NOT NULL, Mark2 TEXT NOT NULL, PRIMARY KEY (TableName, Uid))";
constexpr const char* kSavepoint = "SAVEPOINT item_uid";
constexpr const char* kRelease = "RELEASE item_uid";
constexpr const char* kUndo = "ROLLBACK TO item_uid";

// The key columns, checked against the tables' descriptions where this compiles.
constexpr const char* kPhonebookKey = "EntryId";
constexpr const char* kOrganiserKey = "OrgKey";
static_assert(rowset::SlotOf(PimMdb::kPhonebookColumns, kPhonebookKey) == 0);
static_assert(rowset::SlotOf(PimMdb::kOrganiserColumns, kOrganiserKey) == 0);

struct Entry {
    std::optional<std::int32_t> key;
    std::string kind;
    std::string mark1;
    std::string mark2;
};

// A part of a UID: letters, digits, '.', '-' and '_' as they are, anything else '_', so a
// serial number of any bytes makes a UID every program keeps.
std::string UidPart(const std::string& text, const char* none) {
    std::string part;
    for (const char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        part += plain ? c : '_';
    }
    constexpr size_t kLongest = 64;
    if (part.size() > kLongest) part.resize(kLongest);
    return part.empty() ? none : part;
}

std::string Column(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, column))) : std::string();
}

void Bind(sqlite3_stmt* stmt, int index, const std::string& text) {
    sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

}  // namespace

struct ItemUids::State {
    std::shared_ptr<rowset::Database> db;
    std::string table;
    std::string keyColumn;
    std::string origin;
    bool loaded = false;
    bool sideTable = false;  // whether the database holds ItemUid yet
    std::unordered_map<std::string, Entry> entries;        // by UID
    std::unordered_map<std::int32_t, std::string> byKey;   // the UID each key holds
    std::optional<std::unordered_set<std::int32_t>> live;  // the table's keys, read when needed
    std::unordered_set<std::string> changed;
    std::random_device random;

    void Open(std::shared_ptr<rowset::Database> database, std::string name, const char* key, const std::string& from) {
        db = std::move(database);
        table = std::move(name);
        keyColumn = key;
        origin = UidPart(from, "pc");
    }

    void Load() {
        if (loaded || !db) return;
        loaded = true;
        sqlite3_stmt* exists = db->Prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
        if (!exists) return;
        Bind(exists, 1, kSideTable);
        sideTable = sqlite3_step(exists) == SQLITE_ROW;
        sqlite3_reset(exists);
        if (!sideTable) return;
        sqlite3_stmt* read = db->Prepare("SELECT Uid, ItemKey, Kind, Mark1, Mark2 FROM ItemUid WHERE TableName = ?");
        if (!read) return;
        Bind(read, 1, table);
        while (sqlite3_step(read) == SQLITE_ROW) {
            Entry e;
            if (sqlite3_column_type(read, 1) != SQLITE_NULL) e.key = static_cast<std::int32_t>(sqlite3_column_int64(read, 1));
            e.kind = Column(read, 2);
            e.mark1 = Column(read, 3);
            e.mark2 = Column(read, 4);
            std::string uid = Column(read, 0);
            if (e.key) byKey[*e.key] = uid;
            entries.emplace(std::move(uid), std::move(e));
        }
        sqlite3_reset(read);
    }

    bool Live(std::int32_t key) {
        if (!live) {
            live.emplace();
            if (sqlite3_stmt* keys = db ? db->Prepare("SELECT \"" + keyColumn + "\" FROM \"" + table + "\"") : nullptr) {
                while (sqlite3_step(keys) == SQLITE_ROW) live->insert(static_cast<std::int32_t>(sqlite3_column_int64(keys, 0)));
                sqlite3_reset(keys);
            }
        }
        return live->count(key) != 0;
    }

    std::string NewUid(const std::string& kind) {
        std::string uid;
        do {
            char hex[33];
            std::snprintf(hex, sizeof hex, "%08x%08x%08x%08x", random(), random(), random(), random());
            uid = origin + "-" + UidPart(kind, "item") + "-" + hex;
        } while (entries.count(uid));
        return uid;
    }

    void Place(const std::string& uid, std::int32_t key, const UidItem& item) {
        Entry& e = entries[uid];
        if (e.key != key || e.kind != item.kind || e.mark1 != item.mark1 || e.mark2 != item.mark2) changed.insert(uid);
        if (e.key && *e.key != key) {
            if (const auto held = byKey.find(*e.key); held != byKey.end() && held->second == uid) byKey.erase(held);
        }
        e.key = key;
        e.kind = item.kind;
        e.mark1 = item.mark1;
        e.mark2 = item.mark2;
        byKey[key] = uid;
    }

    // Takes a copy: the UID handed in may be the very string of byKey it erases.
    void Retire(const std::string uid) {
        Entry& e = entries[uid];
        if (!e.key) return;
        if (const auto held = byKey.find(*e.key); held != byKey.end() && held->second == uid) byKey.erase(held);
        e.key.reset();
        changed.insert(uid);
    }

    // Every change at once; in a transaction already open (an import's), as part of it.
    void Save() {
        if (changed.empty() || !db) return;
        db->BeforeChange(db->TableSlot(kSideTable));
        if (!db->Execute(kSavepoint)) return;
        bool ok = sideTable || db->Execute(kCreate);
        sqlite3_stmt* put =
            ok ? db->Prepare("INSERT OR REPLACE INTO ItemUid (TableName, Uid, ItemKey, Kind, Mark1, Mark2) VALUES (?, ?, ?, ?, ?, ?)") : nullptr;
        ok = ok && put;
        for (const std::string& uid : changed) {
            if (!ok) break;
            const Entry& e = entries[uid];
            Bind(put, 1, table);
            Bind(put, 2, uid);
            if (e.key) sqlite3_bind_int64(put, 3, *e.key);
            else sqlite3_bind_null(put, 3);
            Bind(put, 4, e.kind);
            Bind(put, 5, e.mark1);
            Bind(put, 6, e.mark2);
            ok = sqlite3_step(put) == SQLITE_DONE;
            sqlite3_reset(put);
        }
        if (!ok) db->Execute(kUndo);
        db->Execute(kRelease);
        // A database that cannot take them leaves them unkept: they are made again next time.
        if (ok) {
            sideTable = true;
            changed.clear();
        }
    }
};

ItemUids::ItemUids(PimMdb::CPhonebook& table, std::string origin) : m_state(std::make_unique<State>()) {
    m_state->Open(table.GetRowset().GetDatabase(), table.TableName(), kPhonebookKey, origin);
}
ItemUids::ItemUids(PimMdb::COrganiser& table, std::string origin) : m_state(std::make_unique<State>()) {
    m_state->Open(table.GetRowset().GetDatabase(), table.TableName(), kOrganiserKey, origin);
}
ItemUids::~ItemUids() = default;

namespace {

// Items as the UIDs of a table know them, by their marks.
std::string Whole(const std::string& kind, const std::string& mark1, const std::string& mark2) { return kind + '\0' + mark1 + '\0' + mark2; }
std::string First(const std::string& kind, const std::string& mark1) { return kind + '\0' + mark1; }

// Each of items still without a UID takes one of UIDs offered for its marks: one offered for
// the item whole, or, for its first mark alone, the one offered where no other item left has
// that mark.
void Match(const std::vector<UidItem>& items, std::vector<std::string>& uids, std::unordered_multimap<std::string, std::string>& whole,
           std::unordered_map<std::string, std::vector<std::string>>& first, std::unordered_set<std::string>& taken) {
    const auto free = [&taken](const std::string& uid) { return !taken.count(uid); };
    for (size_t i = 0; i < items.size(); ++i) {
        if (!uids[i].empty()) continue;
        const auto [from, to] = whole.equal_range(Whole(items[i].kind, items[i].mark1, items[i].mark2));
        for (auto it = from; it != to; ++it)
            if (free(it->second)) {
                uids[i] = it->second;
                taken.insert(uids[i]);
                break;
            }
    }
    std::unordered_map<std::string, int> left;
    for (size_t i = 0; i < items.size(); ++i)
        if (uids[i].empty() && !items[i].mark1.empty()) ++left[First(items[i].kind, items[i].mark1)];
    for (size_t i = 0; i < items.size(); ++i) {
        if (!uids[i].empty() || items[i].mark1.empty()) continue;
        const std::string key = First(items[i].kind, items[i].mark1);
        const auto found = first.find(key);
        if (found == first.end() || left[key] != 1) continue;
        std::vector<std::string> offered;
        for (const std::string& uid : found->second)
            if (free(uid)) offered.push_back(uid);
        if (offered.size() != 1) continue;
        uids[i] = offered.front();
        taken.insert(uids[i]);
    }
}

}  // namespace

std::vector<std::string> ItemUids::Assign(const std::vector<UidItem>& items, ItemUids* from) {
    State& s = *m_state;
    s.Load();
    std::vector<std::string> uids(items.size());
    std::unordered_set<std::string> claimed;
    // The item at a UID's key is its item while it keeps either mark.
    for (size_t i = 0; i < items.size(); ++i) {
        const auto held = s.byKey.find(items[i].key);
        if (held == s.byKey.end() || claimed.count(held->second)) continue;
        const Entry& e = s.entries[held->second];
        if (e.mark1 != items[i].mark1 && e.mark2 != items[i].mark2) continue;
        uids[i] = held->second;
        claimed.insert(held->second);
    }
    // An item found where it was not (moved, restored, renumbered, changed on the way as a
    // memo the handset stamps anew when it is written back) takes its UID back from the key
    // it left.
    std::unordered_multimap<std::string, std::string> whole;
    std::unordered_map<std::string, std::vector<std::string>> first;
    for (const auto& [uid, e] : s.entries) {
        if (claimed.count(uid)) continue;
        whole.emplace(Whole(e.kind, e.mark1, e.mark2), uid);
        if (!e.mark1.empty()) first[First(e.kind, e.mark1)].push_back(uid);
    }
    Match(items, uids, whole, first, claimed);
    // Then, where the other table holds this origin's UID for the item and this one has never
    // given it to any item.
    if (from) {
        from->m_state->Load();
        whole.clear();
        first.clear();
        for (const auto& [uid, e] : from->m_state->entries) {
            if (!e.key || s.entries.count(uid) || uid.rfind(s.origin + "-", 0) != 0) continue;
            whole.emplace(Whole(e.kind, e.mark1, e.mark2), uid);
            if (!e.mark1.empty()) first[First(e.kind, e.mark1)].push_back(uid);
        }
        Match(items, uids, whole, first, claimed);
    }
    // Every UID no item keeps is retired: its item is gone from the table.
    for (const auto& [uid, e] : s.entries)
        if (!claimed.count(uid)) s.Retire(uid);
    for (size_t i = 0; i < items.size(); ++i) {
        if (uids[i].empty()) uids[i] = s.NewUid(items[i].kind);
        s.Place(uids[i], items[i].key, items[i]);
    }
    s.Save();
    return uids;
}

std::string ItemUids::Keep(const UidItem& item, const std::string& uid) {
    State& s = *m_state;
    s.Load();
    std::string kept = uid;
    const auto held = s.entries.find(uid);
    // Two items of one table never share a UID: the one that had it first keeps it.
    if (kept.empty() || (held != s.entries.end() && held->second.key && *held->second.key != item.key && s.Live(*held->second.key)))
        kept = s.NewUid(item.kind);
    if (const auto there = s.byKey.find(item.key); there != s.byKey.end() && there->second != kept) s.Retire(there->second);
    s.Place(kept, item.key, item);
    if (s.live) s.live->insert(item.key);
    s.Save();
    return kept;
}

std::optional<std::int32_t> ItemUids::KeyOf(const std::string& uid) {
    State& s = *m_state;
    s.Load();
    const auto e = s.entries.find(uid);
    if (e == s.entries.end() || !e->second.key) return std::nullopt;
    const auto held = s.byKey.find(*e->second.key);
    if (held == s.byKey.end() || held->second != uid) return std::nullopt;
    return e->second.key;
}

bool ItemUids::Holds(const std::string& uid, const UidItem& item) {
    const auto key = KeyOf(uid);
    if (!key || *key != item.key) return false;
    const Entry& e = m_state->entries[uid];
    return e.kind == item.kind && (e.mark1 == item.mark1 || e.mark2 == item.mark2);
}

void ItemUids::Release(const std::string& uid) {
    State& s = *m_state;
    s.Load();
    const auto e = s.entries.find(uid);
    if (e == s.entries.end() || !e->second.key) return;
    if (s.live) s.live->erase(*e->second.key);
    s.Retire(uid);
}

}  // namespace zdz
