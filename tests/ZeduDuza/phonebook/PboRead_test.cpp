#include "support/ScriptedApp.h"

using testing_support::ScriptedAppTest;

namespace {

class PboReadTest : public ScriptedAppTest {
protected:
    // The target has to be set first, because it decides which reply format is accepted: the SIM
    // reply that gives 1 under TARGET_SM gives 0 under TARGET_PC in the Sim test.
    int Parse(ETargetType target, const wchar_t* reply, CPboItem& item) {
        app.m_eTarget = target;
        return app.ParsePhonebook(item, reply);
    }
};

}  // namespace

TEST_F(PboReadTest, HandsetMemoryOrdinaryModel) {
    using zdz::ReadOutcome;
    struct Case { int location; const wchar_t* reply; int result; ReadOutcome outcome; const wchar_t* name; const wchar_t* number1;
                  const wchar_t* email1; const wchar_t* note; };
    const Case cases[] = {
        {3, L"\r\n#PBOKR: 3,3,0,0,\"Zoë\",0301,0,0302,0,,0,,0,,0,\"z@x.org\",\"w@x.org\",\"http://u\",\"a note\",\"200\",\"\",20080101T000000\r\n\r\nOK\r\n",
         1, ReadOutcome::Entry, L"Zoë", L"0301", L"z@x.org", L"a note"},
        // Only an e-mail address still makes a contact.
        {4, L"\r\n#PBOKR: 4,4,0,0,\"Mail\",,0,,0,,0,,0,,0,\"m@x.org\",\"\",\"\",\"\",\"200\"\r\n\r\nOK\r\n", 1, ReadOutcome::Entry,
         L"Mail", L"", L"m@x.org", L""},
        // A name or a note alone is no contact, but no empty location either: the handset's
        // ERROR for an empty one is still that.
        {5, L"\r\n#PBOKR: 5,5,0,0,\"Name\",,0,,0,,0,,0,,0,\"\",\"\",\"\",\"note\",\"200\"\r\n\r\nOK\r\n", 0, ReadOutcome::Skipped,
         L"Name", L"", L"", L"note"},
        {5, L"\r\n#PBOKR: 5,5,0,0,\"Name\",,0,,0,,0,,0,,0,\"\",\"\",\"\",\"\",\"200\"\r\n\r\nOK\r\n", 0, ReadOutcome::Skipped,
         L"Name", L"", L"", L""},
        {5, L"\r\n#PBOKR: 5,5,0,0,\"\",,0,,0,,0,,0,,0,\"\",\"\",\"\",\"note\",\"200\"\r\n\r\nOK\r\n", 0, ReadOutcome::Skipped,
         L"", L"", L"", L"note"},
        {5, L"\r\nERROR\r\n", 0, ReadOutcome::EmptyByError, L"keep", L"keep", L"", L""},
        // A name with a comma inside its quotes.
        {6, L"\r\n#PBOKR: 6,6,0,0,\"Doe, Jane\",1,0,,0,,0,,0,,0,\"\",\"\",\"\",\"\",\"200\"\r\n\r\nOK\r\n", 1, ReadOutcome::Entry,
         L"Doe, Jane", L"1", L"", L""},
        // Answers that hold no contact leave the record untouched. The fields all empty, or OK
        // alone, are this handset's empty answer.
        {8, L"\r\n#PBOKR: 0,8,0,0,\"\",,0,,0,,0,,0,,0,\"\",\"\",\"\",\"\",\"200\",\"\",\r\n\r\nOK\r\n", 0, ReadOutcome::Empty,
         L"", L"", L"", L""},
        {5, L"\r\nOK\r\n", 0, ReadOutcome::Empty, L"keep", L"keep", L"", L""},
        // This handset has answered empty locations otherwise by now: an ERROR is a refusal.
        {5, L"\r\nERROR\r\n", 0, ReadOutcome::Refused, L"keep", L"keep", L"", L""},
        {5, L"\r\n+CME ERROR: 22\r\n", 0, ReadOutcome::Refused, L"keep", L"keep", L"", L""},
        {5, L"\r\n#PBOKR: 6,6,0,0,\"Doe, Jane\",1,0,,0,,0,,0,,0,\"\",\"\",\"\",\"\",\"200\"\r\n\r\nOK\r\n", 0,
         ReadOutcome::Unreadable, L"keep", L"keep", L"", L""},  // location 6's
        {5, L"#ZZ: junk\r\n\r\nOK\r\n", 0, ReadOutcome::Unreadable, L"keep", L"keep", L"", L""},
        // Cut short: the texts it lacks are empty.
        {7, L"\r\n#PBOKR: 7,7,0,0,\"Cut", 0, ReadOutcome::Empty, L"", L"", L"", L""},
    };
    // Until the handset answers an empty location otherwise, a plain ERROR is its empty answer.
    CPboItem first;
    first.m_nDialIndex = 5;
    first.m_strName = L"keep";
    EXPECT_EQ(Parse(TARGET_ME, L"\r\nERROR\r\n", first), 0);
    EXPECT_EQ(app.m_eLastRead, ReadOutcome::EmptyByError);
    EXPECT_EQ(first.m_strName, L"keep");
    for (const auto& c : cases) {
        CPboItem item;
        item.m_nDialIndex = c.location;
        item.m_strName = item.m_strNumber1 = L"keep";
        item.m_nNumberType1 = 42;
        EXPECT_EQ(Parse(TARGET_ME, c.reply, item), c.result) << c.reply;
        EXPECT_EQ(app.m_eLastRead, c.outcome) << c.reply;
        EXPECT_EQ(item.m_nDialIndex, c.location) << c.reply;
        EXPECT_EQ(item.m_strName, c.name) << c.reply;
        EXPECT_EQ(item.m_strNumber1, c.number1) << c.reply;
        EXPECT_EQ(item.m_strEmail1, c.email1) << c.reply;
        EXPECT_EQ(item.m_strNote, c.note) << c.reply;
        EXPECT_EQ(item.m_nNumberType1, 42);  // ordinary models leave the types alone
    }
    CPboItem item;
    item.m_nDialIndex = 3;
    Parse(TARGET_ME, cases[0].reply, item);
    EXPECT_EQ(item.m_nIndex, 3);
    EXPECT_EQ(item.m_strNumber2, L"0302");
    EXPECT_EQ(item.m_strEmail2, L"w@x.org");
    EXPECT_EQ(item.m_strUrl, L"http://u");
}

TEST_F(PboReadTest, HandsetMemoryLongRecordModel) {
    UseModel(L"TX-310 NORTH_ALPHA");
    // This model's type codes are turned into the record's own: 0 to 1, 1 to 2, 2 to 3, 3 to 5 and
    // 4 to 4. An empty number k, or an unknown code such as 7, takes code k-1 first, so an empty
    // number 4 ends as 5.
    struct Case { const wchar_t* reply; int types[5]; };
    const Case cases[] = {
        {L"\r\n#PBOKR: 1,2,0,0,\"A\",1,0,2,1,3,2,4,3,5,4,\"\",\"\",\"\",\"\",\"0\"\r\n", {1, 2, 3, 5, 4}},
        {L"\r\n#PBOKR: 1,2,0,0,\"A\",1,0,2,7,3,2,4,3,5,4,\"\",\"\",\"\",\"\",\"0\"\r\n", {1, 2, 3, 5, 4}},   // 7: the slot's own
        {L"\r\n#PBOKR: 1,2,0,0,\"A\",1,3,,3,,3,,0,,3,\"\",\"\",\"\",\"\",\"0\"\r\n", {5, 2, 3, 5, 4}},     // empty numbers: k-1
        // A type field whose delimiter is missing repeats the one before.
        {L"\r\n#PBOKR: 1,2,0,0,\"A\",1,1,2,3,3,\"", {2, 5, 5, 5, 4}},
    };
    for (const auto& c : cases) {
        CPboItem item;
        // Equals the second field of the replies. The first field, 1, is the record index and
        // lands in m_nIndex.
        item.m_nDialIndex = 2;
        Parse(TARGET_ME, c.reply, item);
        for (int k = 1; k <= 5; ++k) EXPECT_EQ(item.NumberType(k), c.types[k - 1]) << c.reply << " number " << k;
    }
    CPboItem item;
    item.m_nDialIndex = 2;
    EXPECT_EQ(Parse(TARGET_ME, cases[0].reply, item), 1);
    EXPECT_EQ(item.m_nIndex, 1);
    EXPECT_EQ(item.m_nDialIndex, 2);
    EXPECT_EQ(item.m_strNumber5, L"5");
    // A refusal leaves the record as it was, and says so beside the result.
    CPboItem refused;
    refused.m_nIndex = 9;
    refused.m_strName = L"x";
    // A coded +CME ERROR is a refusal at once, while a plain ERROR may still stand for an empty
    // location.
    EXPECT_EQ(Parse(TARGET_ME, L"\r\n+CME ERROR: 10\r\n", refused), 0);
    EXPECT_EQ(app.m_eLastRead, zdz::ReadOutcome::Refused);
    EXPECT_EQ(refused.m_nIndex, 9);
    EXPECT_EQ(refused.m_strName, L"x");
}

TEST_F(PboReadTest, Sim) {
    using zdz::ReadOutcome;
    struct Case { const wchar_t* reply; int result; ReadOutcome outcome; int index; const wchar_t* name; const wchar_t* number; };
    // In this order: only an answer that holds nothing teaches the handset's empty answer.
    const Case cases[] = {
        {L"\r\n#PBSCR: 12,\"Søren\",145,+4520304050\r\n\r\nOK\r\n", 1, ReadOutcome::Entry, 12, L"Søren", L"+4520304050"},
        {L"\r\n#PBSCR: 12,\"Søren\",145,\r\n\r\nOK\r\n", 0, ReadOutcome::Skipped, 12, L"Søren", L""},
        {L"\r\nERROR\r\n", 0, ReadOutcome::EmptyByError, 77, L"keep", L"keep"},
        {L"\r\n#PBSCR: 4,\"\",129,\r\n\r\nOK\r\n", 0, ReadOutcome::Empty, 4, L"", L""},
        {L"\r\nERROR\r\n", 0, ReadOutcome::Refused, 77, L"keep", L"keep"},
        {L"\r\nOK\r\n", 0, ReadOutcome::Empty, 77, L"keep", L"keep"},
    };
    for (const auto& c : cases) {
        CPboItem item;
        item.m_nIndex = 77;
        item.m_nDialIndex = 4;
        item.m_strName = item.m_strNumber1 = L"keep";
        EXPECT_EQ(Parse(TARGET_SM, c.reply, item), c.result) << c.reply;
        EXPECT_EQ(app.m_eLastRead, c.outcome) << c.reply;
        EXPECT_EQ(item.m_nIndex, c.index);
        EXPECT_EQ(item.m_nDialIndex, 4);  // the location asked for, not the index
        EXPECT_EQ(item.m_strName, c.name);
        EXPECT_EQ(item.m_strNumber1, c.number);
    }
    CPboItem item;
    EXPECT_EQ(Parse(TARGET_PC, cases[0].reply, item), 0);
}

TEST_F(PboReadTest, ReadPboSendsTheMemorysCommand) {
    // Replies are used in the order queued. This one must echo 17 in its second field, since that
    // is the location the first read asks for.
    link->QueueReply("\r\n#PBOKR: 1,17,0,0,\"A\",1,0,,0,,0,,0,,0,\"\",\"\",\"\",\"\",\"200\"\r\n\r\nOK\r\n");
    link->QueueReply("\r\n#PBSCR: 1,\"A\",129,1\r\n\r\nOK\r\n");
    CPboItem item;
    item.m_nDialIndex = 17;
    app.m_eTarget = TARGET_ME;
    EXPECT_EQ(app.ReadPbo(item), 1);
    item.m_nDialIndex = 0;
    app.m_eTarget = TARGET_SM;
    EXPECT_EQ(app.ReadPbo(item), 1);
    // With TARGET_ALL the result is 0 and no third command shows up in Sent().
    app.m_eTarget = TARGET_ALL;
    EXPECT_EQ(app.ReadPbo(item), 0);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"AT#PBOKR=17\r", "AT#PBSCR=0\r"}));
}

TEST_F(PboReadTest, AReplyOutOfStepIsAskedForOnceMore) {
    using zdz::ReadOutcome;
    const std::string for3 = "\r\n#PBOKR: 3,3,0,0,\"C\",3,0,,0,,0,,0,,0,\"\",\"\",\"\",\"\",\"200\"\r\n\r\nOK\r\n";
    const std::string for4 = "\r\n#PBOKR: 4,4,0,0,\"D\",4,0,,0,,0,,0,,0,\"\",\"\",\"\",\"\",\"200\"\r\n\r\nOK\r\n";
    struct Case { const char* what; std::vector<std::string> replies; ReadOutcome outcome; const wchar_t* name;
                  std::vector<std::string> sent; };
    const Case cases[] = {
        {"location 3's reply, then its own", {for3, for4}, ReadOutcome::Entry, L"D",
         {"AT#PBOKR=4\r", "AT\r", "AT#PBOKR=4\r"}},
        {"a reply that is none, then an empty answer", {"#ZZ: junk\r\n\r\nOK\r\n", "\r\nOK\r\n"}, ReadOutcome::Empty, L"keep",
         {"AT#PBOKR=4\r", "AT\r", "AT#PBOKR=4\r"}},
        // The second answer stands, and the line is brought back in step for the next command.
        {"out of step twice", {for3, for3}, ReadOutcome::Unreadable, L"keep", {"AT#PBOKR=4\r", "AT\r", "AT#PBOKR=4\r", "AT\r"}},
    };
    app.m_eTarget = TARGET_ME;
    for (const auto& c : cases) {
        link->ClearCommands();
        // Two replies serve two read commands. The AT sent between them to bring the line back in
        // step takes none from the queue.
        for (const std::string& reply : c.replies) link->QueueReply(reply);
        CPboItem item;
        item.m_nDialIndex = 4;
        item.m_strName = L"keep";
        EXPECT_EQ(app.ReadPbo(item), c.outcome == ReadOutcome::Entry ? 1 : 0) << c.what;
        EXPECT_EQ(app.m_eLastRead, c.outcome) << c.what;
        EXPECT_EQ(item.m_strName, c.name) << c.what;
        EXPECT_EQ(item.m_nDialIndex, 4) << c.what;
        EXPECT_EQ(Sent(), c.sent) << c.what;
    }

    // An "OK" alone that more bytes follow is a stray line ahead of the real reply.
    link->ClearCommands();
    // One reply in two pieces: taken alone, the OK would mean an empty location. The bytes after
    // it show that it is out of step, so the read goes out again and the second queued for4
    // answers it.
    link->QueueReply({"\r\nOK\r\n", for4});
    link->QueueReply(for4);
    CPboItem item;
    item.m_nDialIndex = 4;
    EXPECT_EQ(app.ReadPbo(item), 1);
    EXPECT_EQ(item.m_strName, L"D");
    EXPECT_EQ(Sent(), (std::vector<std::string>{"AT#PBOKR=4\r", "AT\r", "AT#PBOKR=4\r"}));
}
