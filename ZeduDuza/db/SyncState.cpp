#include "db/SyncState.h"

#include "db/KeyedRows.h"
#include "db/SqliteValues.h"

namespace zdz {

namespace {

constexpr sql::Table kPairs{
    "SyncState",
    "CREATE TABLE IF NOT EXISTS SyncState (Family TEXT NOT NULL, Handset TEXT NOT NULL, Side TEXT NOT NULL, "
    "PcIndex INTEGER NOT NULL, Memory TEXT NOT NULL, Record INTEGER, Location INTEGER, PcPrint TEXT NOT NULL, "
    "HandsetPrint TEXT NOT NULL, Intent TEXT NOT NULL, IntentPc TEXT NOT NULL, IntentHandset TEXT NOT NULL, "
    "IntentLocation INTEGER, PRIMARY KEY (Family, Handset, Side, PcIndex))"};

constexpr sql::Table kFiles{
    "SyncFiles",
    "CREATE TABLE IF NOT EXISTS SyncFiles (Family TEXT NOT NULL, Handset TEXT NOT NULL, Side TEXT NOT NULL, "
    "Name TEXT NOT NULL, PcIndex INTEGER NOT NULL, PRIMARY KEY (Family, Handset, Side, Name))"};

using sql::Bind;
using sql::Column;
using sql::Number;

}  // namespace

SyncState::SyncState(std::shared_ptr<rowset::Database> db, std::string family, std::string handset, std::string side)
    : m_rows(std::make_unique<sql::KeyedRows>(std::move(db), std::move(family), std::move(handset), std::move(side))) {}

SyncState::~SyncState() = default;

std::string SyncState::LastError() const { return m_rows->LastError(); }

int SyncState::LastCode() const { return m_rows->LastCode(); }

std::optional<std::vector<SyncPair>> SyncState::Read() {
    std::vector<SyncPair> pairs;
    const bool read = m_rows->Read(
        kPairs,
        "SELECT PcIndex, Memory, Record, Location, PcPrint, HandsetPrint, Intent, IntentPc, IntentHandset, IntentLocation "
        "FROM SyncState WHERE Family = ? AND Handset = ? AND Side = ? ORDER BY PcIndex",
        [&](sqlite3_stmt* row) {
            SyncPair& p = pairs.emplace_back();
            p.pcIndex = static_cast<int>(sqlite3_column_int64(row, 0));
            p.memory = Column(row, 1);
            p.record = Number(row, 2);
            p.location = Number(row, 3);
            p.pcPrint = Column(row, 4);
            p.handsetPrint = Column(row, 5);
            p.intent = Column(row, 6);
            p.intentPc = Column(row, 7);
            p.intentHandset = Column(row, 8);
            p.intentLocation = Number(row, 9);
        });
    if (!read) return std::nullopt;
    return pairs;
}

bool SyncState::Put(const SyncPair& p) {
    return m_rows->Change(kPairs,
                          "INSERT OR REPLACE INTO SyncState (Family, Handset, Side, PcIndex, Memory, Record, Location, PcPrint, "
                          "HandsetPrint, Intent, IntentPc, IntentHandset, IntentLocation) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                          [&](sqlite3_stmt* put) {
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
                          });
}

bool SyncState::Remove(int pcIndex) {
    return m_rows->Change(kPairs, "DELETE FROM SyncState WHERE Family = ? AND Handset = ? AND Side = ? AND PcIndex = ?",
                          [&](sqlite3_stmt* remove) { sqlite3_bind_int64(remove, 4, pcIndex); });
}

std::optional<std::map<std::string, int>> SyncState::Files() {
    std::map<std::string, int> files;
    const bool read = m_rows->Read(kFiles, "SELECT Name, PcIndex FROM SyncFiles WHERE Family = ? AND Handset = ? AND Side = ?",
                                   [&](sqlite3_stmt* row) { files[Column(row, 0)] = static_cast<int>(sqlite3_column_int64(row, 1)); });
    if (!read) return std::nullopt;
    return files;
}

bool SyncState::PutFile(const std::string& name, int pcIndex) {
    return m_rows->Change(kFiles, "INSERT OR REPLACE INTO SyncFiles (Family, Handset, Side, Name, PcIndex) VALUES (?, ?, ?, ?, ?)",
                          [&](sqlite3_stmt* put) {
                              Bind(put, 4, name);
                              sqlite3_bind_int64(put, 5, pcIndex);
                          });
}

}  // namespace zdz
