// The database file as runs leave it: a log that stays short however many runs commit to it,
// and each database's durability.

#include "rowset/Database.h"
#include "rowset/Transaction.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

std::shared_ptr<rowset::Database> OpenOrFail(const std::string& path, rowset::Durability durability) {
    std::string error;
    auto db = rowset::Database::Open(path, error, durability);
    EXPECT_TRUE(db) << error;
    return db;
}

int Synchronous(rowset::Database& db) {
    sqlite3_stmt* stmt = db.Prepare("PRAGMA synchronous");
    const int level = stmt && sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
    if (stmt) sqlite3_reset(stmt);
    return level;
}

std::uintmax_t LogBytes(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path + "-wal", ec);
    return ec ? 0 : size;
}

}  // namespace

// A run makes one commit and ends: the next run's open forgets what of the log was already
// copied, so only a log that is emptied stays short.
TEST(Database, TheLogStaysShortAcrossManyRunsOfOneCommit) {
    testing_support::TempDir dir;
    const std::string path = dir.path() + "/mirror.db";
    std::uintmax_t longest = 0;
    for (int run = 0; run < 300; ++run) {
        const auto db = OpenOrFail(path, rowset::Durability::Normal);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->Execute("CREATE TABLE IF NOT EXISTS Mirror (rid INTEGER PRIMARY KEY, Name TEXT)"));
        rowset::Transaction transaction(db);
        // The whole table replaced, about ten pages a run, as a LOAD replaces a mirror.
        ASSERT_TRUE(db->Execute("DELETE FROM Mirror"));
        ASSERT_TRUE(db->Execute("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 400) "
                                "INSERT INTO Mirror (Name) SELECT printf('Contact %d of run " + std::to_string(run) +
                                " with some text to fill the page', k) FROM n"));
        ASSERT_EQ(transaction.Commit(), S_OK) << transaction.LastError();
        longest = std::max(longest, LogBytes(path));
    }
    EXPECT_LT(longest, 1u << 20);
    // Every row of the last run is there, read back by a new connection.
    const auto db = OpenOrFail(path, rowset::Durability::Full);
    sqlite3_stmt* count = db->Prepare("SELECT count(*) FROM Mirror WHERE Name LIKE '% of run 299 %'");
    ASSERT_TRUE(count);
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(count, 0), 400);
    sqlite3_reset(count);
}

// synchronous: 2 FULL, 1 NORMAL. FullCommits makes a cache's commits Full while it lives; it
// cannot inside a transaction, and leaves the level alone.
TEST(Database, EachDatabaseCommitsAsDurablyAsItWasOpened) {
    testing_support::TempDir dir;
    const auto full = OpenOrFail(dir.path() + "/pc.db", rowset::Durability::Full);
    const auto normal = OpenOrFail(dir.path() + "/mirror.db", rowset::Durability::Normal);
    ASSERT_TRUE(full && normal);
    EXPECT_EQ(Synchronous(*full), 2);
    EXPECT_EQ(Synchronous(*normal), 1);
    {
        const rowset::Database::FullCommits durable(*normal);
        EXPECT_EQ(Synchronous(*normal), 2);
        const rowset::Database::FullCommits again(*full);
        EXPECT_EQ(Synchronous(*full), 2);
    }
    EXPECT_EQ(Synchronous(*normal), 1);
    EXPECT_EQ(Synchronous(*full), 2);
    {
        rowset::Transaction transaction(normal);
        const rowset::Database::FullCommits durable(*normal);
        EXPECT_EQ(Synchronous(*normal), 1);
    }
    EXPECT_EQ(Synchronous(*normal), 1);
}
