// The agent's command line: the friendly form and the switch form give one request and one
// switch line for the library; the global options take both spellings.

#include "CommandLine.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Puts the program name in front as argv[0], so a test lists only the words a user types after it.
// The insert comes before the pointers are taken, because it moves the strings and would leave
// earlier c_str() pointers dangling. args is a by-value parameter, so those pointers stay valid
// until the parser has returned. No null pointer closes argv; the count alone marks its end.
agent::Parsed Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "zeduduza-agent");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    return agent::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// One row of the comparison: two spellings of the same request and the switch line both should
// give. An empty line means the switch line is not compared for that row, while the other checks
// still run.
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
    // Rows are parsed twice, once per form, and the two results are held against each other as
    // well as against the expected line.
    for (const auto& c : cases) {
        const agent::Parsed a = Parse(c.friendly), b = Parse(c.switches);
        // A negative exit code means the line was accepted and there is a request to carry out; 0
        // and 2 both end the run with a text to print. ASSERT leaves the whole test on a refusal,
        // since comparing the fields of a refused line would say nothing.
        ASSERT_LT(a.exitCode, 0) << c.line << ": " << a.text;
        ASSERT_LT(b.exitCode, 0) << c.line << ": " << b.text;
        // The row with /TSMS:SENT has an empty line, so only its other fields are compared. For
        // the rest, both forms must give the line in upper case and with the operation first:
        // "/MEM:ME", "/OP:LOAD" comes out as "/OP:LOAD /MEM:ME".
        if (*c.line) {
            EXPECT_EQ(a.request.SwitchLine(), c.line);
            EXPECT_EQ(b.request.SwitchLine(), c.line);
        }
        EXPECT_EQ(a.request.family, b.request.family);
        // The friendly form turns into PcDelete when its memory is the PC and stays an Operation
        // otherwise. In this table only "phonebook delete --mem pc --all" takes that path; its
        // switch twin is still an Operation, as the next check demands.
        EXPECT_EQ(a.request.task, a.request.memory == TARGET_PC ? agent::Task::PcDelete : agent::Task::Operation) << c.line;
        EXPECT_EQ(b.request.task, agent::Task::Operation) << c.line;
        // These options never show in the switch line: deleting with "--index 4" gives just
        // "/OP:DELETE /MEM:ME". Equal lines would therefore hide a lost index, recipient or text,
        // so each option is compared by itself.
        EXPECT_EQ(a.request.options.index, b.request.options.index) << c.line;
        EXPECT_EQ(a.request.options.all, b.request.options.all) << c.line;
        EXPECT_EQ(a.request.options.skipDuplicates, b.request.options.skipDuplicates) << c.line;
        EXPECT_EQ(a.request.options.to, b.request.options.to) << c.line;
        EXPECT_EQ(a.request.options.text, b.request.options.text) << c.line;
    }
}

TEST(AgentRequest, TheSuitesWindowAndBoxTravelInTheSwitchLine) {
    // The switches are given as memory, window, operation and in lower case. The result has its
    // own fixed order, window, operation, memory, and raises the window's digits too: 1a2 becomes
    // 1A2.
    const auto p = Parse({"phonebook", "/mem:sm", "/wnd:1a2", "/op:deleteall"});
    ASSERT_LT(p.exitCode, 0) << p.text;
    EXPECT_EQ(p.request.SwitchLine(), "/WND:1A2 /OP:DELETEALL /MEM:SM");
    // Start-up alone: no operation, the window kept.
    const auto alone = Parse({"messages", "/WND:ff"});
    ASSERT_LT(alone.exitCode, 0) << alone.text;
    // With a family and a window but no /OP:, the line is not a usage error; it becomes the
    // Startup task.
    EXPECT_EQ(alone.request.task, agent::Task::Startup);
    EXPECT_EQ(alone.request.SwitchLine(), "/WND:FF");
}

TEST(AgentRequest, GlobalOptionsTakeEitherSpellingAnywhere) {
    // The three rows mean the same. They vary both the spelling, "--port=X" against "--port X",
    // and the position: before the family, between family and task, and after the task's own
    // options. A global option must not be mistaken for the task word, nor its value either.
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
    // No task word is needed to read the link options. One value arrives after an equals sign and
    // one as the next word, and both must come out as numbers.
    const auto link = Parse({"phonebook", "--baud=9600", "--timeout-ms", "1500", "--port", "/dev/ttyX"}).request.LinkGiven();
    EXPECT_EQ(link.port, "/dev/ttyX");
    EXPECT_EQ(link.baud, 9600);
    EXPECT_EQ(link.timeoutMs, 1500);
    // Without --baud the field stays empty instead of holding a default, so code that uses the
    // link can tell "not given" from a chosen speed.
    EXPECT_EQ(Parse({"phonebook"}).request.LinkGiven().baud, std::nullopt);
}

TEST(AgentRequest, ListAndImportNameTheirTableAndInput) {
    const auto list = Parse({"phonebook", "list", "--table", "pc"});
    ASSERT_LT(list.exitCode, 0) << list.text;
    EXPECT_EQ(list.request.task, agent::Task::List);
    EXPECT_EQ(list.request.table, agent::TableKind::Pc);
    // With no --table the list reads the Mirror table; the PC table has to be asked for.
    EXPECT_EQ(Parse({"phonebook", "list"}).request.table, agent::TableKind::Mirror);

    const auto file = Parse({"phonebook", "import", "contacts.jsonl"});
    EXPECT_EQ(file.request.task, agent::Task::Import);
    EXPECT_EQ(file.request.input, "contacts.jsonl");
    // A lone dash is accepted as the input and not refused as an unknown option. Leaving the input
    // out gives the same dash, so both lines mean one thing to whoever runs the import.
    EXPECT_EQ(Parse({"phonebook", "import", "-"}).request.input, "-");
    EXPECT_EQ(Parse({"phonebook", "import"}).request.input, "-");
    // An import updates the entries its UIDs name unless told to add every record.
    EXPECT_FALSE(file.request.asNew);
    // The first list spells out its vector type because the element type of the braced range is
    // deduced from it; a bare nested brace list gives nothing to deduce from. The rows put
    // --as-new after and before the task word, and both must set the flag.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"phonebook", "import", "--as-new", "a.vcf"},
                                                 {"organiser", "--as-new", "import", "a.ics"}}) {
        const auto asNew = Parse(args);
        ASSERT_LT(asNew.exitCode, 0) << asNew.text;
        EXPECT_TRUE(asNew.request.asNew) << args.front();
    }
}

TEST(AgentRequest, HelpAndVersionEndAtOnce) {
    const auto version = Parse({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // rfind with start position 0 can match only at the very beginning, so this is a prefix test:
    // the version text has to open with the program's name and a space.
    EXPECT_EQ(version.text.rfind("zeduduza-agent ", 0), 0u) << version.text;
    // No memory and no index go with the task here. Help still wins and ends with exit code 0, and
    // the text is that of the task, as its mention of --index shows.
    const auto help = Parse({"phonebook", "delete", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.text.find("--index"), std::string::npos) << help.text;
}

TEST(AgentRequest, TheFriendlyPcDeleteNeedsNoHandsetTheSwitchFormStartsUp) {
    const auto friendly = Parse({"organiser", "delete", "--mem", "pc", "--kind", "todo", "--index", "4"});
    const auto switches = Parse({"organiser", "/OP:DELETE", "/MEM:PC", "--kind", "todo", "--index", "4"});
    ASSERT_LT(friendly.exitCode, 0) << friendly.text;
    ASSERT_LT(switches.exitCode, 0) << switches.text;
    EXPECT_EQ(friendly.request.task, agent::Task::PcDelete);
    EXPECT_EQ(switches.request.task, agent::Task::Operation);
    EXPECT_EQ(friendly.request.SwitchLine(), "/OP:DELETE /MEM:PC");
    // Both forms carry the same switch line, so the line cannot tell them apart. Only the task
    // decides whether the delete runs as PcDelete or as an Operation, and code acting on the
    // request must look at it first.
    EXPECT_EQ(friendly.request.SwitchLine(), switches.request.SwitchLine());
    EXPECT_EQ(friendly.request.options.index, 4);
    EXPECT_EQ(friendly.request.options.kind, switches.request.options.kind);
}

TEST(AgentRequest, ListSortsByPlaceUnlessTold) {
    // Place is the order used when --sort is absent. The table below holds the named keys, with
    // one in upper case, so the sort word is matched without regard to case.
    EXPECT_EQ(Parse({"phonebook", "list"}).request.sort, agent::SortKey::Place);
    const std::pair<std::vector<std::string>, agent::SortKey> cases[] = {
        {{"phonebook", "list", "--sort", "name"}, agent::SortKey::Name},
        {{"phonebook", "list", "--sort=INDEX"}, agent::SortKey::Index},
        {{"messages", "list", "--table", "pc", "--sort", "time"}, agent::SortKey::Time},
        {{"organiser", "list", "--sort", "time", "--json"}, agent::SortKey::Time},
    };
    for (const auto& [args, key] : cases) {
        const auto p = Parse(args);
        ASSERT_LT(p.exitCode, 0) << p.text;
        EXPECT_EQ(p.request.sort, key) << args.back();
    }
}

// Each mistake is told in one line in the words of the option or task it is about, with the
// words that would be right, before anything is opened.
TEST(AgentUsage, EachMistakeIsToldInItsOwnWords) {
    // says is the bare sentence, without the program name in front or the hint behind, which the
    // loop adds. A null says marks a line that must be accepted.
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // Many messages depend on the form used: the friendly "--mem sim" is answered with the words
    // LOAD takes, while "/MEM:SIM" is answered with those of the switch, PC among them. The wrong
    // word is quoted in the case it was typed. A near miss such as WRTIE gets a suggestion, and a
    // word close to nothing, such as SYNC after /OP:, gets the full list. Changing any wording in
    // the parser means changing its row here.
    const Case cases[] = {
        // values
        {{"phonebook", "delete", "--mem", "me", "--index", "abc"}, "--index takes a number from 0 to 65535, not 'abc'"},
        {{"phonebook", "delete", "--mem", "me", "--index", "70000"}, "--index takes a number from 0 to 65535, not '70000'"},
        {{"messages", "send", "--index", "-1"}, "--index takes a number from 0 to 65535, not '-1'"},
        {{"phonebook", "list", "--width", "10"}, "--width takes a number from 20 to 1000, not '10'"},
        {{"phonebook", "load", "--mem"}, "--mem needs a memory: ME, SM or ALL"},
        {{"--port"}, "--port needs the handset's device: --port /dev/ttyACM0"},
        {{"--baud", "12345", "phonebook", "load", "--mem", "me"},
         "--baud takes a line speed: 9600, 19200, 38400, 57600, 115200, 230400, 460800 or 921600, not '12345'"},
        {{"phonebook", "--timeout-ms", "0"}, "--timeout-ms takes a number from 1 to 600000, not '0'"},
        {{"organiser", "load", "--kind"}, "--kind needs a kind: schedule, countdown, todo or memo"},
        // words
        {{"messages", "load", "--mem", "me", "--box", "sent"}, "unknown message box 'sent'; the boxes are inbox, drafts or outbox"},
        {{"messages", "delete", "--box", "sent", "--index", "0"}, "unknown message box 'sent'; the handset deletes from drafts or outbox"},
        {{"phonebook", "load", "--mem", "sim"}, "unknown memory 'sim'; LOAD takes ME, SM or ALL"},
        {{"phonebook", "/OP:LOAD", "/MEM:SIM"}, "unknown memory 'SIM'; /MEM: takes ME, SM, ALL or PC"},
        {{"phonebook", "/OP:WRTIE", "/MEM:ME"}, "unknown operation 'WRTIE'; did you mean WRITE?"},
        {{"phonebook", "/OP:SYNC", "/MEM:ME"}, "unknown operation 'SYNC'; /OP: takes LOAD, DELETE, DELETEALL, WRITE, MODIFY, SEND or MOVE"},
        {{"organiser", "load", "--kind", "todos"}, "unknown kind 'todos'; the kinds are schedule, countdown, todo or memo; did you mean todo?"},
        {{"phonebook", "list", "--sort", "time"}, "phonebook list sorts by name or index, not 'time'"},
        {{"messages", "list", "--sort", "size"}, "messages list sorts by name, index or time, not 'size'"},
        // tasks, agents and options that are a slip of the keyboard away
        {{"phonebook", "lod", "--mem", "me"}, "unknown task 'lod'; did you mean load?"},
        {{"phonebook", "LOAD", "--mem", "me"}, "unknown task 'LOAD'; did you mean load?"},
        {{"messages", "delte", "--index", "1"}, "unknown task 'delte'; did you mean delete?"},
        {{"phonebook", "merge"}, "unknown task 'merge'; the phonebook agent does load, write, delete, deleteall, sync, list, import and export"},
        {{"phonebook", "sync"}, "sync needs a memory: --mem ME or SM"},
        {{"phonebook", "sync", "--mem", "all"}, "sync works on ME or SM, not 'all'"},
        {{"phonebook", "sync", "--mem", "me", "--prefer", "both"}, "--prefer takes handset or pc, not 'both'"},
        {{"phonebook", "sync", "--mem", "me", "--new-to", "pc"}, "--new-to takes me or sm, not 'pc'"},
        {{"phonbook", "load", "--mem", "me"}, "unknown family 'phonbook'; did you mean phonebook?"},
        {{"organizer", "load"}, "unknown family 'organizer'; did you mean organiser?"},
        {{"bakup", "dir"}, "unknown family 'bakup'; did you mean backup?"},
        {{"phonebook", "load", "--mem", "me", "--indx", "3"}, "unknown option '--indx'; did you mean --index?"},
        {{"--prot", "/dev/ttyACM0", "phonebook", "load"}, "unknown option '--prot'; did you mean --port?"},
        {{"organiser", "load", "--mem", "me"}, "--mem does not go with organiser load"},
        // what a task needs, and what goes together
        {{"messages", "delete", "--index", "1"}, "DELETE needs a box: --box drafts or outbox"},
        {{"messages", "/OP:DELETE", "/MEM:ME", "--index", "1"}, "DELETE needs a box: /TSMS:DRAFTS or /TSMS:OUTBOX"},
        {{"messages", "deleteall", "--mem", "me"}, "DELETEALL needs a box: --box drafts or outbox"},
        {{"messages", "delete", "--box", "inbox", "--index", "0"},
         "DELETE cannot delete received messages: the handset deletes from --box drafts or outbox"},
        {{"messages", "/OP:DELETEALL", "/MEM:SM", "/TSMS:INBOX"},
         "DELETEALL cannot delete received messages: the handset deletes from /TSMS:DRAFTS or /TSMS:OUTBOX"},
        {{"messages", "write", "--mem", "sm"}, "WRITE works on ME, not SM"},
        {{"messages", "send", "--to", "0301"}, "SEND needs --text TEXT beside --to"},
        {{"messages", "send", "--text", "hi"}, "SEND needs --to NUMBER beside --text"},
        {{"messages", "send"}, "SEND needs --to NUMBER and --text TEXT, or --index N"},
        {{"messages", "send", "--to", "0301,0302", "--text", "hi"},
         "--to '0301,0302' cannot be sent: a number holds only digits, +, *, #, P, W, blanks, dashes, brackets and dots"},
        {{"messages", "send", "--to", "+49 (30) 123-4", "--to", "123;#PBOKW=4", "--text", "hi"},
         "--to '123;#PBOKW=4' cannot be sent: a number holds only digits, +, *, #, P, W, blanks, dashes, brackets and dots"},
        {{"messages", "send", "--to", "0301", "--text", "say \"hi\""},
         "--text cannot be sent as it is: a quote before a comma, or at its end, would end the text early"},
        {{"messages", "send", "--to", "", "--text", "hi"}, "--to needs a number, not an empty word"},
        {{"phonebook", "load", "--mem", "me"}, nullptr},  // the same port, a good line: no usage error
        {{"organiser", "modify", "--index", "2", "item.jsonl"}, "MODIFY needs --kind schedule, countdown, todo or memo"},
        {{"backup"}, "backup needs its directory: backup DIR"},
        {{"phonebook", "export", "--as-new", "a.vcf"}, "--as-new goes only with import"},
        {{"organiser", "--as-new", "write"}, "--as-new goes only with import"},
        {{"phonebook", "--as-new", "/OP:LOAD", "/MEM:ME"}, "--as-new goes only with import"},
        {{"messages", "import", "--as-new"}, "messages carry no UID: an import adds every one, so it takes no --as-new"},
    };
    for (const auto& c : cases) {
        // A port that should not exist goes in front of each line, so the mistakes are told with a
        // device already named. The row holding only "--port" thus becomes "--port
        // /dev/no-such-tty --port", and it is the second, valueless one that is complained about.
        std::vector<std::string> args{"--port", "/dev/no-such-tty"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const agent::Parsed p = Parse(args);
        // This branch has to come before the checks below: building a std::string from a null says
        // is undefined behaviour.
        if (!c.says) {
            EXPECT_LT(p.exitCode, 0) << p.text;
            continue;
        }
        // EXPECT, not ASSERT, lets the loop go on, so one run shows every row whose wording
        // differs.
        EXPECT_EQ(p.exitCode, 2) << c.says;
        // The whole text is compared, not a part of it, so a second line or a missing newline
        // fails too. For "backup" alone it must be "zeduduza-agent: backup needs its directory:
        // backup DIR (try --help)" and a newline.
        EXPECT_EQ(p.text, std::string("zeduduza-agent: ") + c.says + " (try --help)\n");
    }
}

namespace {

// A command line as a shell splits it: words apart at spaces, 'quoted' text one word.
std::vector<std::string> ShellWords(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    // any records that a word has begun, which an empty word cannot show by itself. It lets ''
    // count as an empty word while a run of spaces adds none: a, two spaces, 'b c', a space and ''
    // give three words, "a", "b c" and "".
    bool quoted = false, any = false;
    for (const char c : line) {
        // The quote mark is dropped and only switches the state, so quoted and plain parts join
        // into one word: --text='hi, you' gives "--text=hi, you". Double quotes and backslashes
        // have no special meaning here and are kept as ordinary characters.
        if (c == '\'') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    // The last word has no space after it to push it out.
    if (any) words.push_back(word);
    return words;
}

// The command lines under "Examples:" in a help text, their comments left off.
std::vector<std::string> ExampleLines(const std::string& help) {
    std::vector<std::string> lines;
    // The heading must fill a line of its own and cannot be the first line of the text. The search
    // string is 11 characters long with its two newlines, which is the 11 skipped below; change
    // both together, here and in AfterExamples.
    const auto start = help.find("\nExamples:\n");
    if (start == std::string::npos) return lines;
    std::istringstream in(help.substr(start + 11));
    // Reading stops at the first line that is not an indented call of the agent. The kept part
    // starts after the two blanks and ends before the comment: in "  zeduduza-agent phonebook list
    // # all" the mark is found at 31, so 29 characters are taken. Without a comment find gives
    // npos, and substr cuts the huge length down to the end of the line.
    for (std::string line; std::getline(in, line) && line.rfind("  zeduduza-agent ", 0) == 0;)
        lines.push_back(line.substr(2, line.find("  #") - 2));
    return lines;
}

// What a help text says after its examples.
std::string AfterExamples(const std::string& help) {
    const auto start = help.find("\nExamples:\n");
    // A help without the heading comes back whole, so the caller's comparison with an empty string
    // fails and prints it.
    if (start == std::string::npos) return help;
    std::istringstream in(help.substr(start + 11));
    std::string rest;
    // Blank lines and example lines are passed over wherever they stand; anything else is
    // collected. An empty result therefore means nothing but examples follows the heading.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("  zeduduza-agent ", 0) != 0 && line.find_first_not_of(" \t") != std::string::npos) rest += line + "\n";
    return rest;
}

}  // namespace

// The help of the agent, of each family and of each task ends with two examples, and each is
// a command line the agent takes.
TEST(AgentUsage, EveryHelpShowsTwoExamplesThatWork) {
    // The empty list stands for the agent's own help. backup and restore are entered by hand, and
    // the loop adds what agent::Families() offers, so a family or operation added there is tested
    // without a change here.
    std::vector<std::vector<std::string>> helps{{}, {"backup"}, {"restore"}};
    for (const agent::Family* family : agent::Families()) {
        helps.push_back({family->name});
        for (const auto& entry : family->operations) {
            std::string word = agent::OperationWord(entry.operation);
            // Friendly task words are taken in lower case only, "LOAD" being refused as an unknown
            // task, so the operation's word is lowered first. The cast to unsigned char is needed
            // because tolower is undefined for negative values other than EOF.
            for (char& ch : word) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            helps.push_back({family->name, word});
        }
        for (const char* task : {"list", "import", "export"}) helps.push_back({family->name, task});
        if (family->sync) helps.push_back({family->name, "sync"});
    }
    // args is a copy because --help is appended to it. The label is built before that, so
    // {"phonebook", "load"} reads "phonebook load" and {"backup"} reads "backup" in a failure
    // message.
    for (auto args : helps) {
        const std::string what = args.empty() ? "zeduduza-agent" : args.front() + (args.size() > 1 ? " " + args.back() : "");
        args.push_back("--help");
        const agent::Parsed help = Parse(args);
        ASSERT_EQ(help.exitCode, 0) << what;
        const auto examples = ExampleLines(help.text);
        EXPECT_EQ(examples.size(), 2u) << what << "\n" << help.text;
        EXPECT_EQ(AfterExamples(help.text), "") << what << ": the examples are not the end of its help";
        for (const std::string& example : examples) {
            auto words = ShellWords(example);
            ASSERT_EQ(words.front(), "zeduduza-agent") << example;
            // Parse puts the program name in front itself; left in place, the example's own copy
            // would be read as the first argument.
            words.erase(words.begin());
            const agent::Parsed p = Parse(words);
            // Being accepted is all that is asked: the example is parsed, and its request is not
            // carried out.
            EXPECT_LT(p.exitCode, 0) << what << ": " << example << "\n" << p.text;
            // With --help appended, more than two words means the help of a task within a family.
            // Such an example must name that family as a word of its own; the help of the agent or
            // of a whole family is not held to this.
            if (args.size() > 2) {
                EXPECT_NE(example.find(" " + args[0] + " "), std::string::npos) << what << ": " << example;
            }
        }
    }
}
