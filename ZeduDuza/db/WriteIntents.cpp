#include "db/WriteIntents.h"

#include "db/SqliteValues.h"

#include <set>

namespace zdz {

namespace {

constexpr sql::Table kIntents{
    "WriteIntent",
    "CREATE TABLE IF NOT EXISTS WriteIntent (Family TEXT NOT NULL, Handset TEXT NOT NULL, Memory TEXT NOT NULL, "
    "PcIndex INTEGER NOT NULL, Location INTEGER NOT NULL, Print TEXT NOT NULL, Done INTEGER NOT NULL, "
    "PRIMARY KEY (Family, Handset, Memory, PcIndex))"};

}  // namespace

WriteIntents::WriteIntents(std::shared_ptr<rowset::Database> db, std::string family, std::string handset, std::string memory)
    : m_rows(std::move(db), std::move(family), std::move(handset), std::move(memory)) {}

WriteIntents::~WriteIntents() = default;

std::optional<std::vector<WriteIntent>> WriteIntents::Read() {
    std::vector<WriteIntent> records;
    const bool read = m_rows.Read(kIntents,
                                  "SELECT PcIndex, Location, Print, Done FROM WriteIntent "
                                  "WHERE Family = ? AND Handset = ? AND Memory = ? ORDER BY PcIndex",
                                  [&](sqlite3_stmt* row) {
                                      WriteIntent& r = records.emplace_back();
                                      r.pcIndex = static_cast<int>(sqlite3_column_int64(row, 0));
                                      r.location = static_cast<int>(sqlite3_column_int64(row, 1));
                                      r.print = sql::Column(row, 2);
                                      r.done = sqlite3_column_int64(row, 3) != 0;
                                  });
    if (!read) return std::nullopt;
    return records;
}

std::optional<std::vector<WriteIntent>> WriteIntents::Settle(const std::function<bool(const WriteIntent&)>& holds) {
    if (!m_rows.Ensure(kIntents)) return std::nullopt;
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
    return m_rows.Change(kIntents,
                         "INSERT OR REPLACE INTO WriteIntent (Family, Handset, Memory, PcIndex, Location, Print, Done) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?)",
                         [&](sqlite3_stmt* s) {
                             sqlite3_bind_int64(s, 4, intent.pcIndex);
                             sqlite3_bind_int64(s, 5, intent.location);
                             sql::Bind(s, 6, intent.print);
                             sqlite3_bind_int64(s, 7, intent.done ? 1 : 0);
                         });
}

bool WriteIntents::MarkDone(int pcIndex) {
    return m_rows.Change(kIntents, "UPDATE WriteIntent SET Done = 1 WHERE Family = ? AND Handset = ? AND Memory = ? AND PcIndex = ?",
                         [&](sqlite3_stmt* s) { sqlite3_bind_int64(s, 4, pcIndex); });
}

bool WriteIntents::Clear() {
    // Nothing to clear where no write ever recorded one.
    const auto exists = m_rows.Exists(kIntents);
    if (!exists) return false;
    if (!*exists) return true;
    return m_rows.Change(kIntents, "DELETE FROM WriteIntent WHERE Family = ? AND Handset = ? AND Memory = ?");
}

}  // namespace zdz
