// The phonebook's wire text: no link, no clock.

#include "phonebook/PboWire.h"

#include <gtest/gtest.h>

using zdz::ReadOutcome;

// The location asked is the handset memory's F2; the SIM echoes its index instead, so only the
// header and a number in its place tell a read's reply there.
TEST(PboWire, ReadRepliesTellAnEmptyLocationFromARefusal) {
    struct Case { bool sim; bool longRecord; int location; const wchar_t* reply; ReadOutcome outcome; };
    const Case cases[] = {
        {false, false, 3, L"\r\n#PBOKR: 3,3,0,0,\"Zoë\",0301,0,,0,,0,,0,,0,\"\",\"\",\"\",\"\",\"200\",\"\",20080101T000000\r\n\r\nOK\r\n", ReadOutcome::Entry},
        {false, true, 3, L"\r\n#PBOKR: 3,3,0,0,\"Zoë\",0301,1,,1,,2,,3,,4,\"\",\"\",\"\",\"\",\"0\",20080101T000000\r\n\r\nOK\r\n", ReadOutcome::Entry},
        // The record index (F1) need not be the location.
        {false, false, 7, L"\r\n#PBOKR: 12,7,0,0,\"Zoë\",0301,0,,0,,0,,0,,0,\"\",\"\",\"\",\"\",\"200\",\"\",\r\n\r\nOK\r\n", ReadOutcome::Entry},
        // A note may hold a line that begins with the error word: the reply is still the contact's.
        {false, false, 3, L"\r\n#PBOKR: 3,3,0,0,\"Zoë\",0301,0,,0,,0,,0,,0,\"\",\"\",\"\",\"Fehler:\nERROR 5\",\"200\",\"\",\r\n\r\nOK\r\n", ReadOutcome::Entry},
        {false, true, 3, L"\r\n#PBOKR: 3,3,0,0,\"Zoë\",0301,1,,1,,2,,3,,4,\"\",\"\",\"\",\"ERROR\n+CME ERROR: 1\",\"0\",\r\n\r\nOK\r\n", ReadOutcome::Entry},
        {true, false, 0, L"\r\n#PBSCR: 12,\"x\nERROR\",145,+4520304050\r\n\r\nOK\r\n", ReadOutcome::Entry},
        // Another location's reply (a late one, say) is not this location's content.
        {false, false, 4, L"\r\n#PBOKR: 3,3,0,0,\"Zoë\",0301,0,,0,,0,,0,,0,\"\",\"\",\"\",\"\",\"200\",\"\",20080101T000000\r\n\r\nOK\r\n", ReadOutcome::Unreadable},
        {false, true, 4, L"\r\n#PBOKR: 3,3,0,0,\"Zoë\",0301,1,,1,,2,,3,,4,\"\",\"\",\"\",\"\",\"0\",20080101T000000\r\n\r\nOK\r\n", ReadOutcome::Unreadable},
        {false, false, 3, L"\r\n#PBOKR: 3,x3,0,0,\"Zoë\",0301,0,,0,,0,,0,,0,\"\",\"\",\"\",\"\",\"200\",\"\",\r\n\r\nOK\r\n", ReadOutcome::Unreadable},
        // An empty location in each of the handsets' forms: OK alone, the line with its fields
        // empty, a plain ERROR.
        {false, false, 2, L"\r\nOK\r\n", ReadOutcome::Empty},
        {false, true, 2, L"\r\nOK\r\n", ReadOutcome::Empty},
        {false, false, 2, L"\r\n#PBOKR: 0,2,0,0,\"\",,0,,0,,0,,0,,0,\"\",\"\",\"\",\"\",\"200\",\"\",\r\n\r\nOK\r\n", ReadOutcome::Empty},
        {false, true, 2, L"\r\n#PBOKR: 0,2,0,0,\"\",,0,,0,,0,,0,,0,\"\",\"\",\"\",\"\",\"200\",\"\",\r\n\r\nOK\r\n", ReadOutcome::Empty},
        {false, false, 2, L"\r\nERROR\r\n", ReadOutcome::EmptyByError},
        {false, true, 2, L"\r\n+CME ERROR: 21\r\n", ReadOutcome::Refused},
        {false, false, 2, L"\r\n+CMS ERROR: 321\r\n", ReadOutcome::Refused},
        // OK with anything else is no empty answer: an unsolicited line, another command's answer.
        {false, false, 2, L"\r\nRING\r\n\r\nOK\r\n", ReadOutcome::Unreadable},
        {false, false, 2, L"#ZZ: junk\r\n\r\nOK\r\n", ReadOutcome::Unreadable},
        {false, false, 2, L"\r\nOK\r\n\r\nOK\r\n", ReadOutcome::Unreadable},
        {false, false, 2, L"\r\n#PBSCR: 1,\"Zoë\",129,0301\r\n\r\nOK\r\n", ReadOutcome::Unreadable},
        {false, false, 2, L"\r\nxyz\r\n", ReadOutcome::Unreadable},
        {false, false, 2, L"", ReadOutcome::Unreadable},
        {true, false, 0, L"\r\n#PBSCR: 12,\"Søren\",145,+4520304050\r\n\r\nOK\r\n", ReadOutcome::Entry},
        {true, false, 4, L"\r\nOK\r\n", ReadOutcome::Empty},
        {true, false, 4, L"\r\n#PBSCR: 4,\"\",129,\r\n\r\nOK\r\n", ReadOutcome::Empty},
        {true, false, 4, L"\r\nERROR\r\n", ReadOutcome::EmptyByError},
        {true, false, 4, L"\r\n+CME ERROR: 22\r\n", ReadOutcome::Refused},
        // The memory's answer where a location's was due: the count's reply, arriving late.
        {true, false, 4, L"\r\n#PBSCR: (0-250),14,20\r\n\r\nOK\r\n", ReadOutcome::Unreadable},
        {true, false, 4, L"\r\n#PBOKR: 4,4,0,0,\"Zoë\",0301,0,,0,,0,,0,,0,\"\",\"\",\"\",\"\",\"200\",\"\",\r\n\r\nOK\r\n", ReadOutcome::Unreadable},
        {true, false, 4, L"#ZZ: junk\r\n\r\nOK\r\n", ReadOutcome::Unreadable},
        {true, false, 4, L"\r\n\x01\x02\r\n", ReadOutcome::Unreadable},
    };
    for (const auto& c : cases) {
        CPboItem item;
        item.m_nDialIndex = c.location;
        const ReadOutcome got = c.sim ? zdz::pbo::ParseSimReply(item, c.reply) : zdz::pbo::ParseMemoryReply(item, c.reply, c.longRecord);
        EXPECT_EQ(got, c.outcome) << testing::PrintToString(std::wstring(c.reply)) << " location " << c.location;
        EXPECT_EQ(item.m_nDialIndex, c.location);  // the location asked, whatever the reply says
    }
}

TEST(PboWire, CommandsCarryTheGivenCreationTime) {
    CPboItem item;
    item.m_nDialIndex = 9;
    item.m_strName = L"Zoë";
    item.m_strNumber1 = L"0301";
    item.m_nNumberType1 = 2;
    EXPECT_EQ(zdz::pbo::MemoryWriteCommand(item, false, L"20261222T101500"),
              L"AT#PBOKW=0,9,9,0,0,0,\"Zoë\",0301,0,,0,,0,,0,,0,\"\",\"\",\"\",\"\",\"200\",\"\",20261222T101500\r");
    EXPECT_EQ(zdz::pbo::MemoryWriteCommand(item, true, L"20261222T101500"),
              L"AT#PBOKW=0,9,9,4,0,\"Zoë\",0301,2,,0,,0,,0,,0,,,,,,,\"\",\"\",\"\",\"\",\"0\",20261222T101500\r");
    EXPECT_EQ(zdz::pbo::SimWriteCommand(item), L"AT#PBSCW=9,\"Zoë\",0301\r");
    EXPECT_EQ(zdz::pbo::ReadCommand(false, 17), L"AT#PBOKR=17\r");
    EXPECT_EQ(zdz::pbo::ReadCommand(true, 0), L"AT#PBSCR=0\r");
    EXPECT_EQ(zdz::pbo::DeleteCommand(false, 4), L"AT#PBOKW=4\r");
    EXPECT_EQ(zdz::pbo::DeleteCommand(true, 4), L"AT#PBSCW=4\r");
    EXPECT_EQ(zdz::pbo::SeriesCommand(true), L"AT#PBSRT=S\r");
    EXPECT_EQ(zdz::pbo::SeriesCommand(false), L"AT#PBEND=E\r");
}

TEST(PboWire, AFieldThatWouldShiftTheCommandOrIsNoNumberIsNamed) {
    struct Case { const char* member; const wchar_t* value; bool sim; const char* refused; };
    const Case cases[] = {
        {"name", L"Bank\",0900666", false, "name"},
        {"name", L"Bank\",0900666", true, "name"},
        {"name", L"Quote\"", true, "name"},          // would close the field with the comma after it
        {"name", L"Say \"hi\" now", false, nullptr},      // a quote inside travels
        {"name", L"Doe, Jane", true, nullptr},            // a comma inside the quotes travels
        {"number1", L"0301,5", true, "number 1"},
        {"number1", L"03\"01", false, "number 1"},
        {"number1", L"0301\r", false, "number 1"},
        {"number2", L"0302,1", false, "number 2"},
        {"number2", L"0302,1", true, nullptr},            // the SIM command does not carry it
        // A number holds dialling characters alone: anything else could start a command of its own.
        {"number1", L"123;#PBOKW=4", false, "number 1"},
        {"number1", L"123;#PBOKW=4", true, "number 1"},
        {"number1", L"0301\n5", true, "number 1"},
        {"number2", L"0302\x1b", false, "number 2"},
        {"number2", L"call me", false, "number 2"},
        {"number1", L"+49 (30) 123-45.6", true, nullptr},   // as people write them
        {"number1", L"*#06#", false, nullptr},
        {"number1", L"0301P12W3p4w5", false, nullptr},      // a pause and a wait
        {"email1", L"a\",\"b@x.org", false, "e-mail"},
        {"note", L"ends in a quote\"", false, "note"},
        {"note", L"ends in a quote\"", true, nullptr},
    };
    for (const auto& c : cases) {
        CPboItem item;
        item.m_strName = L"A";
        item.m_strNumber1 = L"1";
        const std::string member = c.member;
        if (member == "name") item.m_strName = c.value;
        if (member == "number1") item.m_strNumber1 = c.value;
        if (member == "number2") item.m_strNumber2 = c.value;
        if (member == "email1") item.m_strEmail1 = c.value;
        if (member == "note") item.m_strNote = c.value;
        const char* got = zdz::pbo::UntravellableField(item, c.sim);
        EXPECT_STREQ(got, c.refused) << c.member << " " << testing::PrintToString(std::wstring(c.value)) << " sim " << c.sim;
    }
}
