#pragma once
// Small value classes the agents use for locale pictures and reference dates.

#include "framework/COleDateTime.h"

#include <cstdint>

class CLocaleHelper {
public:
    void SetLocale(std::uint32_t locale) { m_lcid = locale; }
    std::uint32_t GetLocale() const { return m_lcid; }
    // The locale's pictures as the system's locale data gives them ("%m/%d/%y", "%r");
    // empty when the system has no data for the locale.
    CString GetShortDateFormat() const;
    CString GetTimeFormatW() const;

    std::uint32_t m_lcid = 0;
};

class CTodayHelper {
public:
    CTodayHelper();  // from the current local date
    explicit CTodayHelper(const COleDateTime& today);
    ~CTodayHelper() = default;

    COleDateTime GetToday() const { return m_today; }
    COleDateTime GetFirstDayOfThisWeek() const { return m_thisWeek; }  // weeks start on Monday
    COleDateTime GetFirstDayOfNextWeek() const { return m_nextWeek; }
    COleDateTime GetFirstDayOfThisMonth() const { return m_thisMonth; }
    COleDateTime GetFirstDayOfNextMonth() const { return m_nextMonth; }

private:
    COleDateTime m_today, m_thisWeek, m_nextWeek, m_thisMonth, m_nextMonth;
};
