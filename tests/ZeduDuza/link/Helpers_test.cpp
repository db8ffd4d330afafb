/*
 * Checks that a helper built from one moment gives midnight dates for the week and month around
 * it, and that date and time pictures follow the system's locale for a language number, staying
 * empty for an unknown one.
 */
#include "link/Helpers.h"

#include <gtest/gtest.h>

#include <locale.h>

TEST(CTodayHelper, ReferenceDatesOfAWeekAndAMonth) {
    const CTodayHelper today(COleDateTime(2007, 12, 26, 15, 30, 0));  // a Wednesday
    EXPECT_EQ(today.GetToday(), COleDateTime(2007, 12, 26, 0, 0, 0));
    EXPECT_EQ(today.GetFirstDayOfThisWeek(), COleDateTime(2007, 12, 24, 0, 0, 0));
    EXPECT_EQ(today.GetFirstDayOfNextWeek(), COleDateTime(2007, 12, 31, 0, 0, 0));
    EXPECT_EQ(today.GetFirstDayOfThisMonth(), COleDateTime(2007, 12, 1, 0, 0, 0));
    EXPECT_EQ(today.GetFirstDayOfNextMonth(), COleDateTime(2008, 1, 1, 0, 0, 0));
    // A Sunday closes its week: 2 March 2008 goes back six days, over the leap day, to Monday 25
    // February.
    const CTodayHelper sunday(COleDateTime(2008, 3, 2, 0, 0, 0));
    EXPECT_EQ(sunday.GetFirstDayOfThisWeek(), COleDateTime(2008, 2, 25, 0, 0, 0));
}

TEST(CLocaleHelper, PicturesComeFromTheSystemsLocale) {
    CLocaleHelper unknown;
    unknown.SetLocale(0x7777);  // no locale of the suite's
    EXPECT_TRUE(unknown.GetShortDateFormat().IsEmpty());
    EXPECT_TRUE(unknown.GetTimeFormatW().IsEmpty());
    // Only a probe, freed at once: without this locale the pictures below have nothing to match.
    locale_t us = ::newlocale(LC_TIME_MASK, "en_US.UTF-8", static_cast<locale_t>(nullptr));
    if (!us) GTEST_SKIP() << "the system has no en_US locale";
    ::freelocale(us);
    CLocaleHelper helper;
    helper.SetLocale(0x0409);
    EXPECT_EQ(helper.GetShortDateFormat(), L"%m/%d/%Y");
    EXPECT_EQ(helper.GetTimeFormatW(), L"%r");
}
