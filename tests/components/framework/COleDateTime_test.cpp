/*
 * Checks date values held as a count of days from 30 December 1899, with the time of day as the
 * fraction. The cases go from fields to the count, from a count back to fields, through field
 * combinations that must be refused, and into formatted text, where the status decides what comes
 * out.
 */
#include "framework/COleDateTime.h"

#include <gtest/gtest.h>

TEST(COleDateTime, DayCountFromTheEpoch) {
    EXPECT_DOUBLE_EQ(COleDateTime(1899, 12, 30, 0, 0, 0).m_dt, 0.0);
    EXPECT_DOUBLE_EQ(COleDateTime(1900, 1, 1, 12, 0, 0).m_dt, 2.5);
    EXPECT_DOUBLE_EQ(COleDateTime(2008, 1, 1, 0, 0, 0).m_dt, 39448.0);
    // Before the epoch the fraction is still the time of day.
    EXPECT_DOUBLE_EQ(COleDateTime(1899, 12, 29, 6, 0, 0).m_dt, -1.25);
    // The sign belongs to the day part alone: -1.25 is day -1, the 29th, and then a quarter of a
    // day forward, 6 hours. Reading it as a plain sum would put 6 o'clock on the 29th at -0.75.
    const COleDateTime back(-1.25);
    EXPECT_EQ(back.GetDay(), 29);
    EXPECT_EQ(back.GetHour(), 6);
}

TEST(COleDateTime, SplitsIntoFields) {
    const COleDateTime t(2007, 12, 31, 23, 59, 59);
    EXPECT_EQ(t.GetStatus(), COleDateTime::valid);
    EXPECT_EQ(t.GetYear(), 2007);
    EXPECT_EQ(t.GetMonth(), 12);
    EXPECT_EQ(t.GetDay(), 31);
    EXPECT_EQ(t.GetHour(), 23);
    EXPECT_EQ(t.GetMinute(), 59);
    EXPECT_EQ(t.GetSecond(), 59);
    // Days of the week count from Sunday as 1, so 2 is right here.
    EXPECT_EQ(t.GetDayOfWeek(), 2);  // a Monday
    EXPECT_EQ(t.GetDayOfYear(), 365);
}

TEST(COleDateTime, UnrepresentableValuesAreInvalid) {
    struct Case { int y, mo, d, h, mi, s; };
    for (const Case c : {Case{2007, 0, 1, 0, 0, 0}, Case{2007, 13, 1, 0, 0, 0}, Case{2007, 1, 32, 0, 0, 0},
                         Case{2007, 2, 30, 0, 0, 0}, Case{2007, 2, 29, 0, 0, 0}, Case{2007, 1, 1, 25, 0, 0},
                         Case{2007, 1, 1, 0, 60, 0}, Case{2007, 1, 1, 0, 0, -1}, Case{0, 1, 1, 0, 0, 0},
                         Case{10000, 1, 1, 0, 0, 0}, Case{2007, 1, 0, 0, 0, 0}}) {
        COleDateTime t;
        EXPECT_EQ(t.SetDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s), 1) << c.y << '-' << c.mo << '-' << c.d << ' ' << c.h;
        EXPECT_EQ(t.GetStatus(), COleDateTime::invalid);
        EXPECT_EQ(t.GetYear(), -1);
    }
    EXPECT_EQ(COleDateTime(2008, 2, 29, 0, 0, 0).GetStatus(), COleDateTime::valid);
}

TEST(COleDateTime, FormatTextOfEachStatus) {
    EXPECT_EQ(COleDateTime(2008, 1, 1, 8, 5, 9).Format(L"%Y%m%dT%H%M%S"), L"20080101T080509");
    EXPECT_EQ(COleDateTime(222, 3, 4, 0, 0, 0).Format(L"%Y%m%d %%Y"), L"02220304 %Y");
    EXPECT_EQ(COleDateTime(2008, 2, 30, 0, 0, 0).Format(L"%Y"), L"Invalid DateTime");
    COleDateTime none;
    none.SetStatus(COleDateTime::null);
    EXPECT_EQ(none.Format(L"%Y"), L"");
}
