// The agent's command line: the friendly form and the switch form give one request and one
// switch line for the library; the global options take both spellings.

#include "CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

agent::Parsed Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "zeduduza-agent");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    return agent::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

struct Forms {
    std::vector<std::string> friendly, switches;
    const char* line;  // what the library is handed
};

}  // namespace

TEST(AgentRequest, BothFormsGiveTheSameRequest) {
    const Forms cases[] = {
        {{"phonebook", "load", "--mem", "all"}, {"phonebook", "/OP:LOAD", "/MEM:ALL"}, "/OP:LOAD /MEM:ALL"},
        {{"phonebook", "write", "--mem", "SM"}, {"phonebook", "/op:write", "/mem:sm"}, "/OP:WRITE /MEM:SM"},
        {{"phonebook", "write", "--mem", "me", "--skip-duplicates"},
         {"phonebook", "--skip-duplicates", "/OP:WRITE", "/MEM:ME"}, "/OP:WRITE /MEM:ME"},
        {{"phonebook", "delete", "--mem", "me", "--index", "4"}, {"phonebook", "/OP:DELETE", "/MEM:ME", "--index", "4"},
         "/OP:DELETE /MEM:ME"},
        {{"phonebook", "delete", "--mem", "pc", "--all"}, {"phonebook", "/OP:DELETE", "/MEM:PC", "--all"}, "/OP:DELETE /MEM:PC"},
        {{"phonebook", "deleteall", "--mem", "sm"}, {"phonebook", "/OP:DELETEALL", "/MEM:SM"}, "/OP:DELETEALL /MEM:SM"},
        // The library does not honour "/MEM:" at the very start: the operation goes first.
        {{"phonebook", "load", "--mem", "me"}, {"phonebook", "/MEM:ME", "/OP:LOAD"}, "/OP:LOAD /MEM:ME"},
        {{"messages", "load", "--mem", "all", "--box", "drafts"}, {"messages", "/OP:LOAD", "/MEM:ALL", "/TSMS:DRAFTS"},
         "/OP:LOAD /MEM:ALL /TSMS:DRAFTS"},
        // A box word that names no box: every box.
        {{"messages", "load", "--mem", "me"}, {"messages", "/OP:LOAD", "/MEM:ME", "/TSMS:SENT"}, ""},
        {{"messages", "send", "--to", "111", "--to", "222", "--text", "hi, you"},
         {"messages", "/OP:SEND", "--to", "111", "--to", "222", "--text", "hi, you"}, "/OP:SEND"},
        {{"messages", "send", "--mem", "sm", "--index", "3"}, {"messages", "/OP:SEND", "/MEM:SM", "--index", "3"},
         "/OP:SEND /MEM:SM"},
        {{"messages", "delete", "--box", "outbox", "--index", "0"}, {"messages", "/OP:DELETE", "/TSMS:OUTBOX", "--index", "0"},
         "/OP:DELETE /TSMS:OUTBOX"},
        {{"messages", "deleteall", "--mem", "sm", "--box", "drafts"}, {"messages", "/OP:DELETEALL", "/MEM:SM", "/TSMS:DRAFTS"},
         "/OP:DELETEALL /MEM:SM /TSMS:DRAFTS"},
    };
    for (const auto& c : cases) {
        const agent::Parsed a = Parse(c.friendly), b = Parse(c.switches);
        ASSERT_LT(a.exitCode, 0) << c.line << ": " << a.text;
        ASSERT_LT(b.exitCode, 0) << c.line << ": " << b.text;
        if (*c.line) {
            EXPECT_EQ(a.request.SwitchLine(), c.line);
            EXPECT_EQ(b.request.SwitchLine(), c.line);
        }
        EXPECT_EQ(a.request.family, b.request.family);
        EXPECT_EQ(a.request.task, agent::Task::Operation);
        EXPECT_EQ(a.request.options.index, b.request.options.index) << c.line;
        EXPECT_EQ(a.request.options.all, b.request.options.all) << c.line;
        EXPECT_EQ(a.request.options.skipDuplicates, b.request.options.skipDuplicates) << c.line;
        EXPECT_EQ(a.request.options.to, b.request.options.to) << c.line;
        EXPECT_EQ(a.request.options.text, b.request.options.text) << c.line;
    }
}

TEST(AgentRequest, TheSuitesWindowAndBoxTravelInTheSwitchLine) {
    const auto p = Parse({"phonebook", "/mem:sm", "/wnd:1a2", "/op:deleteall"});
    ASSERT_LT(p.exitCode, 0) << p.text;
    EXPECT_EQ(p.request.SwitchLine(), "/WND:1A2 /OP:DELETEALL /MEM:SM");
    // Start-up alone: no operation, the window kept.
    const auto alone = Parse({"messages", "/WND:ff"});
    ASSERT_LT(alone.exitCode, 0) << alone.text;
    EXPECT_EQ(alone.request.task, agent::Task::Startup);
    EXPECT_EQ(alone.request.SwitchLine(), "/WND:FF");
}

TEST(AgentRequest, GlobalOptionsTakeEitherSpellingAnywhere) {
    const std::vector<std::string> spellings[] = {
        {"--port=/dev/ttyX", "--data=/tmp/d", "phonebook", "load", "--mem=all"},
        {"--port", "/dev/ttyX", "phonebook", "--data", "/tmp/d", "load", "--mem", "all"},
        {"phonebook", "load", "--mem", "all", "--port", "/dev/ttyX", "--data=/tmp/d"},
    };
    for (const auto& args : spellings) {
        const auto p = Parse(args);
        ASSERT_LT(p.exitCode, 0) << p.text;
        EXPECT_EQ(p.request.port, "/dev/ttyX");
        EXPECT_EQ(p.request.data, "/tmp/d");
        EXPECT_EQ(p.request.SwitchLine(), "/OP:LOAD /MEM:ALL");
    }
}

TEST(AgentRequest, ListAndImportNameTheirTableAndInput) {
    const auto list = Parse({"phonebook", "list", "--table", "pc"});
    ASSERT_LT(list.exitCode, 0) << list.text;
    EXPECT_EQ(list.request.task, agent::Task::List);
    EXPECT_EQ(list.request.table, agent::TableKind::Pc);
    EXPECT_EQ(Parse({"phonebook", "list"}).request.table, agent::TableKind::Mirror);

    const auto file = Parse({"phonebook", "import", "contacts.jsonl"});
    EXPECT_EQ(file.request.task, agent::Task::Import);
    EXPECT_EQ(file.request.input, "contacts.jsonl");
    EXPECT_EQ(Parse({"phonebook", "import", "-"}).request.input, "-");
    EXPECT_EQ(Parse({"phonebook", "import"}).request.input, "-");
}

TEST(AgentRequest, HelpAndVersionEndAtOnce) {
    const auto version = Parse({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.text.rfind("zeduduza-agent ", 0), 0u) << version.text;
    const auto help = Parse({"phonebook", "delete", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.text.find("--index"), std::string::npos) << help.text;
}
