#include "link/Helpers.h"

#include <gtest/gtest.h>

TEST(CTodayHelper, ReferenceDatesOfAWeekAndAMonth) {
    const CTodayHelper today(COleDateTime(2007, 12, 26, 15, 30, 0));  // a Wednesday
    EXPECT_EQ(today.GetToday(), COleDateTime(2007, 12, 26, 0, 0, 0));
    EXPECT_EQ(today.GetFirstDayOfThisWeek(), COleDateTime(2007, 12, 24, 0, 0, 0));
    EXPECT_EQ(today.GetFirstDayOfNextWeek(), COleDateTime(2007, 12, 31, 0, 0, 0));
    EXPECT_EQ(today.GetFirstDayOfThisMonth(), COleDateTime(2007, 12, 1, 0, 0, 0));
    EXPECT_EQ(today.GetFirstDayOfNextMonth(), COleDateTime(2008, 1, 1, 0, 0, 0));
    const CTodayHelper sunday(COleDateTime(2008, 3, 2, 0, 0, 0));
    EXPECT_EQ(sunday.GetFirstDayOfThisWeek(), COleDateTime(2008, 2, 25, 0, 0, 0));
}

TEST(CLocaleHelper, PicturesComeFromTheSystemOrAreEmpty) {
    CLocaleHelper unknown;
    unknown.SetLocale(0x7777);
    EXPECT_EQ(unknown.GetLocale(), 0x7777u);
    EXPECT_TRUE(unknown.GetShortDateFormat().IsEmpty());
    EXPECT_TRUE(unknown.GetTimeFormatW().IsEmpty());
    CLocaleHelper us;
    us.SetLocale(0x0409);
    const CString date = us.GetShortDateFormat();  // empty where the system lacks the locale
    EXPECT_TRUE(date.IsEmpty() || date.Find(L'%') >= 0);
    CLocaleHelper copy;
    copy = us;
    EXPECT_EQ(copy.GetLocale(), 0x0409u);
}
