// The messages' workflows over a scripted handset: what each asks, what the mirror and the PC
// table hold after it, and the error each failure gives.

#include "messages/MessagesWorkflows.h"
#include "rowset/Transaction.h"
#include "support/ScriptedApp.h"

#include <string>
#include <vector>

using testing_support::ScriptedAppTest;
using zdz::Fault;

namespace {

const std::string kOk = "\r\nOK\r\n";
const std::string kError = "\r\nERROR\r\n";

// The answer to the count question. The handset gives the three counts in the order received,
// drafts, sent.
std::string Counts(int received, int drafts, int sent) {
    return "\r\n#PSSEL: 0," + std::to_string(received) + "," + std::to_string(drafts) + "," + std::to_string(sent) +
           "\r\n\r\nOK\r\n";
}
std::string Received(int index, const std::string& text) {
    return "\r\n#PSRMR: " + std::to_string(index) + ",1,0,20261222T101500,\"" + text + "\",0301\r\n\r\nOK\r\n";
}
// A stored draft as the handset reports it: index, time, the destination fields with only the
// first filled, the callback number, then the text in quotes. The 111 and 222 match what Message
// puts into a draft.
std::string Draft(int index, const std::string& text) {
    return "\r\n#PSFMR: " + std::to_string(index) + ",20261222T101500,111,,,,,,,,,,222,\"" + text + "\"\r\n\r\nOK\r\n";
}

// A draft as the PC table or a send holds it. The index is the PC's own number and need not equal
// the place the handset gives the draft.
CSmsItem Message(int index, const wchar_t* text) {
    CSmsItem item;
    item.SetClass(MSGCLASS_DRAFTS);
    item.SetIndex(index);
    item.m_strRecipient[0] = L"111";
    item.m_strCallback = L"222";
    item.m_strText = text;
    return item;
}

// Each test queues the handset's replies in the order the workflow will ask, runs one workflow,
// then compares the commands sent, the mirror and the PC table.
class MessagesWorkflowsTest : public ScriptedAppTest {
protected:
    void SetUp() override {
        ScriptedAppTest::SetUp();
        // Both tables must be open before a workflow runs. A fatal failure in SetUp keeps the test
        // body from running.
        ASSERT_EQ(app.m_PhoneSms.OpenPhone(L"TX-100", L"SN-1"), S_OK);
        ASSERT_EQ(app.m_PCSms.OpenPC(), S_OK);
    }
    void Queue(const std::vector<std::string>& replies) {
        for (const std::string& reply : replies) link->QueueReply(reply);
    }
    // Reads a whole table through the workflows. It returns a value, so it cannot use a fatal
    // check; a failed read is reported and gives an empty list.
    std::vector<CSmsItem> RowsOf(MsgMdb::CSms& table) {
        zdz::Error error;
        const auto rows = workflows.Rows(table, error);
        EXPECT_TRUE(rows && !error) << error.cause;
        return rows ? *rows : std::vector<CSmsItem>{};
    }
    // The mirror's texts of a box, by index.
    std::vector<std::wstring> Box(MsgClass cls) {
        std::vector<std::wstring> texts;
        for (const CSmsItem& m : RowsOf(app.m_PhoneSms)) {
            if (m.Class() != cls) continue;
            // Grows the list up to the message's index, so a gap stays visible as an empty text:
            // indexes 0 and 2 give "b", "" and "c".
            if (texts.size() <= static_cast<std::size_t>(m.Index())) texts.resize(static_cast<std::size_t>(m.Index()) + 1);
            texts[static_cast<std::size_t>(m.Index())] = m.m_strText.str();
        }
        return texts;
    }
    std::vector<int> PcIndexes() {
        std::vector<int> out;
        for (const CSmsItem& m : RowsOf(app.m_PCSms)) out.push_back(m.Index());
        return out;
    }

    testing_support::RecordingObserver notes;
    // Has to stand after notes: members are built in the order they are declared, and this one is
    // handed notes.
    zdz::MessagesWorkflows workflows{app.Messages(), notes};
};

TEST_F(MessagesWorkflowsTest, LoadReadsEachBoxToItsCountAndAFailureLeavesTheMirror) {
    // The two drafts lie at 0 and 2. The plain OK in between is the handset's answer for an empty
    // position, so the load goes on to index 2 and stops there, because two drafts are found.
    Queue({kOk, Counts(1, 2, 0), Received(0, "a"), Draft(0, "b"), kOk, Draft(2, "c")});
    const zdz::SmsLoad load = workflows.Load(TARGET_ME);
    ASSERT_FALSE(load.error) << load.error.cause;
    ASSERT_EQ(load.loaded.size(), 1u);
    EXPECT_EQ(load.loaded[0].messages.size(), 3u);
    // Reading ends with the count: no second received message is asked for, no draft 3, and
    // nothing of the sent box, whose count is 0.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"AT#PSMEM=0\r", "AT#PSSEL?\r", "AT#PSRMR=0\r", "AT#PSFMR=0\r", "AT#PSFMR=1\r",
                                                "AT#PSFMR=2\r"}));
    EXPECT_EQ(Box(MSGCLASS_DRAFTS), (std::vector<std::wstring>{L"b", L"", L"c"}));

    // An entry of -1 means that the failure belongs to no single message. The SIM row queues 52
    // replies: the selection, the counts and 50 empty positions.
    struct Case { ETargetType target; std::vector<std::string> replies; int entry; std::string cause; };
    const Case cases[] = {
        {TARGET_ME, {kError}, -1, "the handset refused the selection of the handset memory (AT#PSMEM=0); nothing was done on it"},
        {TARGET_ME, {kOk, kError}, -1, "the handset refused the message counts of the handset memory (AT#PSSEL?)"},
        {TARGET_ME, {kOk, Counts(0, 1, 0), "\r\n+CMS ERROR: 321\r\n"}, 0,
         "the handset refused the read of message 0 of the drafts box of the handset memory; the mirror of the handset memory is left as it was"},
        // The SIM's sent box says it holds one, but every one of its 50 positions is empty.
        {TARGET_SM, [] { std::vector<std::string> r{kOk, Counts(0, 0, 1)}; r.resize(52, kOk); return r; }(), -1,
         "the sent box of the SIM says it holds 1 messages, but gave 0; the mirror of the SIM is left as it was"},
    };
    for (const Case& c : cases) {
        link->ClearCommands();
        Queue(c.replies);
        const zdz::SmsLoad failed = workflows.Load(c.target);
        EXPECT_EQ(failed.error.fault, Fault::Handset) << c.cause;
        EXPECT_EQ(failed.error.family, zdz::Family::Messages);
        EXPECT_EQ(failed.error.entry, c.entry) << c.cause;
        EXPECT_EQ(failed.error.cause, c.cause);
        EXPECT_TRUE(failed.loaded.empty());
        EXPECT_EQ(Sent().size(), c.replies.size()) << c.cause;  // nothing asked after the failure
        // The three messages of the first load must outlast each failure, so the mirror may be
        // replaced only after a load has succeeded.
        EXPECT_EQ(RowsOf(app.m_PhoneSms).size(), 3u) << c.cause;
    }
}

TEST_F(MessagesWorkflowsTest, WriteFilesEachDraftReadBackAndStopsAtAFullMemory) {
    for (const auto& [index, text] : {std::pair{1, L"hi"}, std::pair{2, L"yo"}, std::pair{3, L"not this one"}})
        app.WriteSmsToDB(Message(index, text), app.m_PCSms);
    // The second count answers 0, so draft 1 goes out and is read back from place 0. The last
    // count answers 200 before draft 2, which stops the run.
    Queue({kOk, Counts(0, 0, 0),                      // the load before
           kOk, Counts(0, 0, 0), kOk, Draft(0, "hi"),  // counts, the draft, its read-back
           kOk, Counts(0, 1, 0),                      // the mirror's filing checks the memory
           kOk, Counts(0, 200, 0)});                  // full
    std::vector<std::pair<int, std::wstring>> stored;
    zdz::SmsWriteOptions options;
    // Chooses by the PC index. Draft 3 is passed over and does not count as left.
    options.takes = [](int index) { return index != 3; };
    options.stored = [&stored](const CSmsItem& given, const CSmsItem& kept) {
        stored.emplace_back(given.Index(), kept.m_strText.str());
    };
    const zdz::SmsWrite w = workflows.Write(options);
    // A full memory still lets the run finish: draft 1 is written, draft 2 is left, and the error
    // tells why.
    EXPECT_TRUE(w.finished);
    EXPECT_EQ(w.written, 1);
    EXPECT_EQ(w.refused, 0);
    EXPECT_EQ(w.left, 1);
    EXPECT_FALSE(w.unrecorded);
    EXPECT_EQ(w.error.fault, Fault::Full);
    EXPECT_EQ(w.error.operation, OP_WRITE);
    EXPECT_EQ(w.error.cause, "the handset memory is full (200 messages); 1 message not written");
    EXPECT_EQ(stored, (std::vector<std::pair<int, std::wstring>>{{1, L"hi"}}));
    // Commands 0 to 3 are two pairs of selection and counts, so the draft itself is the fifth.
    EXPECT_EQ(Sent()[4], "AT#PSTRM=111,,,,,,,,,,222,1,\"hi\",2,0,0,0,0,0,4098\r");
    // The mirror files the draft under index 0, the place given in the read-back, not under its PC
    // index 1.
    EXPECT_EQ(Box(MSGCLASS_DRAFTS), (std::vector<std::wstring>{L"hi"}));
    EXPECT_TRUE(notes.warnings.empty());

    // A refused draft is told and the next one goes; a draft that cannot travel is never sent.
    app.WriteSmsToDB(Message(4, L"bad\",0,1"), app.m_PCSms);
    link->ClearCommands();
    // Six replies are enough for both drafts: three for the load and three for draft 2, whose
    // storing is refused. Draft 4 uses none, because its quote and comma would end the text field
    // early.
    Queue({kOk, Counts(0, 1, 0), Draft(0, "hi"), kOk, Counts(0, 1, 0), kError});
    options.takes = [](int index) { return index == 2 || index == 4; };
    const zdz::SmsWrite refused = workflows.Write(options);
    EXPECT_TRUE(refused.finished);
    // Refused drafts are counted and told as warnings; they are no error of the run.
    EXPECT_FALSE(refused.error) << refused.error.cause;
    EXPECT_EQ(refused.written, 0);
    EXPECT_EQ(refused.refused, 2);
    ASSERT_EQ(notes.warnings.size(), 2u);
    EXPECT_EQ(notes.warnings[0], "the handset refused message 2");
    EXPECT_EQ(notes.warnings[1].rfind("message 4 not written: its text would shift", 0), 0u) << notes.warnings[1];
    EXPECT_EQ(Sent().size(), 6u);
}

TEST_F(MessagesWorkflowsTest, DeletesKeepTheMirrorsNumberingInStep) {
    Queue({kOk, Counts(0, 3, 0), Draft(0, "a"), Draft(1, "b"), Draft(2, "c")});
    ASSERT_FALSE(workflows.Load(TARGET_ME).error);

    Queue({kOk, kOk});
    const zdz::SmsDelete one = workflows.Delete(TARGET_ME, MSGCLASS_DRAFTS, 0);
    EXPECT_TRUE(one.deleted && !one.stale && !one.error) << one.error.cause;
    EXPECT_EQ(Sent().back(), "AT#PSFMW=0\r");
    // With "a" gone from index 0, "b" and "c" move from 1 and 2 to 0 and 1. Without that step the
    // next delete by the mirror's index would hit the wrong message on the handset.
    EXPECT_EQ(Box(MSGCLASS_DRAFTS), (std::vector<std::wstring>{L"b", L"c"}));  // moved up, as the handset's

    struct Case { int index; std::vector<std::string> replies; Fault fault; bool selected; std::string cause; };
    // A message the mirror does not hold fails before anything is sent. In each row the mirror
    // must stay unchanged, as the handset deleted nothing.
    const Case cases[] = {
        {5, {}, Fault::Missing, true, "the mirror holds no message 5 in the drafts box of the handset memory"},
        {1, {kOk, kError}, Fault::Handset, true, "the handset refused to delete message 1 of the drafts box of the handset memory"},
        {1, {kError}, Fault::Handset, false, "the handset refused the selection of the handset memory; nothing deleted"},
    };
    for (const Case& c : cases) {
        link->ClearCommands();
        Queue(c.replies);
        const zdz::SmsDelete d = workflows.Delete(TARGET_ME, MSGCLASS_DRAFTS, c.index);
        EXPECT_FALSE(d.deleted) << c.cause;
        EXPECT_EQ(d.error.fault, c.fault) << c.cause;
        EXPECT_EQ(d.selected, c.selected) << c.cause;
        EXPECT_EQ(d.error.cause, c.cause);
        EXPECT_EQ(Sent().size(), c.replies.size()) << c.cause;
        EXPECT_EQ(Box(MSGCLASS_DRAFTS), (std::vector<std::wstring>{L"b", L"c"})) << c.cause;
    }

    // DELETEALL loads the box afresh, then deletes from the highest index down; one refused.
    link->ClearCommands();
    // Four replies load the two drafts; then each delete takes two, a selection and the delete
    // itself. Going from 1 down to 0 keeps the lower index valid, since a delete only renumbers
    // what lies above it.
    Queue({kOk, Counts(0, 2, 0), Draft(0, "b"), Draft(1, "c"), kOk, kOk, kOk, kError});
    const zdz::SmsDeleteAll all = workflows.DeleteAll(TARGET_ME, MSGCLASS_DRAFTS);
    // One refusal does not stop the run: it finishes with one deleted, one refused and an error
    // that gives the count.
    EXPECT_TRUE(all.finished);
    EXPECT_EQ(all.deleted, 1);
    EXPECT_EQ(all.refused, 1);
    EXPECT_EQ(all.error.fault, Fault::Handset);
    EXPECT_EQ(all.error.cause, "the handset refused to delete 1; LOAD the handset memory to see what it holds");
    EXPECT_EQ(Sent(), (std::vector<std::string>{"AT#PSMEM=0\r", "AT#PSSEL?\r", "AT#PSFMR=0\r", "AT#PSFMR=1\r", "AT#PSMEM=0\r",
                                                "AT#PSFMW=1\r", "AT#PSMEM=0\r", "AT#PSFMW=0\r"}));
    // Only the draft that the handset really deleted leaves the mirror; the refused one stays.
    EXPECT_EQ(Box(MSGCLASS_DRAFTS), (std::vector<std::wstring>{L"b"}));

    // Received messages stay on the handset: nothing is asked.
    link->ClearCommands();
    EXPECT_EQ(workflows.DeleteAll(TARGET_ME, MSGCLASS_INBOX).error.fault, Fault::Handset);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(MessagesWorkflowsTest, SendFollowsTheSendingStateAndStopsWhenAsked) {
    std::vector<std::string> told;
    zdz::SmsSendOptions options;
    options.pollInterval = std::chrono::milliseconds(1);
    options.sending = [&told] { told.push_back("sending"); };
    // Asks to stop from the first moment on, so the stop comes before the first question for the
    // state.
    options.stopRequested = [] { return true; };
    options.stopping = [&told] { told.push_back("stopping"); };
    options.reported = [&told](int turn, ESendingStatus state) {
        told.push_back(std::to_string(turn) + " " + zdz::SendingStateName(state));
    };
    options.settled = [&told] { told.push_back("settled"); };
    // The last reply reports state 4, which is read as stopped.
    Queue({kOk, Counts(0, 0, 0), kOk, kOk, kOk, "\r\n#PMODE: 4\r\n\r\nOK\r\n"});
    const zdz::SmsSend stopped = workflows.Send(TARGET_ME, Message(0, L"hi"), options);
    EXPECT_FALSE(stopped.sent);
    EXPECT_EQ(stopped.state, SENDING_STOPPED);
    EXPECT_EQ(stopped.error.fault, Fault::Handset);
    EXPECT_EQ(stopped.error.cause, "the message was not sent: stopped");
    // The order matters to a caller: the stop is announced first, the state is still asked once
    // and reported as turn 0, and settled comes last.
    EXPECT_EQ(told, (std::vector<std::string>{"sending", "stopping", "0 stopped", "settled"}));
    const std::vector<std::string> sent = Sent();
    ASSERT_EQ(sent.size(), 6u);
    // Compared from the fourth command on: the message, the stop, then the question for the state.
    EXPECT_EQ(std::vector<std::string>(sent.begin() + 3, sent.end()),
              (std::vector<std::string>{"AT#PSTRM=111,,,,,,,,,,222,1,\"hi\",0,1,0,0,0,0,4098\r", "AT#PSTOP=1\r", "AT#PMODE?\r"}));

    // Still sending when the time is up.
    link->ClearCommands();
    // The callbacks still append to the same list, so the first run's entries have to go.
    told.clear();
    options.stopRequested = [] { return false; };
    // Even with no time at all the state is asked once, so the error can name what the handset
    // last reported.
    options.timeLimit = std::chrono::milliseconds(0);
    Queue({kOk, Counts(0, 0, 0), kOk, kOk, "\r\n#PMODE: 1\r\n\r\nOK\r\n"});
    const zdz::SmsSend late = workflows.Send(TARGET_ME, Message(0, L"hi"), options);
    EXPECT_TRUE(late.timedOut);
    EXPECT_EQ(late.error.cause, "the handset still reports \"sending\" after 0 s");
    EXPECT_EQ(told, (std::vector<std::string>{"sending", "0 sending", "settled"}));

    // A PC message that is not there: nothing is asked.
    link->ClearCommands();
    EXPECT_EQ(workflows.Send(TARGET_ME, 9, options).error.fault, Fault::Missing);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(MessagesWorkflowsTest, ThePcTablesDeletesGoInOneTransaction) {
    // The gaps made below show that the PC table keeps its numbers: deleting 2 leaves 1 and 3,
    // unlike the handset's boxes, which move up.
    for (const int index : {1, 2, 3}) app.WriteSmsToDB(Message(index, L"t"), app.m_PCSms);
    const zdz::SmsPcDelete one = workflows.DeleteFromPc(2);
    EXPECT_FALSE(one.error) << one.error.cause;
    EXPECT_EQ(one.deleted, 1);
    EXPECT_EQ(PcIndexes(), (std::vector<int>{1, 3}));

    const zdz::SmsPcDelete missing = workflows.DeleteFromPc(7);
    EXPECT_EQ(missing.error.fault, Fault::Missing);
    EXPECT_EQ(missing.error.cause, "the PC table holds no message 7");
    EXPECT_EQ(missing.error.entry, 7);
    {
        // While another transaction holds the table, neither delete changes it.
        rowset::Transaction other(app.m_PCSms.GetRowset());
        // If this transaction were not active, the two failures below would prove nothing.
        ASSERT_TRUE(other.IsActive());
        EXPECT_EQ(workflows.DeleteFromPc(1).error.fault, Fault::Table);
        // No index means the whole table.
        EXPECT_EQ(workflows.DeleteFromPc(std::nullopt).error.fault, Fault::Table);
    }
    // Read after the block, when the other transaction has ended: both rows are still there.
    EXPECT_EQ(PcIndexes(), (std::vector<int>{1, 3}));

    const zdz::SmsPcDelete all = workflows.DeleteFromPc(std::nullopt);
    EXPECT_FALSE(all.error) << all.error.cause;
    EXPECT_EQ(all.deleted, 2);
    EXPECT_TRUE(PcIndexes().empty());
    // Work on the PC table must not send a single command to the handset.
    EXPECT_TRUE(Sent().empty());
}

}  // namespace
