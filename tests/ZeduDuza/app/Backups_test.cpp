// A backup's folder: its name, made fresh and taken away unless kept; the manifest written and
// read back; the backup a restore is given and the list of those in a directory.

#include "app/Backups.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// Makes any missing parent directories first, so a test can name a file several levels down in one
// call. An existing file is replaced, and binary mode keeps the bytes exactly as given.
void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Only model and time vary. The serial and the three counts are fixed, so a test can compare with
// Manifest("", "").counts whatever model it wrote. The order of the counts matters: ListBackups'
// test expects the phonebook first.
zdz::BackupManifest Manifest(const std::string& model, const std::string& time) {
    return {model, "0042", time, {{"phonebook", 4}, {"messages", 2}, {"organiser", 1}}};
}

TEST(BackupName, AModelOrSerialThatIsNoFileNameIsMadeOne) {
    const std::time_t when = 1799056920;  // 2027-01-04T10:02:00Z
    struct Case {
        std::string model, serial, name;
    } cases[] = {
        {"Z7", "0042", "Z7-0042-20270104T100200"},
        {"Z7/Pro", "00\n42", "Z7_Pro-00_42-20270104T100200"},
        {"", "", "handset-unknown-20270104T100200"},
        // Cut to 64 bytes, never inside a character: the 64th byte would be the first of "é".
        {std::string(63, 'a') + "é", "1", std::string(63, 'a') + "-1-20270104T100200"},
    };
    // "é" takes two bytes in UTF-8, so 63 letters and "é" make 65. A cut at 64 would leave half of
    // it, so the whole character goes and 63 bytes stay. An empty model or serial gets a word of
    // its own, so that no part of the name is blank.
    for (const Case& c : cases) EXPECT_EQ(zdz::BackupName(c.model, c.serial, when), c.name) << c.model;
    // The same instant in its other form: the manifest's time keeps the dashes, colons and zone
    // that the folder name drops.
    EXPECT_EQ(zdz::BackupTime(when), "2027-01-04T10:02:00Z");
}

TEST(NewBackupFolder, NeverOneThatWasThereAndGoneUnlessKept) {
    const TempDir dir;
    const std::string root = dir.path() + "/backups";
    std::string first;
    {
        // The block ends this object's life, and that is the moment a folder not kept is removed.
        // The checks on the disk therefore stand after the closing brace.
        zdz::NewBackupFolder folder;
        // An empty string means success; otherwise Make returns the reason. The root does not
        // exist yet either, so Make has to create both levels.
        ASSERT_EQ(folder.Make(root, "Z7-0042-T"), "");
        first = folder.Path();
        EXPECT_EQ(fs::path(first).filename(), "Z7-0042-T");
        Write(fs::path(first) / "contacts.vcf", "half");
        folder.Keep();
    }
    EXPECT_TRUE(fs::is_regular_file(fs::path(first) / "contacts.vcf"));
    std::string second;
    {
        zdz::NewBackupFolder folder;
        ASSERT_EQ(folder.Make(root, "Z7-0042-T"), "");
        second = folder.Path();
        // The first folder was kept and still holds the name, so the second gets "-2" instead of
        // writing into it.
        EXPECT_EQ(fs::path(second).filename(), "Z7-0042-T-2");
        Write(fs::path(second) / "contacts.vcf", "half");
    }
    EXPECT_FALSE(fs::exists(second)) << "a backup not kept is taken away whole";
    // Removing the second folder must not touch its kept neighbour under the same root.
    EXPECT_TRUE(fs::exists(first));

    Write(dir.path() + "/file", "x");
    zdz::NewBackupFolder blocked;
    EXPECT_EQ(blocked.Make(dir.path() + "/file", "Z7"), "cannot make the directory " + dir.path() + "/file: a file of that name is in the way");
    // After a failed Make there is no path, so a caller cannot take the blocked place for a new
    // backup.
    EXPECT_EQ(blocked.Path(), "");
}

TEST(BackupManifest, ReadBackAsWrittenAndABrokenOneSaidSo) {
    const TempDir dir;
    const std::string folder = dir.path() + "/b";
    // Written under the constant's name but read below as manifest.json, which ties the two
    // together.
    Write(fs::path(folder) / zdz::kBackupManifest, zdz::ManifestText(Manifest("Z7", "2027-01-04T10:02:00Z")));
    EXPECT_NE(testing_support::ReadFile(folder + "/manifest.json").find(R"("phonebook": "contacts.vcf")"), std::string::npos);
    std::string why;
    const auto read = zdz::ReadManifest(folder, why);
    ASSERT_TRUE(read) << why;
    EXPECT_EQ(read->model, "Z7");
    EXPECT_EQ(read->serial, "0042");
    EXPECT_EQ(read->time, "2027-01-04T10:02:00Z");
    EXPECT_EQ(read->counts, Manifest("", "").counts);

    struct Case {
        const char* text;  // nullptr: no manifest
        std::string why;
    } cases[] = {
        {nullptr, dir.path() + "/none holds no backup: cannot open manifest.json: No such file or directory"},
        {"not json", dir.path() + "/none/manifest.json is not a backup's manifest"},
        {R"({"serial": "0042"})", dir.path() + "/none/manifest.json is not a backup's manifest"},
        {R"({"model": 7})", dir.path() + "/none/manifest.json is not a backup's manifest"},
    };
    for (const Case& c : cases) {
        // Made afresh for each case. The folder itself exists even without a manifest, so the
        // first message is about the file that cannot be opened.
        fs::remove_all(dir.path() + "/none");
        fs::create_directories(dir.path() + "/none");
        if (c.text) Write(dir.path() + "/none/manifest.json", c.text);
        // Cleared so that a reason left by the case before cannot satisfy the comparison.
        why.clear();
        EXPECT_FALSE(zdz::ReadManifest(dir.path() + "/none", why)) << c.why;
        EXPECT_EQ(why, c.why);
    }
}

TEST(ChooseBackup, TheFolderItselfTheOneInsideOrNoneOfSeveral) {
    const TempDir dir;
    const std::string d = dir.path();
    Write(d + "/own/contacts.vcf", "");        // backup files of its own, no manifest: taken, its check tells
    // "{}" names no model, yet the folder is offered: the choice goes by the manifest's presence
    // and not by its contents.
    Write(d + "/one/b1/manifest.json", "{}");  // one backup inside
    Write(d + "/two/b1/manifest.json", "{}");
    Write(d + "/two/b2/manifest.json", "{}");
    fs::create_directories(d + "/empty");
    struct Case {
        std::string given, folder;
        std::vector<std::string> inside;
    } cases[] = {
        {d + "/own", d + "/own", {}},
        {d + "/one", d + "/one/b1", {d + "/one/b1"}},
        {d + "/two", "", {d + "/two/b1", d + "/two/b2"}},
        {d + "/empty", d + "/empty", {}},
        {d + "/missing", d + "/missing", {}},
    };
    for (const Case& c : cases) {
        // The folder comes back empty only for /two, where the caller has to pick from the list
        // inside. With nothing inside, the given path is returned unchanged, even when it does not
        // exist.
        const zdz::BackupChoice choice = zdz::ChooseBackup(c.given);
        EXPECT_EQ(choice.folder, c.folder) << c.given;
        EXPECT_EQ(choice.inside, c.inside) << c.given;
    }
}

TEST(ListBackups, WholeBackupsNewestFirst) {
    const TempDir dir;
    const std::string d = dir.path();
    Write(d + "/older/manifest.json", zdz::ManifestText(Manifest("Z7", "2027-01-03T09:00:00Z")));
    Write(d + "/newer/manifest.json", zdz::ManifestText(Manifest("Z9", "2027-01-04T10:02:00Z")));
    Write(d + "/half/contacts.vcf", "");           // no manifest: no whole backup
    Write(d + "/broken/manifest.json", "[1, 2]");  // not a manifest
    Write(d + "/file.json", "{}");
    fs::create_directory_symlink(d + "/newer", d + "/link");  // a link is no folder of the directory's
    const auto listed = zdz::ListBackups(d);
    // Six entries were made and two remain. The assertion also guards the indexing below.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, "newer");
    EXPECT_EQ(listed[0].manifest.model, "Z9");
    EXPECT_EQ(listed[1].name, "older");
    EXPECT_EQ(listed[1].manifest.counts.front(), (std::pair<std::string, long long>("phonebook", 4)));
    EXPECT_TRUE(zdz::ListBackups(d + "/missing").empty());
}

}  // namespace
