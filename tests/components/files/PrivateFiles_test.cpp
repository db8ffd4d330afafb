// Files of the person's data: written whole, readable by the person alone whatever the umask,
// never through a link planted where they go; folders fit to hold them.

#include "files/PrivateFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

using testing_support::ReadFile;
using testing_support::TempDir;

namespace {

// The umask a person usually runs under, for the life of the object.
class Umask {
public:
    explicit Umask(mode_t mask) : m_old(::umask(mask)) {}
    ~Umask() { ::umask(m_old); }

private:
    mode_t m_old;
};

mode_t ModeOf(const std::string& path) {
    struct stat st{};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

std::size_t Entries(const std::string& dir) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
    return n;
}

}  // namespace

// A new file is 0600; a file that was there keeps its mode when that is stricter, and loses
// whatever it let others do.
TEST(WriteWhole, TheFileIsThePersonsAloneWhateverTheUmask) {
    const Umask usual(022);
    struct Case { const char* what; int before; mode_t after; };  // before: -1 no file
    const Case cases[] = {
        {"a new file", -1, 0600},
        {"over a file everyone may read", 0644, 0600},
        {"over a file the person made 0600", 0600, 0600},
        {"over a file the person made read-only", 0400, 0400},
        {"over a file others may write", 0666, 0600},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.path() + "/contacts.vcf";
        if (c.before >= 0) {
            std::ofstream(path) << "old\n";
            ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(c.before)), 0);
        }
        files::WriteWhole(path, "BEGIN:VCARD\r\n");
        EXPECT_EQ(ReadFile(path), "BEGIN:VCARD\r\n") << c.what;
        EXPECT_EQ(ModeOf(path), c.after) << c.what;
        EXPECT_EQ(Entries(dir.path()), 1u) << c.what << ": no temporary file left";
    }
}

// A link planted at the name the old writer used for its temporary file, or at the file
// itself, is never followed: what it points at stays as it was.
TEST(WriteWhole, APlantedLinkIsNeverFollowed) {
    for (const char* planted : {"d.vcf.part", "d.vcf.tmp", "d.vcf"}) {
        TempDir dir;
        const std::string victim = dir.path() + "/victim.txt", path = dir.path() + "/d.vcf";
        std::ofstream(victim) << "precious\n";
        std::filesystem::create_symlink(victim, dir.path() + "/" + planted);
        files::WriteWhole(path, "exported\n");
        EXPECT_EQ(ReadFile(victim), "precious\n") << planted;
        EXPECT_EQ(ReadFile(path), "exported\n") << planted;
        EXPECT_FALSE(std::filesystem::is_symlink(path)) << planted;
    }
}

// A write that cannot be made says the file and the system's reason, and leaves nothing behind.
TEST(WriteWhole, AFailureNamesTheFileAndLeavesNothing) {
    TempDir dir;
    const std::string path = dir.path() + "/missing/out.vcf";
    try {
        files::WriteWhole(path, "x");
        FAIL() << "a folder that is not there";
    } catch (const std::system_error& e) {
        EXPECT_EQ(std::string(e.what()), "cannot write " + path + ": No such file or directory");
    }
    std::filesystem::create_directory(dir.path() + "/a-folder");
    EXPECT_THROW(files::WriteWhole(dir.path() + "/a-folder", "x"), std::system_error);
    EXPECT_EQ(Entries(dir.path()), 1u);
}

TEST(MakeDirectories, EachFolderMadeIsThePersonsAlone) {
    const Umask usual(022);
    TempDir dir;
    const std::string top = dir.path() + "/backups", inner = top + "/tarlo-1";
    files::MakeDirectories(inner);
    EXPECT_EQ(ModeOf(top), 0700u);
    EXPECT_EQ(ModeOf(inner), 0700u);
    files::MakeDirectories(inner);  // there already: nothing to do
    std::ofstream(dir.path() + "/file") << "x";
    EXPECT_THROW(files::MakeDirectories(dir.path() + "/file"), std::runtime_error);
    EXPECT_THROW(files::MakeDirectories(dir.path() + "/file/below"), std::system_error);
}

// A folder another user owns, or that others may write to, could have any file in it replaced
// or linked elsewhere.
TEST(UnfitDirectory, AnotherUsersFolderOrOneOthersMayWriteIsUnfit) {
    struct Case { mode_t mode; bool foreign; const char* says; };
    std::vector<Case> cases = {
        {0700, false, ""},
        {0755, false, ""},
        {0777, false, "other users may write to it"},
        {01777, false, "other users may write to it"},
        {0770, false, "its group may write to it"},
    };
    if (::geteuid() == 0) cases.push_back({0700, true, "it belongs to another user"});  // only root can give a folder away
    for (const Case& c : cases) {
        TempDir dir;
        ASSERT_EQ(::chmod(dir.path().c_str(), c.mode), 0);
        if (c.foreign) {
            ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
        }
        const std::string why = files::UnfitDirectory(dir.path());
        if (!*c.says) EXPECT_EQ(why, "") << std::oct << c.mode;
        else EXPECT_EQ(why.rfind(c.says, 0), 0u) << std::oct << c.mode << ": " << why;
        if (c.foreign) {
            ASSERT_EQ(::chown(dir.path().c_str(), 0, 0), 0);
        }
    }
}

TEST(RefuseLink, OnlyALinkIsRefused) {
    TempDir dir;
    const std::string file = dir.path() + "/pim.db", link = dir.path() + "/other.db";
    EXPECT_NO_THROW(files::RefuseLink(file));  // nothing there yet
    std::ofstream(file) << "";
    EXPECT_NO_THROW(files::RefuseLink(file));
    std::filesystem::create_symlink(file, link);
    EXPECT_THROW(files::RefuseLink(link), std::runtime_error);
}
