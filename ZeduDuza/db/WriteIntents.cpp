#include "db/WriteIntents.h"

#include "db/SqliteValues.h"
#include "rowset/Database.h"

#include <set>

namespace zdz {

namespace {

constexpr const char* kTable = "WriteIntent";
constexpr const char* kCreate =
    "CREATE TABLE IF NOT EXISTS WriteIntent (Family TEXT NOT NULL, Handset TEXT NOT NULL, Memory TEXT NOT NULL, "
    "PcIndex INTEGER NOT NULL, Location INTEGER NOT NULL, Print TEXT NOT NULL, Done INTEGER NOT NULL, "
    "PRIMARY KEY (Family, Handset, Memory, PcIndex))";
constexpr const char* kMine = "Family = ? AND Handset = ? AND Memory = ?";

}  // namespace

WriteIntents::WriteIntents(std::shared_ptr<rowset::Database> db, std::string family, std::string handset, std::string memory)
    : m_db(std::move(db)), m_family(std::move(family)), m_handset(std::move(handset)), m_memory(std::move(memory)) {}

WriteIntents::~WriteIntents() = default;

bool WriteIntents::Fail() {
    m_error = m_db ? m_db->LastError() : "the PC database is not open";
    m_code = m_db ? m_db->LastCode() : 0;
    return false;
}

bool WriteIntents::Ensure() {
    if (m_created) return true;
    if (!m_db) return Fail();
    m_db->BeforeChange(rowset::Database::kEveryTable);
    if (!m_db->Execute(kCreate)) return Fail();
    m_created = true;
    return true;
}

// One change of this handset's and memory's records: the first three parameters are those.
bool WriteIntents::Run(const char* sql, const std::function<void(sqlite3_stmt*)>& bind) {
    if (!Ensure()) return false;
    m_db->BeforeChange(m_db->TableSlot(kTable));
    sqlite3_stmt* stmt = m_db->Prepare(sql);
    if (!stmt) return Fail();
    sql::Bind(stmt, 1, m_family);
    sql::Bind(stmt, 2, m_handset);
    sql::Bind(stmt, 3, m_memory);
    if (bind) bind(stmt);
    const bool ok = sqlite3_step(stmt) == SQLITE_DONE;
    sqlite3_reset(stmt);
    return ok || Fail();
}

std::optional<std::vector<WriteIntent>> WriteIntents::Read() {
    if (!m_db) {
        Fail();
        return std::nullopt;
    }
    if (!m_created) {
        const auto exists = sql::HasTable(m_db->Prepare(sql::kHasTable), kTable);
        if (!exists) {
            Fail();
            return std::nullopt;
        }
        if (!*exists) return std::vector<WriteIntent>{};
        m_created = true;
    }
    sqlite3_stmt* read =
        m_db->Prepare(std::string("SELECT PcIndex, Location, Print, Done FROM WriteIntent WHERE ") + kMine + " ORDER BY PcIndex");
    if (!read) {
        Fail();
        return std::nullopt;
    }
    sql::Bind(read, 1, m_family);
    sql::Bind(read, 2, m_handset);
    sql::Bind(read, 3, m_memory);
    std::vector<WriteIntent> records;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(read)) == SQLITE_ROW) {
        WriteIntent& r = records.emplace_back();
        r.pcIndex = static_cast<int>(sqlite3_column_int64(read, 0));
        r.location = static_cast<int>(sqlite3_column_int64(read, 1));
        r.print = sql::Column(read, 2);
        r.done = sqlite3_column_int64(read, 3) != 0;
    }
    sqlite3_reset(read);
    if (rc != SQLITE_DONE) {
        Fail();
        return std::nullopt;
    }
    return records;
}

std::optional<std::vector<WriteIntent>> WriteIntents::Settle(const std::function<bool(const WriteIntent&)>& holds) {
    if (!Ensure()) return std::nullopt;
    auto records = Read();
    if (!records) return std::nullopt;
    std::vector<WriteIntent> written;
    std::set<int> locations;
    for (const WriteIntent& r : *records)
        if (!locations.count(r.location) && holds(r)) {
            written.push_back(r);
            locations.insert(r.location);  // one entry a location, though records of two name it
        }
    return written;
}

bool WriteIntents::Put(const WriteIntent& intent) {
    return Run("INSERT OR REPLACE INTO WriteIntent (Family, Handset, Memory, PcIndex, Location, Print, Done) "
               "VALUES (?, ?, ?, ?, ?, ?, ?)",
               [&](sqlite3_stmt* s) {
                   sqlite3_bind_int64(s, 4, intent.pcIndex);
                   sqlite3_bind_int64(s, 5, intent.location);
                   sql::Bind(s, 6, intent.print);
                   sqlite3_bind_int64(s, 7, intent.done ? 1 : 0);
               });
}

bool WriteIntents::MarkDone(int pcIndex) {
    return Run("UPDATE WriteIntent SET Done = 1 WHERE Family = ? AND Handset = ? AND Memory = ? AND PcIndex = ?",
               [&](sqlite3_stmt* s) { sqlite3_bind_int64(s, 4, pcIndex); });
}

bool WriteIntents::Clear() {
    // Nothing to clear where no write ever recorded one.
    if (!m_created) {
        const auto exists = sql::HasTable(m_db ? m_db->Prepare(sql::kHasTable) : nullptr, kTable);
        if (!exists) return Fail();
        if (!*exists) return true;
        m_created = true;
    }
    return Run("DELETE FROM WriteIntent WHERE Family = ? AND Handset = ? AND Memory = ?", nullptr);
}

}  // namespace zdz
