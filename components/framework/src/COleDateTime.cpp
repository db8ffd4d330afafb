/*
 * Converts between calendar fields and a signed day count whose fraction is the time of day.
 * SetDateTime validates the fields and builds the number; Split does the reverse and is the shared
 * path behind the field getters and Format. Both measure from the same epoch, and before it the
 * fraction still counts forward from midnight, so the sign needs care in each direction.
 */
#include "framework/COleDateTime.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <cwchar>

namespace {

using namespace std::chrono;

constexpr sys_days kEpoch = sys_days{year{1899} / December / 30};
constexpr int kMinYear = 100, kMaxYear = 9999;

}  // namespace

int COleDateTime::SetDateTime(int y, int mo, int d, int h, int mi, int s) {
    // Negative values become 0 before the cast, since a negative int would turn into a huge
    // unsigned number; 0 is then refused as a month or day.
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo < 0 ? 0 : mo)},
                             day{static_cast<unsigned>(d < 0 ? 0 : d)}};
    if (y < kMinYear || y > kMaxYear || mo < 1 || d < 1 || !ymd.ok() || h < 0 || h > 23 || mi < 0 || mi > 59 ||
        s < 0 || s > 59) {
        // With a fixed number beside the status, two values that both failed here compare equal.
        m_dt = 0.0;
        m_status = invalid;
        return 1;
    }
    const double dayNumber = static_cast<double>((sys_days{ymd} - kEpoch).count());
    const double time = (h * 3600 + mi * 60 + s) / 86400.0;
    // Before the epoch the time is subtracted, so that it grows away from zero: day -1 at 06:00 is
    // -1 - 0.25 = -1.25.
    m_dt = dayNumber >= 0 ? dayNumber + time : dayNumber - time;
    m_status = valid;
    return 0;
}

bool COleDateTime::Split(Parts& out) const {
    if (m_status != valid || !std::isfinite(m_dt)) return false;
    // Outside the years 100 to 9999 the value has no calendar form.
    if (m_dt < -657435.0 || m_dt >= 2958466.0) return false;
    // Truncation goes toward zero, so -1.25 splits into day -1 and 0.25, or 21600 seconds, which
    // is 06:00; floor would give day -2.
    double whole = std::trunc(m_dt);
    long seconds = std::lround(std::fabs(m_dt - whole) * 86400.0);
    auto date = kEpoch + days{static_cast<long>(whole)};
    // Rounding to whole seconds can fill the day: a fraction of 0.999999 is 86399.91 seconds,
    // rounds to 86400 and becomes midnight of the next day.
    if (seconds >= 86400) { date += days{1}; seconds -= 86400; }
    const year_month_day ymd{date};
    const year_month_day jan1{ymd.year() / January / 1};
    out.year = static_cast<int>(ymd.year());
    out.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    out.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    out.hour = static_cast<int>(seconds / 3600);
    out.minute = static_cast<int>(seconds / 60 % 60);
    out.second = static_cast<int>(seconds % 60);
    out.weekday = static_cast<int>(weekday{date}.c_encoding());
    out.yearday = static_cast<int>((date - sys_days{jan1}).count());
    return true;
}

int COleDateTime::GetYear() const { Parts p; return Split(p) ? p.year : -1; }
int COleDateTime::GetMonth() const { Parts p; return Split(p) ? p.month : -1; }
int COleDateTime::GetDay() const { Parts p; return Split(p) ? p.day : -1; }
int COleDateTime::GetHour() const { Parts p; return Split(p) ? p.hour : -1; }
int COleDateTime::GetMinute() const { Parts p; return Split(p) ? p.minute : -1; }
int COleDateTime::GetSecond() const { Parts p; return Split(p) ? p.second : -1; }
int COleDateTime::GetDayOfWeek() const { Parts p; return Split(p) ? p.weekday + 1 : -1; }
int COleDateTime::GetDayOfYear() const { Parts p; return Split(p) ? p.yearday + 1 : -1; }

CString COleDateTime::Format(const wchar_t* format) const {
    // Tested before Split, which fails for null as well and would lead to the invalid text.
    if (m_status == null) return {};
    Parts p;
    if (!Split(p)) return CString(L"Invalid DateTime");
    std::tm tm{};
    tm.tm_year = p.year - 1900;
    tm.tm_mon = p.month - 1;
    tm.tm_mday = p.day;
    tm.tm_hour = p.hour;
    tm.tm_min = p.minute;
    tm.tm_sec = p.second;
    tm.tm_wday = p.weekday;
    tm.tm_yday = p.yearday;
    tm.tm_isdst = -1;
    // %Y always gives four digits, as the handset's date-time text needs for the years 100 to 999.
    std::wstring fmt;
    for (const wchar_t* f = format ? format : L""; *f; ++f) {
        if (f[0] == L'%' && f[1] == L'Y') {
            wchar_t year[8];
            std::swprintf(year, 8, L"%04d", p.year);
            fmt += year;
            ++f;
        } else {
            fmt += *f;
            // Copies the character after % together with it, so that in %%Y the second % is not
            // taken for the start of a year code.
            if (f[0] == L'%' && f[1]) fmt += *++f;
        }
    }
    wchar_t buf[256];
    // wcsftime returns 0 when the result and its terminator do not fit the buffer, which yields an
    // empty string.
    const size_t n = std::wcsftime(buf, sizeof buf / sizeof buf[0], fmt.c_str(), &tm);
    return CString(buf, static_cast<int>(n));
}

COleDateTime COleDateTime::GetCurrentTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return COleDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                        local.tm_sec);
}
