// The emulator's families without a line: each command's answer, the write answered back by the
// read, refusals, the dialects of an empty read, and the order in which families are asked.

#include "Fields.h"
#include "IdentityFamily.h"
#include "PhonebookFamily.h"
#include "Registry.h"
#include "support/OfflineHandset.h"

#include <gtest/gtest.h>

namespace {

using emulator::Response;

using testing_support::Answer;
using Handsets = testing_support::OfflineHandset;

TEST(EmulatorFields, SplitNumberAndCut) {
    using V = std::vector<std::string>;
    struct Split { const char* text; V fields; };
    const Split splits[] = {
        {"", {""}},
        {"1", {"1"}},
        {"0,3,,\"a, b\",x", {"0", "3", "", "a, b", "x"}},
        {"\"Bank\",0900666\",1", {"Bank", "0900666,1"}},   // a stray quote joins what follows
        {",", {"", ""}},
    };
    for (const auto& c : splits) EXPECT_EQ(emulator::SplitFields(c.text), c.fields) << c.text;

    struct Int { const char* text; bool ok; int value; };
    const Int ints[] = {{"0", true, 0}, {"250", true, 250}, {"-1", true, -1}, {"", false, 0}, {"-", false, 0},
                        {"12a", false, 0}, {" 1", false, 0}, {"1000001", false, 0}, {"99999999999999999999", false, 0}};
    for (const auto& c : ints) {
        int value = 0;
        EXPECT_EQ(emulator::ToInt(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }

    struct Cut { const char* text; int limit; const char* cut; };
    const Cut cuts[] = {{"Zo\xC3\xAB Adler", 3, "Zo\xC3\xAB"}, {"Zo\xC3\xAB", 2, "Zo"}, {"abc", 0, "abc"},
                        {"abc", -1, "abc"}, {"abc", 5, "abc"}, {"\xE2\x82\xAC\xE2\x82\xAC", 1, "\xE2\x82\xAC"}};
    for (const auto& c : cuts) EXPECT_EQ(emulator::CutUtf8(c.text, c.limit), c.cut) << c.text << " " << c.limit;
}

TEST(EmulatorIdentity, AnswersAndTheLine) {
    struct Case { const char* pmode; const char* body; Response::Final final; };
    const Case cases[] = {
        {"OK", "", Response::Final::Ok},
        {"MENU", "\r\nMENU\r\n", Response::Final::None},
        {"LOCK", "\r\nLOCK\r\n", Response::Final::Ok},
        {"ERROR", "", Response::Final::Error},
    };
    for (const auto& c : cases) {
        Handsets h(false);
        h.handset.pmode = c.pmode;
        const Answer a = h.Ask("AT#PMODE=1");
        EXPECT_TRUE(a.known);
        EXPECT_EQ(a.body, c.body) << c.pmode;
        EXPECT_EQ(a.final, c.final) << c.pmode;
    }
    Handsets h(false);
    EXPECT_EQ(h.Ask("AT+CGMI").body, "\r\nTarlo\r\n");
    EXPECT_EQ(h.Ask("AT+CGMM").body, "\r\nTX-100\r\n");
    EXPECT_EQ(h.Ask("AT+CGSN").body, "\r\n350000000000001\r\n");
    EXPECT_EQ(h.Ask("AT#PMODE?").body, "\r\n#PMODE: 0\r\n");  // the message family: nothing sent
    EXPECT_TRUE(h.Ask("ATE0").known);
    EXPECT_FALSE(h.session.echo);
    EXPECT_TRUE(h.Ask("ATE1").known);
    EXPECT_TRUE(h.session.echo);
    EXPECT_FALSE(h.session.diagnostic);
    EXPECT_TRUE(h.Ask("AT$QCDMG").known);
    EXPECT_TRUE(h.session.diagnostic);
    EXPECT_FALSE(h.Ask("AT+CPIN?").known);  // nobody's: the server answers ERROR
}

// A family asked ahead of the identity family takes "AT#PMODE?" over, as message sending does.
TEST(EmulatorRegistry, AFamilyAheadTakesACommandOver) {
    class Sending : public emulator::CommandFamily {
    public:
        bool Handle(const std::string& command, emulator::Handset&, emulator::Session&, Response& r) override {
            if (command != "AT#PMODE?") return false;
            r.body = "\r\n#PMODE: 2\r\n";
            return true;
        }
    };
    std::vector<std::unique_ptr<emulator::CommandFamily>> families;
    families.push_back(std::make_unique<Sending>());
    families.push_back(emulator::MakeIdentityFamily());
    emulator::Handset handset;
    emulator::Session session;
    Response r;
    ASSERT_TRUE(emulator::AskFamilies(families, "AT#PMODE?", handset, session, r));
    EXPECT_EQ(r.body, "\r\n#PMODE: 2\r\n");
    Response mode;
    handset.pmode = "MENU";
    ASSERT_TRUE(emulator::AskFamilies(families, "AT#PMODE=1", handset, session, mode));
    EXPECT_EQ(mode.body, "\r\nMENU\r\n");

    // Every registered family has its commands; those with state have their section.
    for (const auto& family : emulator::Families()) {
        EXPECT_TRUE(family.makeCommands) << family.section;
        EXPECT_EQ(static_cast<bool>(family.makeState), std::string(family.section) != "") << family.section;
    }
}

// A write's every field comes back in the read: the head fields, the tail fields, the creation time.
TEST(EmulatorPhonebook, AReadAnswersWhatTheWriteSent) {
    // Head fields other than the usual zeros, to show which of them the reply carries.
    struct Case { bool longRecord; const char* write; const char* read; std::vector<std::string> head; };
    const Case cases[] = {
        {false,
         "AT#PBOKW=0,3,3,6,7,8,\"Neu\",0301,0,0171,0,,0,,0,,0,\"n@x.org\",\"w@x.org\",\"http://u\",\"memo\",\"200\",\"\",20261222T175501",
         "\r\n#PBOKR: 3,3,7,8,\"Neu\",0301,0,0171,0,,0,,0,,0,\"n@x.org\",\"w@x.org\",\"http://u\",\"memo\",\"200\",\"\",20261222T175501\r\n",
         {"6", "7", "8"}},
        {true,
         "AT#PBOKW=0,3,3,4,5,\"Neu\",0301,2,0171,3,,2,,3,,4,,,,,,,\"n@x.org\",\"\",\"\",\"memo\",\"0\",20261222T175502",
         "\r\n#PBOKR: 3,3,4,5,\"Neu\",0301,2,0171,3,,2,,3,,4,\"n@x.org\",\"\",\"\",\"memo\",\"0\",20261222T175502\r\n",
         {"4", "5"}},
    };
    for (const auto& c : cases) {
        Handsets h(c.longRecord);
        ASSERT_EQ(h.Ask("AT#PBSRT=S").final, Response::Final::Ok);
        const Answer written = h.Ask(c.write);
        ASSERT_EQ(written.final, Response::Final::Ok) << c.write;
        EXPECT_EQ(h.Ask("AT#PBOKR=3").body, c.read);
        const emulator::Contact& stored = emulator::Phonebook(h.handset).me.contacts.at(3);
        EXPECT_EQ(stored.head, c.head);
        EXPECT_EQ(stored.index, 3);  // a new contact takes its location's index when free
    }
    // Contacts of the fixture answer with the fixture's fields.
    Handsets h(false);
    EXPECT_EQ(h.Ask("AT#PBOKR=4").body,
              "\r\n#PBOKR: 7,4,0,0,\"J\xC3\xBCrgen Brandt\",,0,,0,0309876,0,,0,,0,\"\",\"\",\"https://example.org\",\"\",\"200\",\"\",20100701T083000\r\n");
    EXPECT_EQ(h.Ask("AT#PBSCR=0").body, "\r\n#PBSCR: 3,\"S\xC3\xB8ren D.\",145,+4520304050\r\n");
    EXPECT_EQ(h.Ask("AT#PBOKR=2").body, "");  // an empty location: OK alone
    // A rewrite of a location keeps the record index the contact there had.
    h.Ask("AT#PBSRT=S");
    ASSERT_EQ(h.Ask("AT#PBOKW=0,4,4,0,0,0,\"B\",0301,0,,0,,0,,0,,0,\"\",\"\",\"\",\"\",\"200\",\"\",20261222T175503").final,
              Response::Final::Ok);
    EXPECT_TRUE(h.Ask("AT#PBOKR=4").body.starts_with("\r\n#PBOKR: 7,4,0,0,\"B\",0301,"));
    EXPECT_EQ(h.Ask("AT#PCBIT?").body,
              "\r\n#PCBIT: 0,0,0,0,0,20,0,2,0,0,50,30,40,3,\"e-mail2\",50,\"URL\",128,\"ETC\",100,\"END\"\r\n");
    EXPECT_EQ(h.Ask("AT#PBSCR=?").body, "\r\n#PBSCR: (0-10),14,20\r\n");
}

TEST(EmulatorPhonebook, RefusedCommandsChangeNothing) {
    const std::string ordinary = ",0,0,0,\"N\",0301,0,,0,,0,,0,,0,\"\",\"\",\"\",\"\",\"200\",\"\",20261222T175500";
    struct Case { bool inSeries; const char* why; std::string command; };
    const Case cases[] = {
        {false, "outside a series", "AT#PBOKW=0,3,3" + ordinary},
        {false, "outside a series", "AT#PBSCW=1,\"N\",0301"},
        {true, "location 0", "AT#PBOKW=0,0,0" + ordinary},
        {true, "location past the slots", "AT#PBOKW=0,21,21" + ordinary},
        {true, "not a write", "AT#PBOKW=1,3,3" + ordinary},
        {true, "a field too many (a quote inside the name)", "AT#PBOKW=0,3,3,0,0,0,\"Bank\",0900\",0301,0,,0,,0,,0,,0,\"\",\"\",\"\",\"\",\"200\",\"\",20261222T175500"},
        {true, "a number past the length", "AT#PBOKW=0,3,3,0,0,0,\"N\"," + std::string(41, '1') + ",0,,0,,0,,0,,0,\"\",\"\",\"\",\"\",\"200\",\"\",2026"},
        {true, "the long-record layout to a standard model", "AT#PBOKW=0,3,3,4,0,\"N\",0301,2,,1,,2,,3,,4,,,,,,,\"\",\"\",\"\",\"\",\"0\",2026"},
        {true, "a SIM number missing", "AT#PBSCW=1,\"N\","},
        {true, "a SIM location past the slots", "AT#PBSCW=10,\"N\",0301"},
        {true, "a delete of an index nobody has", "AT#PBOKW=2"},
        {true, "a delete of no number", "AT#PBSCW=x"},
        {true, "a read past the slots", "AT#PBOKR=21"},
        {true, "a read of location 0 of the handset memory", "AT#PBOKR=0"},
        {true, "a SIM read of no number", "AT#PBSCR=a"},
    };
    for (const auto& c : cases) {
        Handsets h(false);
        if (c.inSeries) h.Ask("AT#PBSRT=S");
        const emulator::PhonebookState before = emulator::Phonebook(h.handset);
        const Answer a = h.Ask(c.command);
        EXPECT_TRUE(a.known) << c.why;
        EXPECT_EQ(a.final, Response::Final::Error) << c.why;
        EXPECT_TRUE(emulator::Phonebook(h.handset) == before) << c.why;
    }
    Handsets h(false);
    h.Ask("AT#PBSRT=S");
    h.Ask("AT#PBEND=E");
    EXPECT_EQ(h.Ask("AT#PBSCW=1,\"N\",0301").final, Response::Final::Error);  // the series is closed
    EXPECT_EQ(h.Ask("AT#PBOKW=7").final, Response::Final::Ok);               // deletes need no series
    EXPECT_EQ(emulator::Phonebook(h.handset).me.contacts.count(4), 0u);
}

// The answer on the wire: the body and the final line, as the server puts them together.
std::string Wire(const Answer& a) {
    switch (a.final) {
    case Response::Final::Ok: return a.body + "\r\nOK\r\n";
    case Response::Final::Error: return a.body + "\r\nERROR\r\n";
    case Response::Final::None: return a.body;
    }
    return a.body;
}

// The line after its header ("#PBSCR: "), as a parser takes it apart.
std::size_t FieldCount(const std::string& body) {
    const auto colon = body.find(": ");
    const auto end = body.rfind("\r\n");
    if (colon == std::string::npos || end == std::string::npos || end < colon) return 0;
    return emulator::SplitFields(body.substr(colon + 2, end - colon - 2)).size();
}

// A read of an empty location or position answers in the handset's dialect; a read outside the
// memory and an empty organiser slot are refused in every dialect. The sample handsets: locations
// 2 (of 20) and SIM 1 (of 10) are empty, the handset memory holds 20 received, 8 drafts, 10 sent.
TEST(EmulatorEmptyAnswer, EachDialectPerRead) {
    const std::string ok = "\r\nOK\r\n", error = "\r\nERROR\r\n";
    const std::string memory = "\r\n#PBOKR: 0,2,0,0,\"\",,0,,0,,0,,0,,0,\"\",\"\",\"\",\"\",\"200\",\"\",\r\n" + ok;
    struct Case { bool longRecord; const char* command; std::string ok, fields, error; };
    const Case cases[] = {
        {false, "AT#PBOKR=2", ok, memory, error},
        {true, "AT#PBOKR=2", ok, memory, error},
        {false, "AT#PBSCR=1", ok, "\r\n#PBSCR: 1,\"\",129,\r\n" + ok, error},
        {false, "AT#PSRMR=20", ok, "\r\n#PSRMR: 20,,,,\"\",\r\n" + ok, error},
        {false, "AT#PSFMR=8", ok, "\r\n#PSFMR: 8,,,,,,,,,,,,,\"\"\r\n" + ok, error},
        {false, "AT#PSSMR=10", ok, "\r\n#PSSMR: 10,,,,,,,,,,,,,\"\"\r\n" + ok, error},
        {false, "AT#PBOKR=21", error, error, error},
        {false, "AT#PBSCR=10", error, error, error},
        {false, "AT#PSFMR=200", error, error, error},
        {false, "AT#PISHR=2", error, error, error},
    };
    for (const auto& c : cases) {
        const std::pair<emulator::EmptyAnswer, const std::string&> dialects[] = {
            {emulator::EmptyAnswer::Ok, c.ok}, {emulator::EmptyAnswer::Fields, c.fields}, {emulator::EmptyAnswer::Error, c.error}};
        for (const auto& [dialect, wire] : dialects) {
            Handsets h(c.longRecord);
            h.handset.emptyAnswer = dialect;
            EXPECT_EQ(Wire(h.Ask(c.command)), wire) << c.command << " " << emulator::NameOf(dialect) << (c.longRecord ? " long-record" : "");
        }
    }

    // A parser finds as many fields in the empty reply as in an entry's.
    const std::pair<const char*, const char*> reads[] = {{"AT#PBOKR=1", "AT#PBOKR=2"}, {"AT#PBSCR=0", "AT#PBSCR=1"},
                                                         {"AT#PSRMR=0", "AT#PSRMR=20"}, {"AT#PSFMR=0", "AT#PSFMR=8"},
                                                         {"AT#PSSMR=0", "AT#PSSMR=10"}};
    Handsets h(false);
    h.handset.emptyAnswer = emulator::EmptyAnswer::Fields;
    for (const auto& [entry, empty] : reads) {
        const std::size_t fields = FieldCount(h.Ask(entry).body);
        EXPECT_GT(fields, 1u) << entry;
        EXPECT_EQ(FieldCount(h.Ask(empty).body), fields) << empty;
    }
}

}  // namespace
