#include "link/DateText.h"

#include <gtest/gtest.h>

TEST(TimePhone2Pc, ReadsTheFieldsByPosition) {
    struct Case { const wchar_t* text; bool valid; int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0; };
    const Case cases[] = {
        {L"20071231T235959", true, 2007, 12, 31, 23, 59, 59},
        {L"20071231 235959", true, 2007, 12, 31, 23, 59, 59},   // the 9th character is skipped
        {L"20071231T235959Zjunk", true, 2007, 12, 31, 23, 59, 59},
        {L"20080229T000000", true, 2008, 2, 29, 0, 0, 0},
        {L"20070230T000000", false},
        {L"20071301T000000", false},
        {L"20070101T250000", false},
        {L"", false},
        {L"2007", false},
        {L"20070101", true, 2007, 1, 1, 0, 0, 0},               // a missing time counts as zeros
        {L"2007x101T000000", false},
    };
    for (const auto& c : cases) {
        COleDateTime t;
        zdz::TimePhone2Pc(c.text, t);
        ASSERT_EQ(t.GetStatus() == COleDateTime::valid, c.valid) << c.text;
        if (!c.valid) continue;
        EXPECT_EQ(t.GetYear(), c.y);
        EXPECT_EQ(t.GetMonth(), c.mo);
        EXPECT_EQ(t.GetDay(), c.d);
        EXPECT_EQ(t.GetHour(), c.h);
        EXPECT_EQ(t.GetMinute(), c.mi);
        EXPECT_EQ(t.GetSecond(), c.s);
    }
}

TEST(TimePc2Phone, FormatsFifteenCharacters) {
    CString text;
    zdz::TimePc2Phone(COleDateTime(2008, 1, 1, 8, 5, 9), text);
    EXPECT_EQ(text, L"20080101T080509");
    COleDateTime back;
    zdz::TimePhone2Pc(text, back);
    EXPECT_EQ(back, COleDateTime(2008, 1, 1, 8, 5, 9));
    zdz::TimePc2Phone(COleDateTime(2008, 2, 30, 0, 0, 0), text);
    EXPECT_EQ(text, L"Invalid DateTime");
}

TEST(MakeCreatedTime, StampsTheGivenTime) {
    EXPECT_EQ(zdz::MakeCreatedTime(COleDateTime(2026, 12, 22, 9, 5, 7)), L"20261222T090507");
    EXPECT_EQ(zdz::MakeCreatedTime(COleDateTime(999, 1, 2, 3, 4, 5)), L"09990102T030405");  // four-digit years
}
