// Fixture files: what is loaded is what is saved, every family's section and the sections no
// family reads; a broken fixture is refused with its file and the reason.

#include "PhonebookFamily.h"
#include "Registry.h"
#include "support/Handset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using emulator::Handset;
using testing_support::ReadFile;

// A long-record handset after a write, so every field a write stores is set.
Handset Written() {
    // The sample is only a base: the four commands below change it in place through h, and the
    // changed copy is returned.
    Handset h = testing_support::SampleHandset(true);
    auto families = emulator::MakeFamilies();
    // One session and one set of families serve all four commands, so what a command leaves there
    // is seen by the next. Order matters: both writes sit between AT#PBSRT=S and AT#PBEND=E, the
    // sequence the process test sends over the pty too.
    emulator::Session session;
    for (const char* command : {"AT#PBSRT=S",
                                "AT#PBOKW=0,9,9,4,0,\"Neu\",0301,2,,1,,2,,3,,4,,,,,,,\"n@x.org\",\"\",\"\",\"memo\",\"0\",20261222T175500",
                                "AT#PBSCW=7,\"Sim\",0612", "AT#PBEND=E"}) {
        // A fresh response for each command keeps an earlier OK from standing in for a later
        // answer.
        emulator::Response r;
        // Two separate checks: the return value tells whether a family knew the command, and
        // r.final tells whether it was accepted.
        EXPECT_TRUE(emulator::AskFamilies(families, command, h, session, r));
        EXPECT_EQ(r.final, emulator::Response::Final::Ok) << command;
    }
    return h;
}

TEST(EmulatorFixture, LoadSaveLoadGivesTheSameHandset) {
    testing_support::TempDir dir;
    std::vector<std::pair<std::string, Handset>> handsets;
    handsets.emplace_back("standard sample", testing_support::SampleHandset(false));
    handsets.emplace_back("long-record sample", testing_support::SampleHandset(true));
    handsets.emplace_back("after writes", Written());
    handsets.emplace_back("defaults", Handset{});
    Handset dialect = testing_support::SampleHandset(false);
    // No other entry sets emptyAnswer, so this is the one that shows a chosen dialect coming back
    // from the file.
    dialect.emptyAnswer = emulator::EmptyAnswer::Fields;
    handsets.emplace_back("empty reads answered with their fields", dialect);
    for (const auto& [what, original] : handsets) {
        const std::string path = dir.path() + "/fixture.json";
        // All rounds share one path, so Save must replace what the previous handset left there, or
        // Load would return the wrong one.
        original.Save(path);
        const Handset loaded = Handset::Load(path);
        EXPECT_TRUE(loaded == original) << what;
        // Field by field too: a field that ToJson forgot would pass the comparison above.
        EXPECT_TRUE(emulator::Phonebook(loaded) == emulator::Phonebook(original)) << what;
        EXPECT_EQ(loaded.model, original.model) << what;
        EXPECT_EQ(loaded.serial, original.serial) << what;
        EXPECT_EQ(loaded.pmode, original.pmode) << what;
        EXPECT_EQ(loaded.emptyAnswer, original.emptyAnswer) << what;
        EXPECT_TRUE(Handset(loaded) == loaded) << what;  // a copy, as the server takes, forgets nothing
        // Saving the loaded handset must give the same bytes, so loading and saving without a
        // change leaves a fixture as it was.
        loaded.Save(path + ".again");
        EXPECT_EQ(ReadFile(path + ".again"), ReadFile(path)) << what;
    }
    // A handset without a dialect saves no key for it, as the shipped fixtures have none.
    EXPECT_FALSE(Handset{}.ToJson().contains("emptyAnswer"));
    const Handset written = Written();
    // The contact was written with location 9, and at() throws if no contact is stored there,
    // which fails the test.
    const emulator::Contact& neu = emulator::Phonebook(written).me.contacts.at(9);
    // Head is the two fields between the leading 0,9,9 and the name, kept as text: 4,0 becomes "4"
    // and "0".
    EXPECT_EQ(neu.head, (std::vector<std::string>{"4", "0"}));
    EXPECT_EQ(neu.reserved, (std::vector<std::string>(6, "")));
    EXPECT_EQ(neu.tail, (std::vector<std::string>{"0"}));
    EXPECT_EQ(neu.created, "20261222T175500");
}

TEST(EmulatorFixture, ASectionNoFamilyReadsIsKept) {
    testing_support::TempDir dir;
    const std::string path = dir.path() + "/fixture.json";
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before Load opens the file.
    std::ofstream(path) << R"({"model": "TX-100", "calendar": {"items": [1, 2]}, "phonebook": {"sm": {"slots": 3}}})";
    const Handset h = Handset::Load(path);
    EXPECT_EQ(emulator::Phonebook(h).sm.slots, 3);
    EXPECT_EQ(emulator::Phonebook(h).me.slots, 500);  // an absent memory keeps its defaults
    h.Save(path);
    const auto doc = emulator::Json::parse(ReadFile(path));
    // Both sides are compared as parsed JSON, so Save may lay the section out differently as long
    // as its content is the same.
    EXPECT_EQ(doc.at("calendar"), emulator::Json::parse(R"({"items": [1, 2]})"));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(EmulatorFixture, ABrokenFixtureIsRefusedWithItsReason) {
    // The reason is a fragment looked for in the message, so the wording around it may change
    // without breaking a case.
    struct Case { const char* text; const char* reason; };
    // The two memories number differently: me runs from 1 to slots, sm from 0 to slots - 1. With
    // 20 slots in me, 0 and 21 both fall outside; with 10 in sm, location 10 is already one too
    // many. The last two cases hold values of the wrong JSON type, and for these the message need
    // only name the section.
    const Case cases[] = {
        {"{\"model\": ", "cannot read fixture"},
        {"[1, 2]", "not a JSON object"},
        {R"({"pmode": "SLEEP"})", "pmode must be OK, MENU, LOCK or ERROR, not SLEEP"},
        {R"({"emptyAnswer": "OK"})", "emptyAnswer must be ok, fields or error, not OK"},
        {R"({"phonebook": {"me": {"slots": 20, "contacts": [{"location": 0}]}}})", "location 0 is outside 1 to 20"},
        {R"({"phonebook": {"me": {"slots": 20, "contacts": [{"location": 21}]}}})", "location 21 is outside 1 to 20"},
        {R"({"phonebook": {"sm": {"slots": 10, "contacts": [{"location": 10, "number": "1"}]}}})", "location 10 is outside 0 to 9"},
        {R"({"phonebook": {"me": {"contacts": [{"location": 2}, {"location": 2}]}}})", "location 2 is given twice"},
        {R"({"phonebook": {"me": {"contacts": [{"location": 2, "numbers": [{}, {}, {}, {}, {}, {}]}]}}})", "at most five"},
        {R"({"phonebook": {"me": {"slots": -1}}})", "slots must not be negative"},
        {R"({"phonebook": {"me": {"contacts": [{"location": "one"}]}}})", "section phonebook"},
        {R"({"phonebook": {"me": {"contacts": [{"location": 1, "head": "0,0"}]}}})", "section phonebook"},
    };
    testing_support::TempDir dir;
    const std::string path = dir.path() + "/broken.json";
    for (const auto& c : cases) {
        // Each case overwrites the same file, and the temporary stream closes it before Load reads
        // it.
        std::ofstream(path, std::ios::trunc) << c.text;
        try {
            Handset::Load(path);
            // Reached only when Load returned without throwing. The failure is not fatal, so the
            // remaining cases still run; an exception that is not a std::runtime_error would leave
            // the loop and end the test.
            ADD_FAILURE() << "loaded: " << c.text;
        } catch (const std::runtime_error& e) {
            const std::string message = e.what();
            // The path has to be in the message as well as the reason, so that a user with several
            // fixtures knows which one to mend.
            EXPECT_NE(message.find(path), std::string::npos) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
    }
    // A file that does not exist gives the same exception type as a broken one, so a caller needs
    // one handler for both.
    EXPECT_THROW(Handset::Load(dir.path() + "/missing.json"), std::runtime_error);
}

}  // namespace
