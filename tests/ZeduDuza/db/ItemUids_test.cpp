// The UIDs of a table's items: made once, kept across exports, renumbering and new openings,
// never handed to another item, an imported one kept, and each table's apart.

#include "db/Binding.h"
#include "db/ItemUids.h"
#include "db/Tables.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

using testing_support::ScopedEnv;
using testing_support::TempDir;
using zdz::ItemUids;
using zdz::UidItem;

namespace {

constexpr const char* kSerial = "350000000000001";

class ItemUidsTest : public testing::Test {
protected:
    TempDir dir;
    ScopedEnv data{"ZEDUDUZA_DATA", dir.path()};
    PimMdb::COrganiser table;

    void SetUp() override { ASSERT_EQ(table.OpenPC(), S_OK); }

    // A row of the table under key, for the UIDs that ask whether a key holds an item.
    void AddRow(std::int32_t key) {
        table.FreeRecordMemory();
        zdz::SetInt(table.m_OrgKey, table.m_length[0], table.m_status[0], key);
        ASSERT_EQ(table.Insert(), S_OK);
    }

    // The table's items as a fresh opening sees them, as every export does.
    std::vector<std::string> Export(const std::vector<UidItem>& items) { return ItemUids(table, kSerial).Assign(items); }
};

UidItem At(std::int32_t key, const char* text, const char* start) { return {key, "schedule", text, start}; }
// Three items of the schedule, each at a start of its own.
UidItem Dentist(std::int32_t key) { return At(key, "Zahnarzt", "2007-03-05T08:00:00"); }
UidItem Choir(std::int32_t key) { return At(key, "Chor", "2007-03-06T19:00:00"); }
UidItem Bins(std::int32_t key) { return At(key, "Müll", "2007-03-07T07:00:00"); }

}  // namespace

TEST_F(ItemUidsTest, AUidIsMadeOnceFromTheSerialTheKindAndARandomPart) {
    const std::vector<UidItem> items = {Dentist(1), Dentist(2), {3, "todo", "Tax", ""}};
    const std::vector<std::string> first = Export(items);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_TRUE(std::regex_match(first[0], std::regex("350000000000001-schedule-[0-9a-f]{32}"))) << first[0];
    EXPECT_TRUE(std::regex_match(first[2], std::regex("350000000000001-todo-[0-9a-f]{32}"))) << first[2];
    EXPECT_EQ(std::set<std::string>(first.begin(), first.end()).size(), 3u) << "two items alike still have a UID each";
    EXPECT_EQ(Export(items), first);
    // An origin that is no plain word still makes a UID every program keeps.
    PimMdb::COrganiser second(false);
    ASSERT_EQ(second.OpenPC(), S_OK);
    const std::string odd = ItemUids(second, "SN 1/2:\xC3\xA9").Assign({Dentist(1)}).front();
    EXPECT_EQ(odd.rfind("SN_1_2___-schedule-", 0), 0u) << odd;
}

// What a later export gives each item, after the table changed as the handset or the PC
// table changes it.
TEST_F(ItemUidsTest, AnItemKeepsItsUidAndAnotherItemNeverGetsIt) {
    const std::vector<std::string> uids = Export({Dentist(1), Choir(2), Bins(3)});
    const struct {
        const char* what;
        std::vector<UidItem> now;
        std::vector<std::string> want;  // "" for a new UID
    } cases[] = {
        {"its text changed, its start kept", {At(1, "Zahnarzt Dr. Roth", "2007-03-05T08:00:00"), Choir(2), Bins(3)}, {uids[0], uids[1], uids[2]}},
        {"its start changed, its text kept", {At(1, "Zahnarzt Dr. Roth", "2007-03-06T09:00:00"), Choir(2), Bins(3)}, {uids[0], uids[1], uids[2]}},
        {"another item in its slot: text and start both changed", {At(1, "Elternabend", "2007-04-01T19:00:00"), Choir(2), Bins(3)},
         {"", uids[1], uids[2]}},
        {"renumbered: items whole at other keys", {Choir(7), Bins(8)}, {uids[1], uids[2]}},
        {"slots swapped", {Choir(8), Bins(7)}, {uids[1], uids[2]}},
        {"the first item back whole, after it was gone", {At(4, "Zahnarzt Dr. Roth", "2007-03-06T09:00:00")}, {uids[0]}},
        {"moved and its start changed: its text in no other item", {At(5, "Zahnarzt Dr. Roth", "2007-05-02T10:00:00")}, {uids[0]}},
        {"two items of a text one gone item had: neither is taken for it",
         {At(5, "Zahnarzt Dr. Roth", "2007-05-02T10:00:00"), At(6, "Chor", "2007-06-01T19:00:00"), At(7, "Chor", "2007-06-08T19:00:00")},
         {uids[0], "", ""}},
    };
    std::set<std::string> made(uids.begin(), uids.end());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> got = Export(c.now);
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            if (!c.want[i].empty()) {
                EXPECT_EQ(got[i], c.want[i]) << "item " << i + 1;
            } else {
                EXPECT_TRUE(made.insert(got[i]).second) << "item " << i + 1 << " got a UID given before: " << got[i];
            }
        }
    }
}

TEST_F(ItemUidsTest, AnImportedItemKeepsItsUidUnlessAnotherItemHoldsIt) {
    AddRow(1);
    const std::string held = Export({Dentist(1)}).front();
    {
        ItemUids uids(table, kSerial);
        AddRow(2);
        EXPECT_EQ(uids.Keep(Choir(2), "urn:uuid:chor"), "urn:uuid:chor");
        // The same file imported twice: the second copy gets a UID of its own.
        AddRow(3);
        const std::string copy = uids.Keep(Choir(3), "urn:uuid:chor");
        EXPECT_NE(copy, "urn:uuid:chor");
        EXPECT_EQ(copy.rfind("350000000000001-schedule-", 0), 0u) << copy;
        AddRow(4);
        EXPECT_NE(uids.Keep(Dentist(4), held), held);
    }
    EXPECT_EQ(Export({Dentist(1), Choir(2)}), (std::vector<std::string>{held, "urn:uuid:chor"}));
    // A UID whose item is gone from the table goes to the item imported with it.
    ASSERT_TRUE(table.GetRowset().GetDatabase()->Execute("DELETE FROM Organiser WHERE OrgKey = 1"));
    AddRow(9);
    EXPECT_EQ(ItemUids(table, kSerial).Keep(Dentist(9), held), held);
    // An item imported again under another UID takes it; the one it had is free again.
    {
        ItemUids uids(table, kSerial);
        EXPECT_EQ(uids.Keep(Dentist(9), "urn:uuid:new"), "urn:uuid:new");
        AddRow(10);
        EXPECT_EQ(uids.Keep(Dentist(10), held), held);
    }
}

// A mirror's items written back from the PC table (a restore) take the UIDs the PC table
// holds for them, where this handset made them and the mirror never gave them to an item.
TEST_F(ItemUidsTest, AnItemWrittenBackTakesTheUidThePcTableHoldsForIt) {
    PimMdb::COrganiser mirror(false);
    ASSERT_EQ(mirror.OpenPC(), S_OK);
    {
        ItemUids pc(table, kSerial);
        AddRow(1);
        AddRow(2);
        AddRow(3);
        pc.Keep(Dentist(1), "350000000000001-schedule-1");
        pc.Keep(Choir(2), "350000000000002-schedule-2");  // another handset's
        pc.Keep(At(3, "Müll", "2007-03-07T07:00:00"), "350000000000001-schedule-3");
    }
    ItemUids pc(table, kSerial);
    // The bins restamped by the handset: their text alone finds them.
    const std::vector<std::string> got =
        ItemUids(mirror, kSerial).Assign({Dentist(10), Choir(11), At(12, "Müll", "2007-04-01T12:00:00")}, &pc);
    EXPECT_EQ(got[0], "350000000000001-schedule-1");
    EXPECT_EQ(got[1].rfind("350000000000001-schedule-", 0), 0u) << got[1];
    EXPECT_NE(got[1], "350000000000002-schedule-2");
    EXPECT_EQ(got[2], "350000000000001-schedule-3");
    // A UID the mirror gave is its item's: a second item like it gets one of its own.
    const std::vector<std::string> two = ItemUids(mirror, kSerial).Assign({Dentist(10), Dentist(13)}, &pc);
    EXPECT_EQ(two[0], "350000000000001-schedule-1");
    EXPECT_NE(two[1], two[0]);
}

TEST_F(ItemUidsTest, EachTableHasItsOwnUids) {
    PimMdb::COrganiser second(false);
    ASSERT_EQ(second.OpenPC(), S_OK);
    const std::string first = Export({Dentist(1)}).front();
    const std::string other = ItemUids(second, kSerial).Assign({Dentist(1)}).front();
    EXPECT_NE(first, other);
    EXPECT_EQ(Export({Dentist(1)}).front(), first);
    EXPECT_EQ(ItemUids(second, kSerial).Assign({Dentist(1)}).front(), other);
}
