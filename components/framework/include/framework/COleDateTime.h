#pragma once
// Date-time value: days since 30 December 1899 as a double, with a status.
// Before that day the integer part counts back while the fraction is still the time of day
// (-1.25 is 29 December 1899, 06:00).

#include <zeduduza/framework/CString.h>

class COleDateTime {
public:
    enum DateTimeStatus { valid = 0, invalid = 1, null = 2 };

    COleDateTime() = default;
    COleDateTime(double days) : m_dt(days) {}
    COleDateTime(int year, int month, int day, int hour, int minute, int second) {
        SetDateTime(year, month, day, hour, minute, second);
    }

    // 0 on success; an unrepresentable date or time makes the value invalid and returns 1.
    int SetDateTime(int year, int month, int day, int hour, int minute, int second);
    int SetDate(int year, int month, int day) { return SetDateTime(year, month, day, 0, 0, 0); }

    DateTimeStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeStatus status) { m_status = status; }
    double Days() const { return m_dt; }
    operator double() const { return m_dt; }

    // -1 when the value is not valid.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const;  // 1 = Sunday
    int GetDayOfYear() const;

    // strftime-style codes; "Invalid DateTime" for an invalid value, empty for null.
    CString Format(const wchar_t* format) const;

    static COleDateTime GetCurrentTime();  // local time, whole seconds

    friend bool operator==(const COleDateTime& a, const COleDateTime& b) {
        return a.m_status == b.m_status && a.m_dt == b.m_dt;
    }

    double m_dt = 0.0;
    DateTimeStatus m_status = valid;

private:
    struct Parts { int year, month, day, hour, minute, second, weekday, yearday; };
    bool Split(Parts& out) const;
};
