// The person's contacts, messages and calendars stay theirs: every file the agent writes with
// them is readable by the person alone whatever the umask, no link planted beside or in place
// of such a file is followed, a data directory others could change is refused, and nothing
// an entry holds reaches the handset as a command of its own or the terminal as one.

#include "AgentProcess.h"
#include "support/Handset.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using testing_support::AgentRun;
using testing_support::HandsetFixture;
using testing_support::ReadFile;
using testing_support::RunAgent;
using testing_support::TempDir;

namespace {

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

class PrivateFiles : public testing::Test {
protected:
    PrivateFiles() : phone(testing_support::SampleHandset(false)) {
        const AgentRun load = RunAgent({"phonebook", "load", "--mem", "all"});
        EXPECT_EQ(load.exitCode, 0) << load.err;
    }
    const Umask usual{022};
    HandsetFixture phone;
    TempDir dir;
};

}  // namespace

// An export is 0600 under the usual umask; a re-export keeps a stricter mode the person gave
// and drops what a looser one let others do.
TEST_F(PrivateFiles, AnExportIsThePersonsAlone) {
    struct Case { const char* what; int before; mode_t after; };  // before: -1 no file
    const Case cases[] = {{"a new export", -1, 0600}, {"over a 0644 file", 0644, 0600}, {"over one the person made 0600", 0600, 0600}};
    for (const Case& c : cases) {
        const std::string out = dir.path() + "/contacts.vcf";
        std::filesystem::remove(out);
        if (c.before >= 0) {
            std::ofstream(out) << "old\n";
            ::chmod(out.c_str(), static_cast<mode_t>(c.before));
        }
        const AgentRun run = RunAgent({"phonebook", "export", out});
        ASSERT_EQ(run.exitCode, 0) << c.what << ": " << run.err;
        EXPECT_EQ(ModeOf(out), c.after) << c.what;
        EXPECT_NE(ReadFile(out).find("BEGIN:VCARD"), std::string::npos) << c.what;
    }
}

// "ln -s victim.txt d.vcf.part" made the export write the victim.
TEST_F(PrivateFiles, APlantedTemporaryLinkIsNotFollowed) {
    const std::string victim = dir.path() + "/victim.txt", out = dir.path() + "/d.vcf";
    std::ofstream(victim) << "precious\n";
    std::filesystem::create_symlink(victim, out + ".part");
    const AgentRun run = RunAgent({"phonebook", "export", out});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(victim), "precious\n");
    EXPECT_NE(ReadFile(out).find("BEGIN:VCARD"), std::string::npos);
}

// The backup's folders are 0700 and its files 0600; the trace of a run, which holds every
// contact that went by, is 0600.
TEST_F(PrivateFiles, ABackupAndTheTraceAreThePersonsAlone) {
    const std::string backups = dir.path() + "/backups";
    const AgentRun backup = RunAgent({"backup", backups});
    ASSERT_EQ(backup.exitCode, 0) << backup.err;
    EXPECT_EQ(ModeOf(backups), 0700u);
    std::size_t files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(backups)) {
        const std::string path = e.path().string();
        if (e.is_directory()) {
            EXPECT_EQ(ModeOf(path), 0700u) << path;
            continue;
        }
        EXPECT_EQ(ModeOf(path), 0600u) << path;
        ++files;
    }
    EXPECT_GE(files, 2u);

    const std::string trace = dir.path() + "/trace.txt";
    const AgentRun load = RunAgent({"phonebook", "load", "--mem", "sm"}, "", {{"ZEDUDUZA_TRACE", trace}});
    ASSERT_EQ(load.exitCode, 0) << load.err;
    EXPECT_NE(ReadFile(trace).find("AT#PBSCR"), std::string::npos);
    EXPECT_EQ(ModeOf(trace), 0600u);
}

// The tables, their logs and every other file the agent makes in the data directory are the
// person's alone, also in a data directory others may look into (0755).
TEST_F(PrivateFiles, EveryFileOfTheDataDirectoryIsThePersonsAlone) {
    const std::string data = phone.dataDir();
    ASSERT_EQ(::chmod(data.c_str(), 0755), 0);
    ASSERT_EQ(RunAgent({"phonebook", "import"}, "{\"m_strName\":\"Ada\",\"m_strNumber1\":\"0301\"}\n").exitCode, 0);
    ASSERT_EQ(RunAgent({"organiser", "load"}).exitCode, 0);
    std::size_t files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(data)) {
        if (e.is_directory()) continue;
        EXPECT_EQ(ModeOf(e.path().string()) & 077u, 0u) << e.path();
        ++files;
    }
    EXPECT_GE(files, 3u);
}

// Links planted in the data directory: the remembered handset is written beside them and
// renamed over the link, and the tables are never opened through one.
TEST_F(PrivateFiles, NoLinkInTheDataDirectoryIsFollowed) {
    const std::string data = phone.dataDir();
    const std::string victim = dir.path() + "/victim.txt";
    for (const char* planted : {"last-phone.json", "last-phone.json.tmp"}) {
        std::ofstream(victim) << "precious\n";
        std::filesystem::remove(data + "/last-phone.json");
        std::filesystem::create_symlink(victim, data + "/" + planted);
        const AgentRun run = RunAgent({"phonebook"});
        EXPECT_EQ(run.exitCode, 0) << planted << ": " << run.err;
        EXPECT_EQ(ReadFile(victim), "precious\n") << planted;
        EXPECT_FALSE(std::filesystem::is_symlink(data + "/last-phone.json")) << planted;
        EXPECT_NE(ReadFile(data + "/last-phone.json").find("TX-100"), std::string::npos) << planted;
        EXPECT_EQ(ModeOf(data + "/last-phone.json"), 0600u) << planted;
        std::filesystem::remove(data + "/" + planted);
    }
    const std::string other = dir.path() + "/another.db";
    std::ofstream(other) << "";
    std::filesystem::remove(data + "/pim.db");
    std::filesystem::create_symlink(other, data + "/pim.db");
    const AgentRun import = RunAgent({"phonebook", "import", "-"}, "{\"m_strName\":\"A\",\"m_strNumber1\":\"1\"}\n");
    EXPECT_EQ(import.exitCode, 1) << import.err;
    EXPECT_NE(import.err.find("zeduduza-agent: cannot open the PC table: " + data + "/pim.db is a symbolic link"), std::string::npos)
        << import.err;
    EXPECT_EQ(std::filesystem::file_size(other), 0u);
}

// A data directory that another user owns, or that others may write to, is refused before
// anything is read or written in it, and before the port is opened.
TEST(PrivateDataDirectory, OneOthersCouldChangeIsRefused) {
    HandsetFixture phone(testing_support::SampleHandset(false));
    struct Place { const char* what; mode_t mode; bool foreign; const char* says; };
    std::vector<Place> places{{"everyone may write", 0777, false, "other users may write to it"},
                              {"its group may write", 0770, false, "its group may write to it"}};
    if (::geteuid() == 0) places.push_back({"another user's", 0700, true, "it belongs to another user"});
    const std::vector<std::string> commands[] = {
        {"phonebook", "load", "--mem", "all"}, {"phonebook", "import", "-"}, {"phonebook", "export", "-"},
        {"phonebook", "list"}, {"organiser", "deleteall"},
    };
    for (const Place& place : places) {
        TempDir data;
        ::chmod(data.path().c_str(), place.mode);
        if (place.foreign) {
            ASSERT_EQ(::chown(data.path().c_str(), 65534, 65534), 0);
        }
        for (const auto& args : commands) {
            const AgentRun run = RunAgent(args, "{\"m_strName\":\"A\",\"m_strNumber1\":\"1\"}\n", {{"ZEDUDUZA_DATA", data.path()}});
            EXPECT_EQ(run.exitCode, 1) << place.what << ", " << args[0] << " " << args[1] << ": " << run.err;
            EXPECT_NE(run.err.find("zeduduza-agent: the data directory " + data.path() + " is not private: " + place.says),
                      std::string::npos) << place.what << ", " << args[1] << ": " << run.err;
        }
        EXPECT_TRUE(std::filesystem::is_empty(data.path())) << place.what;
        if (place.foreign) ::chown(data.path().c_str(), 0, 0);
    }
    EXPECT_EQ(phone.server().CommandCount(), 0);
}

// A calendar nested 300,000 components deep overflowed the stack of the calendar library; it
// is refused by name and line, and nothing of it is imported.
TEST(DeepCalendar, IsRefusedWithItsLine) {
    HandsetFixture phone(testing_support::SampleHandset(false));
    TempDir dir;
    const std::string file = dir.path() + "/deep.ics";
    {
        std::ofstream out(file, std::ios::binary);
        out << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
        for (int i = 0; i < 300000; ++i) out << "BEGIN:VEVENT\r\n";
        for (int i = 0; i < 300000; ++i) out << "END:VEVENT\r\n";
        out << "END:VCALENDAR\r\n";
    }
    const AgentRun run = RunAgent({"organiser", "import", file});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err, "zeduduza-agent: " + file + ": line 34: a component nested more than 32 deep; a calendar that deep is not read; nothing imported\n");
}

// A number that would end the command or start another ("123;#PBOKW=4", a line feed) is
// refused as a field that cannot travel, and the warning shows the name's escape sequence
// as text rather than sending it to the terminal.
TEST(UntravellableContact, IsRefusedAndItsNameShownEscaped) {
    HandsetFixture phone(testing_support::SampleHandset(false));
    ASSERT_EQ(RunAgent({"phonebook", "load", "--mem", "all"}).exitCode, 0);
    const AgentRun import = RunAgent({"phonebook", "import", "-"},
                                     "{\"m_strName\":\"\\u001b[31mEvil\",\"m_strNumber1\":\"123;#PBOKW=4\"}\n"
                                     "{\"m_strName\":\"Feed\",\"m_strNumber1\":\"0301\\nAT#PBOKW=1\"}\n"
                                     "{\"m_strName\":\"Kept\",\"m_strNumber1\":\"+49 (30) 123-4\"}\n");
    ASSERT_EQ(import.exitCode, 0) << import.err;
    for (const char* memory : {"me", "sm"}) {
        const int before = phone.server().CommandCount();
        const AgentRun write = RunAgent({"phonebook", "write", "--mem", memory});
        EXPECT_NE(write.exitCode, 0) << memory;
        EXPECT_EQ(write.err.find('\x1b'), std::string::npos) << memory << ": " << write.err;
        EXPECT_NE(write.err.find("\"\\u001b[31mEvil\" not written: its number 1"), std::string::npos) << memory << ": " << write.err;
        EXPECT_NE(write.err.find("\"Feed\" not written: its number 1"), std::string::npos) << memory << ": " << write.err;
        const std::vector<std::string> commands = phone.server().Commands();
        for (std::size_t i = static_cast<std::size_t>(before); i < commands.size(); ++i) {
            EXPECT_EQ(commands[i].find(';'), std::string::npos) << commands[i];
            EXPECT_EQ(commands[i].find("0301"), std::string::npos) << commands[i];
        }
        EXPECT_NE(std::find_if(commands.begin() + before, commands.end(),
                               [](const std::string& c) { return c.find("+49 (30) 123-4") != std::string::npos; }),
                  commands.end()) << memory << ": the contact whose number travels is written";
    }
}
