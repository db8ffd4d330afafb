// The messages agent end to end, run as a child process against the emulator on a pty, for
// both model families: LOAD of each box, WRITE, SEND (sent, failed, stopped), DELETE and
// DELETEALL; after each, the mirror is what a LOAD then reads from the handset.

#include "AgentProcess.h"
#include "support/Process.h"
#include "MessagesFamily.h"
#include "support/Handset.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using testing_support::AgentRun;
using testing_support::HandsetFixture;
using testing_support::ParseJsonLines;
using testing_support::RunAgent;
using nlohmann::json;

namespace {

// The rows of a memory's box, by index.
std::vector<json> Box(const std::vector<json>& rows, const char* memory, int cls) {
    std::vector<json> out;
    for (const auto& r : rows)
        if (r["memory"] == memory && r["m_eClass"] == cls) out.push_back(r);
    // Callers take row i of the result to have m_nIndex i, so a gap or a repeated index in the
    // mirror shows up as a mismatch at the first wrong position.
    std::sort(out.begin(), out.end(), [](const json& a, const json& b) { return a["m_nIndex"] < b["m_nIndex"]; });
    return out;
}

// The mirror in an order that does not depend on how its rows were written.
std::vector<json> Sorted(std::vector<json> rows) {
    // The rows are ordered by their JSON text. The library keeps object keys sorted, so equal rows
    // give equal text however they were stored.
    std::sort(rows.begin(), rows.end(), [](const json& a, const json& b) { return a.dump() < b.dump(); });
    return rows;
}

// The rows only one side holds, for a readable failure; empty when both hold the same.
std::string Difference(const std::vector<json>& a, const std::vector<json>& b) {
    // Rows are matched by whole value, so a row that differs in one field is told twice, once for
    // each side. Callers pass the later state first, or the labels in the failure text would be
    // swapped.
    std::string out;
    for (const auto& r : a)
        if (std::find(b.begin(), b.end(), r) == b.end()) out += "\n  only after: " + r.dump();
    for (const auto& r : b)
        if (std::find(a.begin(), a.end(), r) == a.end()) out += "\n  only before: " + r.dump();
    return out;
}

// busyQueries is how many state queries the emulator answers with busy before a send ends;
// failSends makes that end a failure. Both are set before the fixture takes the handset.
emulator::Handset Sample(bool longRecord, int busyQueries = 2, bool failSends = false) {
    emulator::Handset h = testing_support::SampleHandset(longRecord);
    emulator::Messages(h).busyQueries = busyQueries;
    emulator::Messages(h).failSends = failSends;
    return h;
}

// Runs each test for the standard handset (false) and the long-record one (true). Every agent call
// is a process of its own, so only the data directory and the emulated handset carry state from
// one call to the next within a test.
class MessagesAgentTest : public testing::TestWithParam<bool> {
protected:
    // Lets a derived fixture bring a handset with other send behaviour, while the default
    // constructor below uses the plain sample.
    explicit MessagesAgentTest(emulator::Handset h) : phone(std::move(h)) {}
    MessagesAgentTest() : MessagesAgentTest(Sample(GetParam())) {}

    // The arguments are taken by value because the family name is put in front of them.
    static AgentRun Messages(std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.begin(), "messages");
        return RunAgent(args, input);
    }
    static std::vector<json> List(const char* table = "mirror") { return testing_support::ListRows("messages", table); }
    // The mirror after a fresh LOAD of both memories, and that LOAD's exit.
    std::vector<json> Reloaded() {
        // This replaces the mirror, so a caller must keep the rows it wants to compare before
        // calling. The exit code is checked with EXPECT because ASSERT cannot be used in a
        // function that returns a value.
        const AgentRun run = Messages({"load", "--mem", "all"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return Sorted(List());
    }
    // Returned by value: the state at the time of the call, which does not follow what later agent
    // runs change.
    emulator::MessagesState Handset() { return phone.server().Snapshot<emulator::MessagesState>(); }

    // Declared before phone, so it is constructed first and destroyed last. The short wait between
    // state queries keeps the sending tests quick.
    testing_support::ScopedEnv poll{"ZEDUDUZA_SEND_POLL_MS", "5"};
    HandsetFixture phone;
};

// Compares one mirror row with the handset's message. The handset's compact time is spelled out
// first: 20261222T090000 becomes 2026-12-22T09:00:00, with the T at position 8 skipped.
void ExpectSame(const json& row, const emulator::Sms& m, bool outgoing) {
    EXPECT_EQ(row["m_strText"], m.text);
    const std::string t = m.time;
    EXPECT_EQ(row["m_dtTime"], t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2) + "T" + t.substr(9, 2) + ":" +
                                   t.substr(11, 2) + ":" + t.substr(13, 2));
    // A received message has a sender to compare and no recipients, so the check ends here for it.
    if (!outgoing) {
        EXPECT_EQ(row["m_strCallback"], m.callback);
        return;
    }
    // Empty numbers are dropped on both sides, so unused recipient places make no difference; the
    // order of the others still counts.
    std::vector<std::string> to;
    for (const std::string& n : m.to)
        if (!n.empty()) to.push_back(n);
    std::vector<std::string> got;
    for (const auto& n : row["m_strRecipient"])
        if (!n.get<std::string>().empty()) got.push_back(n.get<std::string>());
    EXPECT_EQ(got, to);
}

}  // namespace

TEST_P(MessagesAgentTest, LoadReadsEachBoxOfBothMemories) {
    const AgentRun run = Messages({"load", "--mem", "all"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto rows = List();
    const emulator::MessagesState h = Handset();
    const std::pair<const char*, const emulator::SmsMemory*> memories[] = {{"ME", &h.me}, {"SM", &h.sm}};
    for (const auto& [name, memory] : memories) {
        // The order must follow m_eClass, since cls is the index here: 0 inbox, 1 drafts, 2 sent.
        const std::vector<emulator::Sms>* boxes[] = {&memory->inbox, &memory->drafts, &memory->sent};
        for (int cls = 0; cls < 3; ++cls) {
            const auto box = Box(rows, name, cls);
            // Must stop the test on a mismatch, because the loop below uses the mirror's size to
            // index the handset's box.
            ASSERT_EQ(box.size(), boxes[cls]->size()) << name << " box " << cls;
            for (std::size_t i = 0; i < box.size(); ++i) {
                EXPECT_EQ(box[i]["m_nIndex"], i);
                ExpectSame(box[i], (*boxes[cls])[i], cls != 0);
            }
        }
    }
    // The loops look only at known boxes; the total also catches a row that belongs to none of
    // them.
    EXPECT_EQ(rows.size(), h.me.Count() + h.sm.Count());

    // One box of one memory, in the switch form: only its rows are replaced.
    const auto before = Sorted(rows);
    // Marks where the next run's commands begin, so that the reads of the full LOAD above are not
    // counted.
    const int seen = phone.server().CommandCount();
    const AgentRun one = Messages({"/OP:LOAD", "/MEM:SM", "/TSMS:OUTBOX"});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    EXPECT_NE(one.out.find("loaded 6 messages from the SIM"), std::string::npos) << one.out;
    EXPECT_EQ(Difference(Sorted(List()), before), "");
    const auto commands = phone.server().Commands();
    // The box holds 6 messages, at positions 0 to 5, so position 6 would be the first one past its
    // end.
    EXPECT_EQ(std::count(commands.begin() + seen, commands.end(), "AT#PSSMR=6"), 0);  // no read past what the box holds
}

TEST_P(MessagesAgentTest, ARefusedReadLeavesTheMirrorAsItWas) {
    ASSERT_EQ(Messages({"load", "--mem", "me"}).exitCode, 0);
    const auto before = Sorted(List());
    emulator::Faults faults;
    // The third read of this kind is refused: positions 0 and 1 are answered and position 2 fails,
    // which is the number the error names. The LOAD has then read part of the memory, and none of
    // that may reach the mirror.
    faults.failAt = {"AT#PSFMR=", 3};
    faults.failCme = 515;  // a coded refusal: a plain ERROR is how some handsets answer an empty position
    phone.server().SetFaults(faults);
    const AgentRun run = Messages({"load", "--mem", "me"});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.err.find("the handset refused the read of message 2 of the drafts box"), std::string::npos) << run.err;
    EXPECT_EQ(Difference(Sorted(List()), before), "");
}

TEST_P(MessagesAgentTest, WrittenDraftsLeaveTheMirrorALoadGives) {
    ASSERT_EQ(Messages({"load", "--mem", "all"}).exitCode, 0);
    // The \r\n inside the raw strings is a JSON escape within the text; the separate "\n" literals
    // end the two import lines.
    const AgentRun imported = Messages({"import", "-"},
                                       R"({"m_eClass":1,"m_strRecipient":["0301111"],"m_strText":"Erster Entwurf, mit Komma"})" "\n"
                                       R"({"m_eClass":1,"m_strRecipient":["+4917000","0302222"],"m_strText":"zwei\r\nZeilen ☀"})" "\n");
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    const AgentRun run = Messages({"/OP:WRITE", "/MEM:ME"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("wrote 2 messages to the drafts of the handset memory"), std::string::npos) << run.out;
    const auto written = Sorted(List());
    const emulator::MessagesState h = Handset();
    // The sample's 8 drafts and the 2 written ones.
    ASSERT_EQ(h.me.drafts.size(), 10u);
    EXPECT_EQ(h.me.drafts[0].text, "zwei\nZeilen ☀");  // the newest first; its CR LF went as LF
    EXPECT_EQ(h.me.drafts[1].text, "Erster Entwurf, mit Komma");
    EXPECT_EQ(Difference(Reloaded(), written), "");

    // The SIM keeps no drafts: the command line says so before the port is opened.
    const AgentRun sim = Messages({"write", "--mem", "sm"});
    // Exit code 2 stands for a command line that is turned down, 3 for an operation that fails at
    // the handset.
    EXPECT_EQ(sim.exitCode, 2);
    EXPECT_NE(sim.err.find("WRITE works on ME, not SM"), std::string::npos) << sim.err;
}

TEST_P(MessagesAgentTest, ASentMessageLeavesTheMirrorALoadGives) {
    ASSERT_EQ(Messages({"load", "--mem", "all"}).exitCode, 0);
    for (const char* memory : {"me", "sm"}) {
        const AgentRun run = Messages({"send", "--mem", memory, "--to", "0301234", "--to", "+4917055", "--text", "Bis gleich, \"ok\"?"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const auto sent = Sorted(List());
        const emulator::MessagesState h = Handset();
        // The name is made a string because comparing two char pointers would compare addresses.
        const emulator::SmsMemory& m = std::string(memory) == "me" ? h.me : h.sm;
        ASSERT_FALSE(m.sent.empty());
        EXPECT_EQ(m.sent[0].to[1], "+4917055");
        EXPECT_EQ(Difference(Reloaded(), sent), "") << memory;
    }
    const auto commands = phone.server().Commands();
    // Two busy answers and one final answer make 3 queries a send, so 6 for the two memories.
    EXPECT_GE(std::count(commands.begin(), commands.end(), "AT#PMODE?"), 6);  // busy twice, then sent, each time
}

// One busy answer and then a failure, so the agent learns of it while polling and not from the
// answer to the send itself.
class MessagesAgentFailing : public MessagesAgentTest {
protected:
    MessagesAgentFailing() : MessagesAgentTest(Sample(GetParam(), 1, true)) {}
};

TEST_P(MessagesAgentFailing, AFailedSendIsNoSentMessage) {
    ASSERT_EQ(Messages({"load", "--mem", "me"}).exitCode, 0);
    const auto before = Sorted(List());
    const AgentRun run = Messages({"/OP:SEND", "/MEM:ME", "--to", "0301234", "--text", "geht nicht"});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.err.find("not sent: failed"), std::string::npos) << run.err;
    EXPECT_EQ(Difference(Sorted(List()), before), "");
    EXPECT_EQ(Handset().me.sent.size(), 10u);
}

// A million busy answers at 5 ms each would last well over an hour, so the sending cannot end by
// itself before the test interrupts it.
class MessagesAgentSlow : public MessagesAgentTest {
protected:
    MessagesAgentSlow() : MessagesAgentTest(Sample(GetParam(), 1000000)) {}
};

TEST_P(MessagesAgentSlow, CtrlCWhileSendingStopsIt) {
    ASSERT_EQ(Messages({"load", "--mem", "me"}).exitCode, 0);
    const auto before = Sorted(List());
    const int seen = phone.server().CommandCount();
    const testing_support::TempDir files;
    const std::string err = files.path() + "/err";
    // Started directly rather than through RunAgent, since the test has to signal the process
    // while it runs. Its error output goes to a file that is read after it has ended.
    testing_support::ChildProcess child(ZDZ_AGENT_BIN, {"messages", "send", "--to", "0301234", "--text", "lange"}, {}, "", err);
    // Wait for the send and two state queries after it, then press Ctrl-C.
    int sendAt = -1;
    // Waits for one more command at a time and searches those after seen. sendAt is a count, not
    // an index: if the send is the 14th command, at index 13, it becomes 14, and waiting for 16
    // gives the two that follow. On a timeout it stays -1 and the check below ends the test.
    for (int n = seen + 1; sendAt < 0 && phone.server().WaitForCommands(n, std::chrono::seconds(20)); ++n) {
        const auto commands = phone.server().Commands();
        for (std::size_t i = static_cast<std::size_t>(seen); i < commands.size(); ++i)
            if (commands[i].starts_with("AT#PSTRM=")) sendAt = static_cast<int>(i) + 1;
    }
    ASSERT_GT(sendAt, 0);
    ASSERT_TRUE(phone.server().WaitForCommands(sendAt + 2, std::chrono::seconds(20)));
    child.Signal(SIGINT);
    // 130 is the shell's convention for an end by Ctrl-C: 128 plus SIGINT's number, 2.
    EXPECT_EQ(child.Wait(std::chrono::seconds(30)), 130);
    // The sending is stopped on the handset first; then the one line that says so.
    const std::string said = testing_support::ReadFile(err);
    const auto stopped = said.find("zeduduza-agent: stopped: the handset stopped the sending");
    ASSERT_NE(stopped, std::string::npos) << said;
    // Also fails if "stopping" is missing, since find then returns npos, the largest value.
    EXPECT_LT(said.find("stopping"), stopped) << said;
    // The first and the last match are the same one, so the line is printed once.
    EXPECT_EQ(said.find("stopped:"), said.rfind("stopped:")) << said;
    const auto commands = phone.server().Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "AT#PSTOP=1"), 1);
    EXPECT_EQ(Handset().sending, emulator::Sending::Stopped);
    EXPECT_EQ(Handset().me.sent.size(), 10u);
    EXPECT_EQ(Difference(Sorted(List()), before), "");
}

TEST_P(MessagesAgentTest, DeletesKeepTheMirrorsNumberingInStepWithTheHandset) {
    ASSERT_EQ(Messages({"load", "--mem", "all"}).exitCode, 0);
    const AgentRun one = Messages({"delete", "--mem", "me", "--box", "drafts", "--index", "2"});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    auto rows = List();
    const auto drafts = Box(rows, "ME", 1);
    ASSERT_EQ(drafts.size(), 7u);
    // Of 8 drafts, number 2 is gone: the former 3 to 7 must now be 2 to 6, or a later delete by
    // index would hit the wrong message.
    for (std::size_t i = 0; i < drafts.size(); ++i) EXPECT_EQ(drafts[i]["m_nIndex"], i);
    EXPECT_EQ(Handset().me.drafts.size(), 7u);
    EXPECT_EQ(Difference(Reloaded(), Sorted(rows)), "");

    const AgentRun all = Messages({"/OP:DELETEALL", "/MEM:SM", "/TSMS:OUTBOX"});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    EXPECT_TRUE(Handset().sm.sent.empty());
    rows = List();
    EXPECT_TRUE(Box(rows, "SM", 2).empty());
    EXPECT_EQ(Box(rows, "SM", 0).size(), 15u);
    EXPECT_EQ(Difference(Reloaded(), Sorted(rows)), "");

    const AgentRun inbox = Messages({"delete", "--mem", "me", "--box", "inbox", "--index", "0"});
    EXPECT_EQ(inbox.exitCode, 2);  // told by the command line, before the port is opened
    EXPECT_NE(inbox.err.find("cannot delete received messages"), std::string::npos) << inbox.err;
    // The sent box has no position 99, which shows only at the handset, hence 3 and not 2. The
    // mirror must come through both refusals unchanged.
    const AgentRun missing = Messages({"delete", "--mem", "me", "--box", "outbox", "--index", "99"});
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_EQ(Difference(Reloaded(), Sorted(rows)), "");
}

TEST_P(MessagesAgentTest, WhatListPrintsImportTakesBackUnchanged) {
    ASSERT_EQ(Messages({"load", "--mem", "all"}).exitCode, 0);
    const AgentRun listed = RunAgent({"messages", "list"});
    ASSERT_EQ(listed.exitCode, 0);
    const AgentRun imported = Messages({"import", "-"}, listed.out);
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    // Memory and index say where a row is kept, not what the message is, and they differ between
    // the mirror and the PC table. Erasing a key that a row lacks does nothing.
    const auto strip = [](std::vector<json> rows) {
        for (auto& r : rows) {
            r.erase("memory");
            r.erase("m_nIndex");
        }
        return Sorted(rows);
    };
    EXPECT_EQ(strip(List("pc")), strip(ParseJsonLines(listed.out)));
    const AgentRun gone = Messages({"delete", "--mem", "pc", "--all"});
    EXPECT_EQ(gone.exitCode, 0) << gone.err;
    EXPECT_TRUE(List("pc").empty());
}

INSTANTIATE_TEST_SUITE_P(Models, MessagesAgentTest, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "LongRecord" : "Standard"; });
// A derived fixture does not inherit the instantiation of its base; without one of its own, its
// tests would not run.
INSTANTIATE_TEST_SUITE_P(Models, MessagesAgentFailing, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "LongRecord" : "Standard"; });
INSTANTIATE_TEST_SUITE_P(Models, MessagesAgentSlow, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "LongRecord" : "Standard"; });
