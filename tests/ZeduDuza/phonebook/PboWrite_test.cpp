/*
 * Runs the write, delete and series-mark calls over a scripted link and compares the commands
 * sent. The target picks the memory for a write and the model picks the record layout, while a
 * delete takes its memory from the identifier passed in. Replies are queued before the call that
 * uses them. Besides the 1 or 0 result, the tests check the outcome in m_eLastChange, the
 * m_bPboTooLong warning and the changes WritePbo makes to the record it is given.
 */
#include "support/ScriptedApp.h"

using testing_support::ScriptedAppTest;

namespace {

class PboWriteTest : public ScriptedAppTest {
protected:
    // The command sent, without its 15-character creation time and CR.
    std::string SentWithoutTime() const {
        // The creation time cannot be known in advance, so it is cut off before comparing. At
        // least one command must have been sent, since back() needs a last element.
        const std::string c = Sent().back();
        return c.substr(0, c.size() - 16);
    }
};

CPboItem Contact() {
    CPboItem item;
    item.m_nDialIndex = 9;
    item.m_strName = L"Zoë";
    item.m_strNumber1 = L"0301";
    item.m_strNumber2 = L"0302";
    item.m_strEmail1 = L"z@x.org";
    item.m_strNote = L"note";
    return item;
}

}  // namespace

TEST_F(PboWriteTest, HandsetMemoryOrdinaryCommand) {
    link->QueueReply("\r\nOK\r\n");
    app.m_eTarget = TARGET_ME;
    CPboItem item = Contact();
    EXPECT_EQ(app.WritePbo(item), 1);
    // The name travels as UTF-8, where the last letter of Zoë is the two bytes C3 AB. This model
    // gets type 0 after each number.
    EXPECT_EQ(SentWithoutTime(),
              "AT#PBOKW=0,9,9,0,0,0,\"Zo\xC3\xAB\",0301,0,0302,0,,0,,0,,0,\"z@x.org\",\"\",\"\",\"note\",\"200\",\"\",");
    EXPECT_EQ(Sent().back().size() - SentWithoutTime().size(), 16u);
}

TEST_F(PboWriteTest, HandsetMemoryLongRecordCommandConvertsTheTypes) {
    UseModel(L"QX-R204");
    link->QueueReply("\r\nOK\r\n");
    app.m_eTarget = TARGET_ME;
    CPboItem item = Contact();
    // The codes go out as they are, 9 included. After the write the record holds the converted
    // types, 0 as 1, 3 as 5 and the unknown 9 as -1, so writing the same record again would start
    // from other types.
    const int codes[] = {0, 1, 2, 3, 9};
    for (int k = 1; k <= 5; ++k) item.NumberType(k) = codes[k - 1];
    EXPECT_EQ(app.WritePbo(item), 1);
    EXPECT_EQ(SentWithoutTime(), "AT#PBOKW=0,9,9,4,0,\"Zo\xC3\xAB\",0301,0,0302,1,,2,,3,,9,,,,,,,\"z@x.org\",\"\",\"\",\"note\",\"0\",");
    const int pc[] = {1, 2, 3, 5, -1};
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(item.NumberType(k), pc[k - 1]);
}

TEST_F(PboWriteTest, NothingToWriteSendsNothing) {
    CPboItem onlyName;
    onlyName.m_strName = L"x";
    onlyName.m_strNote = L"y";
    for (const ETargetType t : {TARGET_ME, TARGET_SM}) {
        app.m_eTarget = t;
        // A fresh copy for each target, because WritePbo may change its record. A name and a note
        // do not make a contact, just as on reading.
        CPboItem item = onlyName;
        EXPECT_EQ(app.WritePbo(item), 0);
    }
    EXPECT_TRUE(Sent().empty());
}

TEST_F(PboWriteTest, SimTakesTheFirstNumberAndItsLimits) {
    app.m_PboInfoSM.nNameLen = 3;
    app.m_PboInfoSM.nNumberLen = 4;
    link->QueueReply("\r\nOK\r\n");
    app.m_eTarget = TARGET_SM;
    CPboItem item;
    item.m_nDialIndex = 2;
    item.m_strName = L"Søren";
    // Numbers 1 and 2 are empty, so number 3 moves into slot 1 and is cut to four characters,
    // 0123. Number 5 is dropped, and the record passed in shows the same cuts as the command.
    item.m_strNumber3 = L"0123456";
    item.m_strNumber5 = L"999";
    item.m_nNumberType0 = 7;
    item.m_nNumberType3 = 5;
    EXPECT_EQ(app.WritePbo(item), 1);
    EXPECT_EQ(Sent().back(), "AT#PBSCW=2,\"S\xC3\xB8r\",0123\r");
    EXPECT_EQ(item.m_strName, L"Sør");
    EXPECT_EQ(item.m_strNumber1, L"0123");
    for (int k = 2; k <= 5; ++k) EXPECT_TRUE(item.Number(k).IsEmpty());
    EXPECT_EQ(item.m_nNumberType0, 0);
    EXPECT_EQ(item.m_nNumberType1, 1);
    EXPECT_EQ(item.m_nNumberType3, 5);
    EXPECT_TRUE(app.m_bPboTooLong);  // cut to the SIM's limits: the agent warns
}

TEST_F(PboWriteTest, TheSimDropsWhatItCannotHoldAndSaysSo) {
    link->QueueReply("\r\nOK\r\n");
    app.m_eTarget = TARGET_SM;
    CPboItem item = Contact();  // two numbers, an e-mail and a note
    EXPECT_EQ(app.WritePbo(item), 1);
    EXPECT_EQ(Sent().back(), "AT#PBSCW=9,\"Zo\xC3\xAB\",0301\r");
    EXPECT_TRUE(item.m_strEmail1.IsEmpty());
    EXPECT_TRUE(item.m_strNote.IsEmpty());
    // No length limit is set here: dropping the second number, the address and the note is enough
    // to raise the flag.
    EXPECT_TRUE(app.m_bPboTooLong);
}

TEST_F(PboWriteTest, AQuoteBeforeACommaIsRefusedNotSent) {
    // Sent as it stands, the name would end at its quote and the rest become a new number.
    for (const ETargetType t : {TARGET_ME, TARGET_SM}) {
        app.m_eTarget = t;
        CPboItem item = Contact();
        item.m_strName = L"Bank\",0900666";
        EXPECT_EQ(app.WritePbo(item), 0);
    }
    EXPECT_TRUE(Sent().empty());
}

TEST_F(PboWriteTest, UnknownSimLimitsCutNothing) {
    link->QueueReply("\r\nOK\r\n");
    app.m_eTarget = TARGET_SM;
    CPboItem item;
    item.m_strName = L"Name";
    item.m_strNumber1 = L"0123";
    EXPECT_EQ(app.WritePbo(item), 1);
    EXPECT_EQ(Sent().back(), "AT#PBSCW=0,\"Name\",0123\r");
}

TEST_F(PboWriteTest, CarriageReturnsNeverReachTheHandset) {
    link->QueueReply("\r\nOK\r\n");
    app.m_eTarget = TARGET_ME;
    CPboItem item = Contact();
    // In a quoted text a carriage return is kept out of the command and the write goes on; in a
    // number it stops the write.
    item.m_strName = L"Zo\rë";
    item.m_strNote = L"a\rb";
    EXPECT_EQ(app.WritePbo(item), 1);
    EXPECT_EQ(Sent().back().find('\r'), Sent().back().size() - 1);
    CPboItem badNumber = Contact();
    // A carriage return ends a command, so the rest of this number would arrive as a second one,
    // which deletes location 1.
    badNumber.m_strNumber2 = L"12\rAT#PBOKW=1";
    EXPECT_EQ(app.WritePbo(badNumber), 0);
    app.m_eTarget = TARGET_SM;
    CPboItem badSim = Contact();
    badSim.m_strNumber1 = L"1\r2";
    EXPECT_EQ(app.WritePbo(badSim), 0);
    EXPECT_EQ(Sent().size(), 1u);
}

TEST_F(PboWriteTest, ErrorAnswersFail) {
    link->QueueReply("\r\n+CME ERROR: 20\r\n");
    app.m_eTarget = TARGET_ME;
    CPboItem item = Contact();
    EXPECT_EQ(app.WritePbo(item), 0);
    EXPECT_EQ(app.m_eLastChange, zdz::ChangeAnswer::Refused);
    // A field that holds the word is no error answer.
    link->QueueReply("\r\nOK\r\n");
    item.m_strNote = L"ERROR";
    EXPECT_EQ(app.WritePbo(item), 1);
}

// A write whose answer is lost counts as written (the read-back tells); a delete counts only when
// the handset said OK. Neither is ever sent twice: a second delete would remove another contact.
TEST_F(PboWriteTest, AnAnswerThatIsNoneIsNeverAnsweredBySendingAgain) {
    using zdz::ChangeAnswer;
    // Unknown is where the two results part: written is 1 and deleted is 0, both for a reply with
    // foreign text and for one with two OKs.
    struct Case { const char* reply; ChangeAnswer answer; int written, deleted; };
    const Case cases[] = {
        {"\r\nOK\r\n", ChangeAnswer::Done, 1, 1},
        {"\r\nERROR\r\n", ChangeAnswer::Refused, 0, 0},
        {"\r\n+CME ERROR: 20\r\n", ChangeAnswer::Refused, 0, 0},
        {"#ZZ: junk\r\n\r\nOK\r\n", ChangeAnswer::Unknown, 1, 0},
        {"\r\nOK\r\n\r\nOK\r\n", ChangeAnswer::Unknown, 1, 0},  // a stray OK and the real one
    };
    app.m_eTarget = TARGET_ME;
    for (const auto& c : cases) {
        link->ClearCommands();
        link->QueueReply(c.reply);
        // Queued twice, once for the write and once for the delete.
        link->QueueReply(c.reply);
        CPboItem item = Contact();
        EXPECT_EQ(app.WritePbo(item), c.written) << c.reply;
        EXPECT_EQ(app.m_eLastChange, c.answer) << c.reply;
        item.m_nIndex = 42;
        EXPECT_EQ(app.DeletePbo(item, PCSuiteID(PCSUITE_PBO_ME, 42)), c.deleted) << c.reply;
        EXPECT_EQ(app.m_eLastChange, c.answer) << c.reply;
        const std::vector<std::string> sent = Sent();
        // The write and the delete make two commands. After an unknown answer each is followed by
        // AT, which makes four.
        ASSERT_EQ(sent.size(), c.answer == ChangeAnswer::Unknown ? 4u : 2u) << c.reply;
        EXPECT_EQ(sent[0].rfind("AT#PBOKW=0,", 0), 0u) << c.reply;
        if (c.answer == ChangeAnswer::Unknown) {
            EXPECT_EQ(sent[1], "AT\r");  // the line brought back in step, the write not repeated
            EXPECT_EQ(sent[2], "AT#PBOKW=42\r");
            EXPECT_EQ(sent[3], "AT\r");
        } else {
            EXPECT_EQ(sent[1], "AT#PBOKW=42\r");
        }
    }
}

TEST_F(PboWriteTest, DeleteAndMarks) {
    UseModel(L"TX-310 NORTH_ALPHA");
    // Three deletes and three series marks take one reply each; the sixth, ERROR, makes the last
    // PboWriteStart give 0.
    for (int i = 0; i < 6; ++i) link->QueueReply(i == 5 ? "\r\nERROR\r\n" : "\r\nOK\r\n");
    CPboItem item;
    item.m_nIndex = 42;
    item.m_nNumberType1 = 3;
    app.m_eTarget = TARGET_ME;
    // The identifier decides the memory: a SIM kind sends the SIM command though the target is ME.
    EXPECT_EQ(app.DeletePbo(item, PCSuiteID(PCSUITE_PBO_SM, 42)), 1);
    EXPECT_EQ(app.DeletePbo(item, PCSuiteID(0x20000000u | 42)), 1);   // storage 2: the handset memory
    EXPECT_EQ(item.m_nNumberType1, 3);  // target ME: types unchanged
    app.m_eTarget = TARGET_PC;
    EXPECT_EQ(app.DeletePbo(item, PCSuiteID(PCSUITE_PBO_ME, 42)), 1);
    // With the target PC the delete also converts the types, here handset code 3 to 5.
    EXPECT_EQ(item.m_nNumberType1, 5);
    // A nonzero argument opens a series and 0 closes it; the value 5 itself is not sent.
    EXPECT_EQ(app.PboWriteStart(5), 1);
    EXPECT_EQ(app.PboWriteStart(0), 1);
    EXPECT_EQ(app.PboWriteStart(1), 0);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"AT#PBSCW=42\r", "AT#PBOKW=42\r", "AT#PBOKW=42\r", "AT#PBSRT=S\r",
                                                "AT#PBEND=E\r", "AT#PBSRT=S\r"}));
}
