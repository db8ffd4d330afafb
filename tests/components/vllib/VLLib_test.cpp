#include "support/TempDir.h"
#include "vllib/VLLib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>

TEST(MirrorFileName, StaysInsideTheDataDirectory) {
    EXPECT_EQ(vllib::MirrorFileName(L"TX-310", L"35000012"), "phone-TX-310-35000012.db");
    const std::pair<std::wstring, std::wstring> hostile[] = {
        {L"../../x", L"y"}, {L"/", L"/"}, {L"", L""}, {std::wstring(300, L'a'), L"b"},
        {L"a\nb\x01\x7f", L"c\rd"}, {L"..", L"."}, {L"Zoë", L"€"}, {L"a/b", L"c"}, {L"a_b", L"c"},
    };
    std::set<std::string> names;
    for (const auto& [first, second] : hostile) {
        const std::string name = vllib::MirrorFileName(first, second);
        EXPECT_EQ(name.find('/'), std::string::npos) << name;
        EXPECT_NE(name[0], '.') << name;
        EXPECT_LT(name.size(), 140u) << name;
        for (const char c : name) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-_.", c)) << name;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), std::size(hostile));  // different handsets, different files
}

TEST(MirrorFileName, OpensInTheDataDirectory) {
    testing_support::TempDir dir;
    testing_support::ScopedEnv data("ZEDUDUZA_DATA", dir.path() + "/nested/data");
    std::string error;
    auto db = vllib::OpenPhoneDatabase(L"../../escape", L"/etc/passwd", error);
    ASSERT_TRUE(db) << error;
    EXPECT_EQ(std::filesystem::path(db->Path()).parent_path(), std::filesystem::path(dir.path() + "/nested/data"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/escape"));
}

// Every table of one database shares one connection, so one transaction covers them all
// and two of them never wait on each other's write lock.
TEST(OpenDatabase, TablesOfOneDatabaseShareItsConnection) {
    testing_support::TempDir dir;
    testing_support::ScopedEnv data("ZEDUDUZA_DATA", dir.path());
    std::string error;
    auto pim = vllib::OpenPcDatabase(vllib::PcStore::Pim, error);
    ASSERT_TRUE(pim) << error;
    EXPECT_EQ(vllib::OpenPcDatabase(vllib::PcStore::Pim, error), pim);
    EXPECT_NE(vllib::OpenPcDatabase(vllib::PcStore::Messages, error), pim);
    auto mirror = vllib::OpenPhoneDatabase(L"TX-100", L"SN1", error);
    EXPECT_EQ(vllib::OpenPhoneDatabase(L"TX-100", L"SN1", error), mirror);
    EXPECT_NE(vllib::OpenPhoneDatabase(L"TX-100", L"SN2", error), mirror);
    // Once the last table lets go, the file is closed; the next open makes a new connection.
    pim.reset();
    auto again = vllib::OpenPcDatabase(vllib::PcStore::Pim, error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->Path(), dir.path() + "/pim.db");
}

// A mirror is a cache that the next LOAD makes again: a power cut may cost its last commit.
// The PC's own databases (their tables, sync state, UIDs, write records) keep every commit.
TEST(OpenDatabase, OnlyMirrorsCommitWithoutASync) {
    testing_support::TempDir dir;
    testing_support::ScopedEnv data("ZEDUDUZA_DATA", dir.path());
    std::string error;
    const auto mirror = vllib::OpenPhoneDatabase(L"TX-100", L"SN1", error);
    ASSERT_TRUE(mirror) << error;
    EXPECT_EQ(mirror->GetDurability(), rowset::Durability::Normal);
    for (const auto store : {vllib::PcStore::Pim, vllib::PcStore::Messages, vllib::PcStore::Settings}) {
        const auto pc = vllib::OpenPcDatabase(store, error);
        ASSERT_TRUE(pc) << error;
        EXPECT_EQ(pc->GetDurability(), rowset::Durability::Full) << pc->Path();
    }
}

// The data directory is found once, but found again when the settings that name it change.
TEST(OpenDatabase, FollowsTheDataDirectorySetting) {
    testing_support::TempDir first, second;
    std::string error;
    {
        testing_support::ScopedEnv data("ZEDUDUZA_DATA", first.path());
        auto db = vllib::OpenPcDatabase(vllib::PcStore::Pim, error);
        ASSERT_TRUE(db) << error;
        EXPECT_EQ(db->Path(), first.path() + "/pim.db");
    }
    {
        testing_support::ScopedEnv data("ZEDUDUZA_DATA", second.path() + "/made/on/demand");
        auto db = vllib::OpenPcDatabase(vllib::PcStore::Pim, error);
        ASSERT_TRUE(db) << error;
        EXPECT_EQ(db->Path(), second.path() + "/made/on/demand/pim.db");
        EXPECT_EQ(vllib::PcDatabasePath(vllib::PcStore::Settings), second.path() + "/made/on/demand/settings.db");
    }
    // A directory removed after it was found is made again, not reported as there.
    testing_support::TempDir third;
    const std::string gone = third.path() + "/gone";
    testing_support::ScopedEnv data("ZEDUDUZA_DATA", gone);
    ASSERT_TRUE(vllib::OpenPcDatabase(vllib::PcStore::Messages, error)) << error;
    std::filesystem::remove_all(gone);
    auto db = vllib::OpenPcDatabase(vllib::PcStore::Pim, error);
    ASSERT_TRUE(db) << error;
    EXPECT_TRUE(std::filesystem::exists(gone + "/pim.db"));
}
