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
