#include "db/SyncState.h"

#include "db/SqliteValues.h"
#include "rowset/Database.h"

namespace zdz {

namespace {

constexpr const char* kTable = "SyncState";
constexpr const char* kCreate =
    "CREATE TABLE IF NOT EXISTS SyncState (Family TEXT NOT NULL, Handset TEXT NOT NULL, Side TEXT NOT NULL, "
    "PcIndex INTEGER NOT NULL, Memory TEXT NOT NULL, Record INTEGER, Location INTEGER, PcPrint TEXT NOT NULL, "
    "HandsetPrint TEXT NOT NULL, Intent TEXT NOT NULL, IntentPc TEXT NOT NULL, IntentHandset TEXT NOT NULL, "
    "IntentLocation INTEGER, PRIMARY KEY (Family, Handset, Side, PcIndex))";

constexpr const char* kFilesTable = "SyncFiles";
constexpr const char* kCreateFiles =
    "CREATE TABLE IF NOT EXISTS SyncFiles (Family TEXT NOT NULL, Handset TEXT NOT NULL, Side TEXT NOT NULL, "
    "Name TEXT NOT NULL, PcIndex INTEGER NOT NULL, PRIMARY KEY (Family, Handset, Side, Name))";

using sql::Bind;
using sql::Column;
using sql::Number;

}  // namespace

SyncState::SyncState(std::shared_ptr<rowset::Database> db, std::string family, std::string handset, std::string side)
    : m_db(std::move(db)), m_family(std::move(family)), m_handset(std::move(handset)), m_side(std::move(side)) {}

SyncState::~SyncState() = default;

bool SyncState::Fail() {
    m_error = m_db ? m_db->LastError() : "the PC database is not open";
    m_code = m_db ? m_db->LastCode() : 0;
    return false;
}

bool SyncState::Ensure() {
    if (m_created) return true;
    if (!m_db) return Fail();
    m_db->BeforeChange(rowset::Database::kEveryTable);
    if (!m_db->Execute(kCreate)) return Fail();
    m_created = true;
    return true;
}

std::optional<std::vector<SyncPair>> SyncState::Read() {
    if (!m_db) {
        Fail();
        return std::nullopt;
    }
    // A database no sync has written to yet holds no pairs; reading it makes no table.
    if (!m_created) {
        sqlite3_stmt* exists = m_db->Prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
        if (!exists) {
            Fail();
            return std::nullopt;
        }
        Bind(exists, 1, kTable);
        m_created = sqlite3_step(exists) == SQLITE_ROW;
        sqlite3_reset(exists);
        if (!m_created) return std::vector<SyncPair>{};
    }
    sqlite3_stmt* read = m_db->Prepare(
        "SELECT PcIndex, Memory, Record, Location, PcPrint, HandsetPrint, Intent, IntentPc, IntentHandset, IntentLocation "
        "FROM SyncState WHERE Family = ? AND Handset = ? AND Side = ? ORDER BY PcIndex");
    if (!read) {
        Fail();
        return std::nullopt;
    }
    Bind(read, 1, m_family);
    Bind(read, 2, m_handset);
    Bind(read, 3, m_side);
    std::vector<SyncPair> pairs;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(read)) == SQLITE_ROW) {
        SyncPair& p = pairs.emplace_back();
        p.pcIndex = static_cast<int>(sqlite3_column_int64(read, 0));
        p.memory = Column(read, 1);
        p.record = Number(read, 2);
        p.location = Number(read, 3);
        p.pcPrint = Column(read, 4);
        p.handsetPrint = Column(read, 5);
        p.intent = Column(read, 6);
        p.intentPc = Column(read, 7);
        p.intentHandset = Column(read, 8);
        p.intentLocation = Number(read, 9);
    }
    sqlite3_reset(read);
    if (rc != SQLITE_DONE) {
        Fail();
        return std::nullopt;
    }
    return pairs;
}

bool SyncState::Put(const SyncPair& p) {
    if (!Ensure()) return false;
    m_db->BeforeChange(m_db->TableSlot(kTable));
    sqlite3_stmt* put = m_db->Prepare(
        "INSERT OR REPLACE INTO SyncState (Family, Handset, Side, PcIndex, Memory, Record, Location, PcPrint, HandsetPrint, "
        "Intent, IntentPc, IntentHandset, IntentLocation) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    if (!put) return Fail();
    Bind(put, 1, m_family);
    Bind(put, 2, m_handset);
    Bind(put, 3, m_side);
    sqlite3_bind_int64(put, 4, p.pcIndex);
    Bind(put, 5, p.memory);
    Bind(put, 6, p.record);
    Bind(put, 7, p.location);
    Bind(put, 8, p.pcPrint);
    Bind(put, 9, p.handsetPrint);
    Bind(put, 10, p.intent);
    Bind(put, 11, p.intentPc);
    Bind(put, 12, p.intentHandset);
    Bind(put, 13, p.intentLocation);
    const bool ok = sqlite3_step(put) == SQLITE_DONE;
    sqlite3_reset(put);
    return ok || Fail();
}

bool SyncState::Remove(int pcIndex) {
    if (!Ensure()) return false;
    m_db->BeforeChange(m_db->TableSlot(kTable));
    sqlite3_stmt* remove = m_db->Prepare("DELETE FROM SyncState WHERE Family = ? AND Handset = ? AND Side = ? AND PcIndex = ?");
    if (!remove) return Fail();
    Bind(remove, 1, m_family);
    Bind(remove, 2, m_handset);
    Bind(remove, 3, m_side);
    sqlite3_bind_int64(remove, 4, pcIndex);
    const bool ok = sqlite3_step(remove) == SQLITE_DONE;
    sqlite3_reset(remove);
    return ok || Fail();
}

bool SyncState::EnsureFiles() {
    if (m_filesCreated) return true;
    if (!m_db) return Fail();
    m_db->BeforeChange(rowset::Database::kEveryTable);
    if (!m_db->Execute(kCreateFiles)) return Fail();
    m_filesCreated = true;
    return true;
}

std::optional<std::map<std::string, int>> SyncState::Files() {
    if (!m_db) {
        Fail();
        return std::nullopt;
    }
    if (!m_filesCreated) {
        sqlite3_stmt* exists = m_db->Prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
        if (!exists) {
            Fail();
            return std::nullopt;
        }
        Bind(exists, 1, kFilesTable);
        m_filesCreated = sqlite3_step(exists) == SQLITE_ROW;
        sqlite3_reset(exists);
        if (!m_filesCreated) return std::map<std::string, int>{};
    }
    sqlite3_stmt* read = m_db->Prepare("SELECT Name, PcIndex FROM SyncFiles WHERE Family = ? AND Handset = ? AND Side = ?");
    if (!read) {
        Fail();
        return std::nullopt;
    }
    Bind(read, 1, m_family);
    Bind(read, 2, m_handset);
    Bind(read, 3, m_side);
    std::map<std::string, int> files;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(read)) == SQLITE_ROW) files[Column(read, 0)] = static_cast<int>(sqlite3_column_int64(read, 1));
    sqlite3_reset(read);
    if (rc != SQLITE_DONE) {
        Fail();
        return std::nullopt;
    }
    return files;
}

bool SyncState::PutFile(const std::string& name, int pcIndex) {
    if (!EnsureFiles()) return false;
    m_db->BeforeChange(m_db->TableSlot(kFilesTable));
    sqlite3_stmt* put = m_db->Prepare("INSERT OR REPLACE INTO SyncFiles (Family, Handset, Side, Name, PcIndex) VALUES (?, ?, ?, ?, ?)");
    if (!put) return Fail();
    Bind(put, 1, m_family);
    Bind(put, 2, m_handset);
    Bind(put, 3, m_side);
    Bind(put, 4, name);
    sqlite3_bind_int64(put, 5, pcIndex);
    const bool ok = sqlite3_step(put) == SQLITE_DONE;
    sqlite3_reset(put);
    return ok || Fail();
}

}  // namespace zdz
