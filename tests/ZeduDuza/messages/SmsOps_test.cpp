// The message operations over a scripted link: what each sends, and what it makes of the reply.

#include "support/ScriptedApp.h"

using testing_support::ScriptedAppTest;
using zdz::ReadOutcome;

namespace {

class SmsOpsTest : public ScriptedAppTest {};

CSmsItem Message(MsgClass cls, int index, int storage = STORAGE_ME) {
    CSmsItem item;
    item.SetClass(cls);
    item.SetIndex(index);
    item.SetStorage(storage);
    return item;
}

CSmsItem Draft() {
    CSmsItem item;
    item.m_strRecipient[0] = L"111";
    item.m_strCallback = L"222";
    item.m_strText = L"hi";
    return item;
}

}  // namespace

TEST_F(SmsOpsTest, ReadTellsAnEmptyPositionFromARefusal) {
    const std::string received = "\r\n#PSRMR: 3,1,0,20261222T101500,\"Zo\xC3\xAB\",0301\r\n\r\nOK\r\n";
    struct Case { MsgClass cls; std::string reply; std::string again; bool result; ReadOutcome outcome; };
    // In this order: a plain ERROR is an empty position only until the handset has answered one
    // otherwise.
    const Case cases[] = {
        {MSGCLASS_OUTBOX, "\r\nERROR\r\n", "", false, ReadOutcome::EmptyByError},
        {MSGCLASS_OUTBOX, "\r\n+CMS ERROR: 321\r\n", "", false, ReadOutcome::Refused},
        {MSGCLASS_INBOX, received, "", true, ReadOutcome::Entry},
        // What is no answer for position 3 is asked for once more; the second answer stands.
        {MSGCLASS_INBOX, "\r\n#PSRMR: 2,1,0,20261222T101500,\"old\",0301\r\n\r\nOK\r\n", received, true, ReadOutcome::Entry},
        {MSGCLASS_OUTBOX, "\r\n#PSSMR: 3,2026\r\n\r\nOK\r\n", "\r\n#PSSMR: 3,2026\r\n\r\nOK\r\n", false, ReadOutcome::Unreadable},
        {MSGCLASS_DRAFTS, "#ZZ: junk\r\n\r\nOK\r\n", "#ZZ: junk\r\n\r\nOK\r\n", false, ReadOutcome::Unreadable},
        // A reply that holds anything says nothing of the empty answer.
        {MSGCLASS_INBOX, "\r\n#PSRMR: 3,1,0,,\"\",\r\n\r\nOK\r\n", "", false, ReadOutcome::Skipped},
        {MSGCLASS_OUTBOX, "\r\nERROR\r\n", "", false, ReadOutcome::EmptyByError},
        {MSGCLASS_DRAFTS, "\r\nOK\r\n", "", false, ReadOutcome::Empty},
        {MSGCLASS_OUTBOX, "\r\nERROR\r\n", "", false, ReadOutcome::Refused},  // this handset answers empty with OK
        {MSGCLASS_DRAFTS, "\r\n#PSFMR: 3,,,,,,,,,,,,,\"\"\r\n\r\nOK\r\n", "", false, ReadOutcome::Empty},
    };
    for (const auto& c : cases) {
        link->ClearCommands();
        link->QueueReply(c.reply);
        if (!c.again.empty()) link->QueueReply(c.again);
        CSmsItem item = Message(c.cls, 3);
        item.m_strText = L"stale";
        EXPECT_EQ(app.ReadSms(item), c.result) << c.reply;
        EXPECT_EQ(app.m_eLastRead, c.outcome) << c.reply;
        EXPECT_EQ(item.Index(), 3);
        if (c.outcome == ReadOutcome::Entry) { EXPECT_EQ(item.m_strText, L"Zo\u00EB") << c.reply; }
        else { EXPECT_TRUE(item.m_strText.IsEmpty()) << c.reply; }
        const std::string command = c.cls == MSGCLASS_INBOX ? "AT#PSRMR=3\r" : c.cls == MSGCLASS_DRAFTS ? "AT#PSFMR=3\r" : "AT#PSSMR=3\r";
        std::vector<std::string> sent{command};
        if (!c.again.empty()) sent.insert(sent.end(), {"AT\r", command});
        if (!c.again.empty() && c.outcome == ReadOutcome::Unreadable) sent.push_back("AT\r");
        EXPECT_EQ(Sent(), sent) << c.reply;
    }
}

TEST_F(SmsOpsTest, ABoxWithoutCommandsSendsNothing) {
    CSmsItem item = Message(static_cast<MsgClass>(5), 1);
    EXPECT_FALSE(app.ReadSms(item));
    EXPECT_EQ(app.m_eLastRead, ReadOutcome::Unreadable);
    EXPECT_TRUE(Sent().empty());

    // Deleting selects the memory first, then has nothing to send: received messages stay.
    for (const int cls : {int(MSGCLASS_INBOX), 5}) {
        link->QueueReply("\r\nOK\r\n");
        CSmsItem received = Message(static_cast<MsgClass>(cls), 1);
        EXPECT_FALSE(app.DeleteSms(received));
    }
    EXPECT_EQ(Sent(), (std::vector<std::string>{"AT#PSMEM=0\r", "AT#PSMEM=0\r"}));
}

TEST_F(SmsOpsTest, MemoryCountsKeepTheSlotsTheReplyLacks) {
    link->QueueReply("\r\n#PSSEL: 0,5,12,3\r\n\r\nOK\r\n");
    SSmsInfo info{{-1, -1, -1, -1, -1, -1}};
    EXPECT_TRUE(app.ReadSmsInfo(info));
    EXPECT_EQ(app.m_eLastRead, ReadOutcome::Entry);
    EXPECT_EQ(info.nSlot[0], 12);
    EXPECT_EQ(info.nSlot[2], 5);
    EXPECT_EQ(info.nSlot[4], 3);
    EXPECT_EQ(info.nSlot[1], -1);

    link->QueueReply("\r\nERROR\r\n");
    EXPECT_FALSE(app.ReadSmsInfo(info));
    EXPECT_EQ(app.m_eLastRead, ReadOutcome::Refused);
    EXPECT_EQ(info.nSlot[0], 12);

    // No counts, asked twice: true as before, but the outcome says so; the counts stay.
    link->ClearCommands();
    link->QueueReply("\r\nOK\r\n");
    link->QueueReply("#ZZ: 0,5,1,1\r\n\r\nOK\r\n");
    EXPECT_TRUE(app.ReadSmsInfo(info));
    EXPECT_EQ(app.m_eLastRead, ReadOutcome::Unreadable);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"AT#PSSEL?\r", "AT\r", "AT#PSSEL?\r", "AT\r"}));
    EXPECT_EQ(info.nSlot[0], 12);
}

TEST_F(SmsOpsTest, WriteFilesADraftAndSendKeepsTheClass) {
    link->QueueReply("\r\nOK\r\n");
    CSmsItem item = Draft();
    item.m_dwKey = 0x1AB20005u;  // sent class, other bits that must stay
    EXPECT_TRUE(app.WriteSms(item));
    EXPECT_EQ(item.m_dwKey, 0x1AB10005u);
    EXPECT_EQ(Sent().back(), "AT#PSTRM=111,,,,,,,,,,222,1,\"hi\",2,0,0,0,0,0,4098\r");

    link->QueueReply("\r\nOK\r\n");
    CSmsItem sent = Draft();
    sent.SetClass(MSGCLASS_OUTBOX);
    int a = 7, b = 8;
    EXPECT_TRUE(app.SendSms(sent, a, b));
    EXPECT_EQ(sent.Class(), MSGCLASS_OUTBOX);
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 8);
    EXPECT_EQ(Sent().back(), "AT#PSTRM=111,,,,,,,,,,222,1,\"hi\",0,1,0,0,0,0,4098\r");

    link->QueueReply("\r\n+CMS ERROR: 322\r\n");
    CSmsItem refused = Draft();
    EXPECT_FALSE(app.WriteSms(refused));
    EXPECT_EQ(refused.Class(), MSGCLASS_DRAFTS);
}

TEST_F(SmsOpsTest, LineEndsTravelAsLineFeedsAndShiftingFieldsTravelNot) {
    link->QueueReply("\r\nOK\r\n");
    CSmsItem item = Draft();
    item.m_strText = L"one\r\ntwo\rthree";
    EXPECT_TRUE(app.WriteSms(item));
    EXPECT_EQ(Sent().back(), "AT#PSTRM=111,,,,,,,,,,222,1,\"one\ntwo\nthree\",2,0,0,0,0,0,4098\r");
    EXPECT_EQ(item.m_strText, L"one\ntwo\nthree");  // as the handset keeps it, for the mirror

    const std::size_t before = Sent().size();
    for (const int field : {0, 1, 2}) {
        CSmsItem bad = Draft();
        (field == 0 ? bad.m_strRecipient[2] : field == 1 ? bad.m_strCallback : bad.m_strText) =
            field == 2 ? L"x\",0,1,0,0,0,0,4098" : L"1,2";
        int a = 0, b = 0;
        EXPECT_FALSE(app.WriteSms(bad)) << field;
        EXPECT_FALSE(app.SendSms(bad, a, b)) << field;
    }
    EXPECT_EQ(Sent().size(), before);
}

TEST_F(SmsOpsTest, SendingStateStopAndTheFixedAnswer) {
    link->QueueReply("\r\n#PMODE: 1\r\n\r\nOK\r\n");
    link->QueueReply("\r\nERROR\r\n");
    link->QueueReply("\r\nOK\r\n");  // no state: asked once more
    link->QueueReply("\r\n#PMODE: 2\r\n\r\nOK\r\n");
    link->QueueReply("\r\nOK\r\n");
    EXPECT_EQ(app.ReadSendInfo(), SENDING_BUSY);
    EXPECT_EQ(app.ReadSendInfo(), SENDING_UNKNOWN);
    EXPECT_EQ(app.ReadSendInfo(), SENDING_SENT);
    app.StopSendingSMS();
    EXPECT_EQ(app.m_eLastChange, zdz::ChangeAnswer::Done);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"AT#PMODE?\r", "AT#PMODE?\r", "AT#PMODE?\r", "AT\r", "AT#PMODE?\r", "AT#PSTOP=1\r"}));
    CSmsItem item = Draft();
    EXPECT_EQ(app.IsSendSMSSucess(item, 0, 0), SMSTXT_TEXT);
    EXPECT_TRUE(app.ReadSendingSms(item, 0, 0));
    EXPECT_EQ(Sent().size(), 6u);
}

TEST_F(SmsOpsTest, DeleteSelectsTheMessagesMemoryAndRestoresTheTarget) {
    struct Case { CSmsItem item; std::vector<std::string> replies; std::vector<std::string> sent; bool result;
                  zdz::ChangeAnswer change; };
    const std::string ok = "\r\nOK\r\n";
    const Case cases[] = {
        {Message(MSGCLASS_DRAFTS, 5, STORAGE_SM), {ok, ok}, {"AT#PSMEM=1\r", "AT#PSFMW=5\r"}, true, zdz::ChangeAnswer::Done},
        {Message(MSGCLASS_OUTBOX, 0, STORAGE_ME), {ok, ok}, {"AT#PSMEM=0\r", "AT#PSSMW=0\r"}, true, zdz::ChangeAnswer::Done},
        // Any other storage: the handset's.
        {Message(MSGCLASS_OUTBOX, 2, 3), {ok, ok}, {"AT#PSMEM=0\r", "AT#PSSMW=2\r"}, true, zdz::ChangeAnswer::Done},
        {Message(MSGCLASS_DRAFTS, 9), {ok, "\r\nERROR\r\n"}, {"AT#PSMEM=0\r", "AT#PSFMW=9\r"}, false, zdz::ChangeAnswer::Refused},
        // An answer that is none: the line is brought back in step, and the delete is never sent
        // again (it would remove the message that moved up into the gap).
        {Message(MSGCLASS_DRAFTS, 9), {ok, "#ZZ: junk\r\n\r\nOK\r\n"}, {"AT#PSMEM=0\r", "AT#PSFMW=9\r", "AT\r"}, false,
         zdz::ChangeAnswer::Unknown},
        // A selection that is refused, or not answered, deletes nothing: position 9 of the other
        // memory is another message.
        {Message(MSGCLASS_DRAFTS, 9, STORAGE_SM), {"\r\nERROR\r\n"}, {"AT#PSMEM=1\r"}, false, zdz::ChangeAnswer::Refused},
        {Message(MSGCLASS_DRAFTS, 9, STORAGE_SM), {"#ZZ: junk\r\n\r\nOK\r\n", "#ZZ: junk\r\n\r\nOK\r\n"},
         {"AT#PSMEM=1\r", "AT\r", "AT#PSMEM=1\r", "AT\r"}, false, zdz::ChangeAnswer::Refused},
    };
    for (const auto& c : cases) {
        link->ClearCommands();
        for (const std::string& reply : c.replies) link->QueueReply(reply);
        app.m_eTarget = TARGET_ALL;
        CSmsItem item = c.item;
        EXPECT_EQ(app.DeleteSms(item), c.result) << c.sent.back();
        EXPECT_EQ(Sent(), c.sent);
        EXPECT_EQ(app.m_eLastChange, c.change) << c.sent.back();
        EXPECT_EQ(app.m_eTarget, TARGET_ALL);
    }
}
