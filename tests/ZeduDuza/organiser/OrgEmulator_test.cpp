// The emulator's organiser family without a line: the information reply, a write answered back
// by the read with one field more before the text, empty slots, deletes and refusals.

#include "OrganiserFamily.h"
#include "support/OfflineHandset.h"

#include <gtest/gtest.h>

namespace {

using emulator::Response;
using testing_support::Answer;

// The sample handset with an empty organiser.
class Phone : public testing_support::OfflineHandset {
public:
    explicit Phone(bool longRecord) : OfflineHandset(longRecord) { emulator::Organiser(handset).items.clear(); }
};

constexpr auto kOk = Response::Final::Ok;
constexpr auto kError = Response::Final::Error;

}  // namespace

// The third number is the schedule's slot count, the seventh the countdowns' and the ninth the
// to-dos'. They must match the capacities the library assumes for each family, such as 200, 30 and
// 20 for a long record. The memos' ten slots do not appear.
TEST(EmulatorOrganiser, SlotCountsByFamily) {
    EXPECT_EQ(Phone(false).Ask("AT#PCPIT?").body, "\r\n#PCPIT: 0,0,20,0,0,0,20,0,20\r\n");
    EXPECT_EQ(Phone(true).Ask("AT#PCPIT?").body, "\r\n#PCPIT: 0,0,200,0,0,0,30,0,20\r\n");
}

// Writes one record and reads it back. The reply repeats the fields as sent, with a 0 added before
// the text, so a reader that used the write layout would be off by one from the text onward.
TEST(EmulatorOrganiser, WritesAnsweredBackByTheRead) {
    struct Case {
        bool longRecord;
        const char* write;
        const char* read;
        const char* reply;
    };
    // Slots 199, 29 and 9 are the highest of their kinds, so these cases also test the upper edge
    // of the range. Empty fields must come back empty, and a comma inside the quotation marks must
    // not split the text.
    const Case cases[] = {
        {false, "AT#PISHW=4,20070305T080000,20070305T090000,20070301T120000,30,\"Zoë, A.\",1,77,20070305T073000",
         "AT#PISHR=4", "\r\n#PISHR: 4,20070305T080000,20070305T090000,20070301T120000,30,0,\"Zoë, A.\",1,77,20070305T073000\r\n"},
        {true, "AT#PISHW=199,20070305T080000,,20070301T120000,3,\"Meet\",20070305T073000,1,20071231T000000,2,0,1",
         "AT#PISHR=199", "\r\n#PISHR: 199,20070305T080000,,20070301T120000,3,0,\"Meet\",20070305T073000,1,20071231T000000,2,0,1\r\n"},
        {false, "AT#PIDYW=2,20071224T000000,20070301T120000,\"Xmas\",1", "AT#PIDYR=2",
         "\r\n#PIDYR: 2,20071224T000000,20070301T120000,0,\"Xmas\",1\r\n"},
        {true, "AT#PIDYW=29,20071224T000000,20071224T000000,\"Xmas\",3,20071225T000000,20071225T000000,2", "AT#PIDYR=29",
         "\r\n#PIDYR: 29,20071224T000000,20071224T000000,0,\"Xmas\",3,20071225T000000,20071225T000000,2\r\n"},
        {false, "AT#PITDW=1,3,20070310T000000,20070301T120000,\"Tax\",2", "AT#PITDR=1",
         "\r\n#PITDR: 1,3,20070310T000000,20070301T120000,0,\"Tax\",2\r\n"},
        {true, "AT#PIMMW=9,20070301T120000,\"a, b\"", "AT#PIMMR=9", "\r\n#PIMMR: 9,20070301T120000,0,\"a, b\"\r\n"},
        // Quotation marks inside a text stay; its first quotation mark before a comma ends it.
        {false, "AT#PITDW=1,3,,,\"say \"hi\" now\",2", "AT#PITDR=1", "\r\n#PITDR: 1,3,,,0,\"say \"hi\" now\",2\r\n"},
        // (which shifts what follows: why the library refuses such a text)
        {false, "AT#PITDW=1,3,,,\"cut\",here\",2", "AT#PITDR=1", "\r\n#PITDR: 1,3,,,0,\"cut\",here,2\r\n"},
    };
    for (const auto& c : cases) {
        // A new handset for each case keeps the slot empty before the write, whatever the earlier
        // cases stored.
        Phone phone(c.longRecord);
        EXPECT_EQ(phone.Ask(c.read).final, kError) << c.read;  // empty before the write
        const Answer written = phone.Ask(c.write);
        // Tells a command the emulator does not recognise from one it recognises and refuses; the
        // final result alone would not show the difference.
        EXPECT_TRUE(written.known);
        EXPECT_EQ(written.final, kOk) << c.write;
        const Answer read = phone.Ask(c.read);
        EXPECT_EQ(read.final, kOk);
        EXPECT_EQ(read.body, c.reply);
    }
}

// Covers slots out of range, missing fields and slot numbers that are no numbers, then the
// deletion of a memo.
TEST(EmulatorOrganiser, RefusalsAndDeletes) {
    Phone phone(false);
    const char* const refused[] = {
        "AT#PIMMR=10",                                      // memos are 0 to 9
        "AT#PIMMW=10,20070301T120000,\"x\"",
        "AT#PITDW=20,0,,,\"x\",0",                          // to-do slots 0 to 19
        "AT#PIMMW=1,20070301T120000",                       // a field short
        "AT#PIMMW=x,20070301T120000,\"x\"",
        "AT#PISHR=-1",
    };
    for (const char* c : refused) EXPECT_EQ(phone.Ask(c).final, kError) << c;
    // A refused write must leave nothing behind, not even an entry with part of its fields.
    EXPECT_TRUE(emulator::Organiser(phone.handset).items["memo"].empty());

    ASSERT_EQ(phone.Ask("AT#PIMMW=1,20070301T120000,\"x\"").final, kOk);
    // A write with nothing but the slot number deletes the entry, so the read that follows is
    // refused just as for a slot never filled.
    EXPECT_EQ(phone.Ask("AT#PIMMW=1").final, kOk);
    EXPECT_EQ(phone.Ask("AT#PIMMR=1").final, kError);
    // A command outside the family is not known at all, which differs from an error reply.
    EXPECT_FALSE(phone.Ask("AT#PIXXR=1").known);
}

// Fills slots 0 to 8 with entries on 1 May, at 00:00 to 08:00, then tries the limit of nine from
// several sides on both families.
TEST(EmulatorOrganiser, AStandardModelRefusesATenthEntryOnADay) {
    for (const bool longRecord : {false, true}) {
        Phone phone(longRecord);
        // The two families expect different numbers of fields after the text, so each needs its
        // own ending to the same command.
        const std::string tail = longRecord ? ",,20070301T120000,0,\"x\",,0,,2,0,0" : ",,20070301T120000,0,\"x\",0,,";
        for (int slot = 0; slot < 9; ++slot)
            ASSERT_EQ(phone.Ask("AT#PISHW=" + std::to_string(slot) + ",20070501T0" + std::to_string(slot) + "0000" + tail).final, kOk);
        // Rewriting one of the nine is no tenth; another day is free.
        EXPECT_EQ(phone.Ask("AT#PISHW=3,20070501T230000" + tail).final, kOk);
        EXPECT_EQ(phone.Ask("AT#PISHW=9,20070502T100000" + tail).final, kOk);
        // Slot 9 went to 2 May, so 1 May still holds nine entries and this would be its tenth.
        // Slot 10 is within range, which leaves the day's limit as the only ground for refusal,
        // and the long record has no such limit.
        EXPECT_EQ(phone.Ask("AT#PISHW=10,20070501T100000" + tail).final, longRecord ? kOk : kError);
    }
}

// Saves and reloads a full sample handset, which must compare equal, then checks that faulty
// organiser sections are rejected.
TEST(EmulatorOrganiser, FixtureSectionRoundTrip) {
    for (const bool longRecord : {false, true}) {
        const emulator::Handset sample = testing_support::SampleHandset(longRecord);
        const auto& items = emulator::Organiser(sample).items;
        // The kinds must hold something first, or the comparison below could succeed without
        // having carried a single item.
        for (const char* kind : {"schedule", "countdown", "todo", "memo"}) EXPECT_FALSE(items.at(kind).empty()) << kind;
        EXPECT_EQ(emulator::Handset::FromJson(sample.ToJson()), sample);
    }
    // Each text breaks one rule: an unknown kind, an entry without a slot, a memo slot above 9, a
    // slot used twice, and an object where a list belongs.
    const char* const broken[] = {
        R"({"organiser": {"alarm": []}})",
        R"({"organiser": {"memo": [{"text": "no slot"}]}})",
        R"({"organiser": {"memo": [{"slot": 10, "text": "x"}]}})",
        R"({"organiser": {"memo": [{"slot": 1}, {"slot": 1}]}})",
        R"({"organiser": {"memo": {"slot": 1}}})",
    };
    // The parse stands inside the same check, so each text must be well-formed JSON; otherwise a
    // syntax error would throw and hide that FromJson accepted the section.
    for (const char* text : broken) EXPECT_ANY_THROW(emulator::Handset::FromJson(emulator::Json::parse(text))) << text;
}
