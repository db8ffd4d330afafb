// The small tables of plain SQL beside the bound ones: an owner's rows kept under its key, the
// table made by the first write and never by a read, and every failure told with the
// database's own message and code.

#include "db/KeyedRows.h"
#include "rowset/Database.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using testing_support::TempDir;
using zdz::sql::KeyedRows;

namespace {

constexpr zdz::sql::Table kNotes{
    "Notes", "CREATE TABLE IF NOT EXISTS Notes (Family TEXT NOT NULL, Handset TEXT NOT NULL, Side TEXT NOT NULL, "
             "Text TEXT NOT NULL, PRIMARY KEY (Family, Handset, Side, Text))"};
constexpr const char* kMine = "SELECT Text FROM Notes WHERE Family = ? AND Handset = ? AND Side = ? ORDER BY Text";
constexpr const char* kAdd = "INSERT INTO Notes (Family, Handset, Side, Text) VALUES (?, ?, ?, ?)";

class KeyedRowsTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        db = rowset::Database::Open(dir.path() + "/pc.db", error);
        ASSERT_TRUE(db) << error;
    }

    bool Add(KeyedRows& rows, const char* text) {
        return rows.Change(kNotes, kAdd, [&](sqlite3_stmt* s) { sqlite3_bind_text(s, 4, text, -1, SQLITE_TRANSIENT); });
    }
    // The owner's texts; nullopt when the read failed.
    std::optional<std::vector<std::string>> Texts(KeyedRows& rows) {
        std::vector<std::string> texts;
        if (!rows.Read(kNotes, kMine, [&](sqlite3_stmt* s) { texts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))); }))
            return std::nullopt;
        return texts;
    }
    // Whether the file holds the table, asked of a connection of its own.
    bool FileHasTable() {
        std::string error;
        const auto other = rowset::Database::Open(dir.path() + "/pc.db", error);
        sqlite3_stmt* stmt = other->Prepare("SELECT 1 FROM sqlite_master WHERE name = 'Notes'");
        const bool has = sqlite3_step(stmt) == SQLITE_ROW;
        sqlite3_reset(stmt);
        return has;
    }

    TempDir dir;
    std::shared_ptr<rowset::Database> db;
};

TEST_F(KeyedRowsTest, AReadOfAFreshDatabaseFindsNoRowsAndMakesNoTable) {
    KeyedRows rows(db, "phonebook", "350000000000001", "pc");
    EXPECT_EQ(Texts(rows), std::vector<std::string>{});
    EXPECT_EQ(rows.Exists(kNotes), false);
    EXPECT_FALSE(FileHasTable());
    ASSERT_TRUE(Add(rows, "eins"));
    EXPECT_EQ(rows.Exists(kNotes), true);
    EXPECT_TRUE(FileHasTable());
}

// Each owner (family, handset, side) reads and changes its own rows alone, on one connection.
TEST_F(KeyedRowsTest, EachOwnerKeepsItsOwnRows) {
    KeyedRows phone(db, "phonebook", "350000000000001", "pc"), otherHandset(db, "phonebook", "350000000000002", "pc"),
        otherSide(db, "phonebook", "350000000000001", "folder"), otherFamily(db, "organiser", "350000000000001", "pc");
    ASSERT_TRUE(Add(phone, "eins"));
    ASSERT_TRUE(Add(phone, "zwei"));
    ASSERT_TRUE(Add(otherHandset, "drei"));
    ASSERT_TRUE(Add(otherSide, "vier"));
    ASSERT_TRUE(Add(otherFamily, "fünf"));
    EXPECT_EQ(Texts(phone), (std::vector<std::string>{"eins", "zwei"}));
    EXPECT_EQ(Texts(otherHandset), std::vector<std::string>{"drei"});
    EXPECT_EQ(Texts(otherSide), std::vector<std::string>{"vier"});
    EXPECT_EQ(Texts(otherFamily), std::vector<std::string>{"fünf"});
    ASSERT_TRUE(phone.Change(kNotes, "DELETE FROM Notes WHERE Family = ? AND Handset = ? AND Side = ?"));
    EXPECT_EQ(Texts(phone), std::vector<std::string>{});
    EXPECT_EQ(Texts(otherHandset), std::vector<std::string>{"drei"});
    // A second owner's object on the same file finds the table the first one made.
    KeyedRows later(db, "phonebook", "350000000000002", "pc");
    EXPECT_EQ(Texts(later), std::vector<std::string>{"drei"});
}

TEST_F(KeyedRowsTest, AFailureIsToldWithTheDatabasesMessageAndCode) {
    KeyedRows rows(db, "phonebook", "350000000000001", "pc");
    ASSERT_TRUE(Add(rows, "eins"));
    EXPECT_FALSE(Add(rows, "eins"));  // the key taken
    EXPECT_NE(rows.LastError().find("UNIQUE"), std::string::npos) << rows.LastError();
    EXPECT_EQ(rows.LastCode(), SQLITE_CONSTRAINT_PRIMARYKEY);
    EXPECT_FALSE(rows.Change(kNotes, "UPDATE Nowhere SET Text = 1 WHERE Family = ? AND Handset = ? AND Side = ?"));
    EXPECT_NE(rows.LastError().find("no such table: Nowhere"), std::string::npos) << rows.LastError();
    EXPECT_EQ(Texts(rows), std::vector<std::string>{"eins"});  // nothing lost

    const zdz::sql::Table broken{"Broken", "CREATE TABLE IF NOT EXISTS Broken (Text TEXT NOT NULL,)"};
    EXPECT_FALSE(rows.Change(broken, "DELETE FROM Broken"));
    EXPECT_NE(rows.LastError().find("syntax error"), std::string::npos) << rows.LastError();
}

TEST(KeyedRows, NoDatabaseIsToldAsNotOpen) {
    KeyedRows rows(nullptr, "phonebook", "350000000000001", "pc");
    std::vector<std::string> texts;
    EXPECT_FALSE(rows.Read(kNotes, kMine, [&](sqlite3_stmt*) { texts.emplace_back(); }));
    EXPECT_EQ(rows.LastError(), "the PC database is not open");
    EXPECT_EQ(rows.Exists(kNotes), std::nullopt);
    EXPECT_FALSE(rows.Ensure(kNotes));
    EXPECT_FALSE(rows.Change(kNotes, kAdd));
    EXPECT_EQ(rows.LastError(), "the PC database is not open");
    EXPECT_TRUE(texts.empty());
}

}  // namespace
