#include "support/ScriptedApp.h"

#include <algorithm>

using testing_support::ScriptedAppTest;

namespace {
class PboInfoTest : public ScriptedAppTest {};
}

TEST_F(PboInfoTest, HandsetMemoryReply) {
    using zdz::ReadOutcome;
    struct Case { std::string reply; SPboInfo info; ReadOutcome outcome = ReadOutcome::Entry; };
    const Case cases[] = {
        {"\r\n#PCBIT: 0,0,0,0,0,500,0,12,0,0,50,30,40,3,\"e-mail2\",60,\"URL\",128,\"ETC\",100,\"END\"\r\n\r\nOK\r\n",
         {500, 12, 40, 60, 30, 100, 128}},
        // The last value, which nothing follows, is not taken.
        {"\r\n#PCBIT: 0,0,0,0,0,500,0,12,0,0,50,30,40,3,\"e-mail2\",60,\"URL\",128,\"ETC\",100\r\n\r\nOK\r\n",
         {500, 12, 40, 60, 30, 0, 128}},
        // After an unknown label every later label is lost.
        {"\r\n#PCBIT: 0,0,0,0,0,500,0,12,0,0,50,30,40,3,\"FAX\",10,\"URL\",128,\"ETC\",100,\"X\"\r\n\r\nOK\r\n",
         {500, 12, 40, 50, 30, 0, 0}},
        {"\r\n#PCBIT: 0,0,0,0,0,999999,0,1,\r\n\r\nOK\r\n", {65535, 1, 0, 0, 0, 0, 0}},  // bounded to 16 bits
        // Neither a refusal nor a reply without the answer is a memory of 0 slots.
        {"\r\nERROR\r\n", {0, 0, 0, 0, 0, 0, 0}, ReadOutcome::Refused},
        {"\r\n+CME ERROR: 10\r\n", {0, 0, 0, 0, 0, 0, 0}, ReadOutcome::Refused},
        {"\r\nOK\r\n", {0, 0, 0, 0, 0, 0, 0}, ReadOutcome::Unreadable},
        {"\r\nRING\r\n\r\nOK\r\n", {0, 0, 0, 0, 0, 0, 0}, ReadOutcome::Unreadable},
        {"#ZZ: junk\r\n\r\nOK\r\n", {0, 0, 0, 0, 0, 0, 0}, ReadOutcome::Unreadable},
        // The answer is its own line: a stray line ahead of it is not read as its fields.
        {"\r\n+CREG: 1,2,3,4,5,6,7,8\r\n#PCBIT: 0,0,0,0,0,500,0,12,0,0,50,30,40,3,\"e-mail2\",60,\"URL\",128,\"ETC\",100,\"END\"\r\n\r\nOK\r\n",
         {500, 12, 40, 60, 30, 100, 128}},
        {"\r\n#PCBIT: 0,0,0,0,0,-5,0,1,\r\n\r\nOK\r\n", {0, 0, 0, 0, 0, 0, 0}, ReadOutcome::Unreadable},
        {"\r\n#PCBIT: 0,0,0\r\n\r\nOK\r\n", {0, 0, 0, 0, 0, 0, 0}, ReadOutcome::Unreadable},
    };
    for (const auto& c : cases) {
        // A reply that is no answer is asked for once more, after the line is back in step; the
        // handset gives the same reply again.
        const bool again = c.outcome == ReadOutcome::Unreadable;
        link->ClearCommands();
        link->QueueReply(c.reply);
        if (again) link->QueueReply(c.reply);
        app.m_eTarget = TARGET_NONE;
        SPboInfo info{9, 9, 9, 9, 9, 9, 9};
        EXPECT_EQ(app.GetPboInfo(info), 1);
        EXPECT_EQ(app.m_eLastRead, c.outcome) << testing::PrintToString(c.reply);
        const int* got = &info.nSlots;
        const int* want = &c.info.nSlots;
        for (int i = 0; i < 7; ++i) EXPECT_EQ(got[i], want[i]) << testing::PrintToString(c.reply) << " field " << i;
        const std::vector<std::string> asked{"AT#PCBIT?\r"}, twice{"AT#PCBIT?\r", "AT\r", "AT#PCBIT?\r", "AT\r"};
        EXPECT_EQ(Sent(), again ? twice : asked) << testing::PrintToString(c.reply);
    }
}

TEST_F(PboInfoTest, SimReplyAndCount) {
    link->QueueReply("\r\n#PBSCR: (0-250),14,20\r\n\r\nOK\r\n");
    for (int i = 0; i < 250; ++i) link->QueueReply(i % 50 == 0 ? "\r\n#PBSCR: 1,\"A\",129,0123\r\n\r\nOK\r\n" : "\r\nOK\r\n");
    app.m_eTarget = TARGET_SM;
    app.m_eOperation = OP_LOAD;
    SPboInfo info{};
    app.GetPboInfo(info);
    EXPECT_EQ(info.nSlots, 250);
    EXPECT_EQ(info.nNameLen, 14);
    EXPECT_EQ(info.nNumberLen, 20);
    EXPECT_EQ(info.nUsed, 5);
    ASSERT_EQ(Sent().size(), 251u);
    EXPECT_EQ(Sent()[0], "AT#PBSCR=?\r");
    EXPECT_EQ(Sent()[1], "AT#PBSCR=0\r");
    EXPECT_EQ(Sent()[250], "AT#PBSCR=249\r");
    // The reads are kept for a LOAD: every location answered, the contacts at theirs.
    EXPECT_TRUE(app.m_SimScan.whole);
    ASSERT_EQ(app.m_SimScan.contacts.size(), 5u);
    EXPECT_EQ(app.m_SimScan.contacts[1].m_nDialIndex, 50);
    EXPECT_EQ(app.m_SimScan.contacts[1].m_strNumber1, L"0123");
    EXPECT_EQ(app.m_SimScan.empty.size(), 245u);
    EXPECT_TRUE(app.m_SimScan.emptyByError.empty());

    for (const EOperationType op : {OP_WRITE, OP_MOVE}) {
        link->ClearCommands();
        link->QueueReply("\r\n#PBSCR: (0-250),14,20\r\n\r\nOK\r\n");
        app.m_eOperation = op;
        app.GetPboInfo(info);
        EXPECT_EQ(info.nUsed, 0);
        EXPECT_EQ(Sent().size(), 1u);
    }
    // A refused or unreadable answer (the latter asked twice), or a location the count cannot
    // read, leaves it unknown.
    struct Answer { const char* reply; std::size_t asks; };
    for (const Answer answer : {Answer{"\r\nERROR\r\n", 1}, Answer{"\r\n#PBSCR: (0--3),14,20\r\n\r\nOK\r\n", 2},
                                Answer{"\r\n#PBSCR: 1,\"A\",129,0123\r\n\r\nOK\r\n", 2}}) {  // a read's, late
        link->ClearCommands();
        for (std::size_t k = 0; k < answer.asks; ++k) link->QueueReply(answer.reply);
        app.m_eOperation = OP_LOAD;
        app.GetPboInfo(info);
        EXPECT_NE(app.m_eLastRead, zdz::ReadOutcome::Entry) << answer.reply;
        EXPECT_FALSE(app.m_SimScan.whole) << answer.reply;
        const std::vector<std::string> sent = Sent();
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "AT#PBSCR=?\r"), static_cast<std::ptrdiff_t>(answer.asks)) << answer.reply;
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "AT#PBSCR=0\r"), 0) << answer.reply;
    }
    link->QueueReply("\r\n#PBSCR: (0-3),14,20\r\n\r\nOK\r\n");
    link->QueueReply("\r\nOK\r\n");
    link->QueueReply("\r\n+CME ERROR: 3\r\n");
    app.GetPboInfo(info);
    EXPECT_EQ(app.m_eLastRead, zdz::ReadOutcome::Refused);
    EXPECT_FALSE(app.m_SimScan.whole);

    app.m_eTarget = TARGET_PC;  // any other target: only zeroed
    info.nSlots = 5;
    link->ClearCommands();
    app.GetPboInfo(info);
    EXPECT_EQ(info.nSlots, 0);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(PboInfoTest, IndexTables) {
    app.InitIndexArray(SPboInfo{500, 0, 0, 0, 0, 0, 0}, SPboInfo{250, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(app.m_aPboTblIndexME.GetSize(), 501);
    EXPECT_EQ(app.m_aPboDialIndexSM.GetSize(), 251);
    EXPECT_EQ(app.GetPboTblFreeIndex(STORAGE_ME), 1);
    app.UpdatePboTblIndex(1, 1, STORAGE_ME);
    EXPECT_EQ(app.GetPboTblFreeIndex(STORAGE_ME), 2);
    app.UpdatePboTblIndex(1, 0, STORAGE_ME);
    EXPECT_EQ(app.GetPboTblFreeIndex(STORAGE_ME), 1);
    EXPECT_EQ(app.GetPboTblFreeIndex(static_cast<MobileStorage>(2)), -1);
    EXPECT_EQ(app.GetPboDialFreeIndex(static_cast<MobileStorage>(7)), -1);

    // Every SIM location used except 0: a free number, yet nothing writable.
    for (int i = 1; i <= 250; ++i) app.UpdatePboDialIndex(i, 1, STORAGE_SM);
    EXPECT_EQ(app.GetPboDialFreeIndex(STORAGE_SM), 0);
    app.m_eTarget = TARGET_SM;
    EXPECT_EQ(app.CheckWritableMemory(CPboItem()), 0);
    app.UpdatePboDialIndex(249, 0, STORAGE_SM);
    EXPECT_EQ(app.CheckWritableMemory(CPboItem()), 1);
    app.m_eTarget = TARGET_ME;
    EXPECT_EQ(app.CheckWritableMemory(CPboItem()), 1);

    // An index outside the table changes nothing and throws nothing.
    for (const int index : {-1, 501, 70000}) {
        EXPECT_NO_THROW(app.UpdatePboTblIndex(index, 1, STORAGE_ME));
        EXPECT_NO_THROW(app.UpdatePboDialIndex(index, 1, STORAGE_SM));
    }
    EXPECT_EQ(app.m_aPboTblIndexME.GetSize(), 501);
}

TEST_F(PboInfoTest, EmptyTablesFindNothing) {
    EXPECT_EQ(app.GetPboTblFreeIndex(STORAGE_ME), -1);
    EXPECT_EQ(app.GetPboDialFreeIndex(STORAGE_SM), -1);
    EXPECT_EQ(app.CheckWritableMemory(CPboItem()), 0);
    app.InitIndexArray(SPboInfo{0, 0, 0, 0, 0, 0, 0}, SPboInfo{0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(app.m_aPboTblIndexME.GetSize(), 0);
    EXPECT_EQ(app.m_aPboTblIndexSM.GetSize(), 1);
}

TEST_F(PboInfoTest, RestrictionStoreKeepsBothMemories) {
    app.SaveRestrictPbo(SPboInfo{500, 3, 40, 50, 30, 100, 128}, SPboInfo{250, 2, 20, 0, 14, 0, 0});
    CRestrictPhonebook me, sm;
    ASSERT_TRUE(me.Load(STORAGE_ME));
    ASSERT_TRUE(sm.Load(STORAGE_SM));
    EXPECT_EQ(me.At(RESTRICT_PBO_NUMBER_LEN), 40);
    EXPECT_EQ(me.At(RESTRICT_PBO_EMAIL_LEN), 50);
    EXPECT_EQ(me.At(RESTRICT_PBO_NAME_LEN), 30);
    EXPECT_EQ(me.At(RESTRICT_PBO_ETC_LEN), 100);
    EXPECT_EQ(me.At(RESTRICT_PBO_URL_LEN), 128);
    EXPECT_EQ(me.At(RESTRICT_PBO_URL_CUT_LEN), 128);
    // The SIM record also carries its limits where the table reader looks for them.
    EXPECT_EQ(sm.At(RESTRICT_PBO_NUMBER_LEN), 20);
    EXPECT_EQ(sm.At(RESTRICT_PBO_SIM_NUMBER_LEN), 20);
    EXPECT_EQ(sm.At(RESTRICT_PBO_SIM_NAME_LEN), 14);
}

TEST_F(PboInfoTest, SelectMemory) {
    link->QueueReply("\r\nOK\r\n");
    link->QueueReply("\r\nOK\r\n");
    app.m_eTarget = TARGET_SM;
    app.SelectMemory();
    app.m_eTarget = TARGET_ME;
    app.SelectMemory();
    EXPECT_EQ(Sent(), (std::vector<std::string>{"AT#PSMEM=1\r", "AT#PSMEM=0\r"}));
}
