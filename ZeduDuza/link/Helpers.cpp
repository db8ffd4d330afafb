/*
 * Supplies a locale's date and time pictures, and the day, week and month bounds around a given
 * moment. The pictures are read from the C library's locale data at each call and come back in
 * strftime notation, empty when the id is not in the table or the system lacks that locale. The
 * bounds are worked out in the constructor, each at midnight.
 */
#include "link/Helpers.h"

#include <langinfo.h>
#include <locale.h>

#include <cmath>
#include <string>

namespace {

struct LocaleName {
    std::uint32_t lcid;
    const char* name;
};

// Locale ids of the suite's languages and the system's names for them.
constexpr LocaleName kLocales[] = {
    {0x0409, "en_US"}, {0x0809, "en_GB"}, {0x0407, "de_DE"}, {0x040C, "fr_FR"}, {0x0410, "it_IT"},
    {0x0C0A, "es_ES"}, {0x0413, "nl_NL"}, {0x0416, "pt_BR"}, {0x0816, "pt_PT"}, {0x041D, "sv_SE"},
    {0x0419, "ru_RU"}, {0x040D, "he_IL"}, {0x0412, "ko_KR"}, {0x0411, "ja_JP"}, {0x0804, "zh_CN"},
    {0x0404, "zh_TW"}, {0x0415, "pl_PL"}, {0x0405, "cs_CZ"}, {0x041F, "tr_TR"}, {0x0408, "el_GR"},
};

// The system's picture for one item of the locale, or empty.
CString Picture(std::uint32_t lcid, nl_item item) {
    const char* name = nullptr;
    // Only the low 16 bits, the language id, are compared: 0x00010407 still finds de_DE.
    for (const auto& l : kLocales)
        if (l.lcid == (lcid & 0xFFFF)) name = l.name;
    if (!name) return {};
    for (const char* suffix : {".UTF-8", ".utf8", ""}) {
        const std::string full = std::string(name) + suffix;
        locale_t loc = ::newlocale(LC_TIME_MASK, full.c_str(), static_cast<locale_t>(nullptr));
        if (!loc) continue;
        // Converted before freelocale, because the text nl_langinfo_l returns belongs to loc.
        CString picture(FromUtf8(::nl_langinfo_l(item, loc)));
        ::freelocale(loc);
        return picture.Left(79);  // the pictures fit 80 characters with the terminator
    }
    return {};
}

}  // namespace

CString CLocaleHelper::GetShortDateFormat() const { return Picture(m_lcid, D_FMT); }
CString CLocaleHelper::GetTimeFormatW() const { return Picture(m_lcid, T_FMT); }

CTodayHelper::CTodayHelper() : CTodayHelper(COleDateTime::GetCurrentTime()) {}

CTodayHelper::CTodayHelper(const COleDateTime& now) {
    m_today = COleDateTime(now.GetYear(), now.GetMonth(), now.GetDay(), 0, 0, 0);
    // Weeks begin on Monday: Monday (2) gives 7 % 7 = 0, while Sunday (1) gives 6 and so belongs
    // to the week begun six days earlier.
    const int sinceMonday = (now.GetDayOfWeek() + 5) % 7;  // GetDayOfWeek: 1 = Sunday
    m_thisWeek = COleDateTime(m_today.m_dt - sinceMonday);
    m_nextWeek = COleDateTime(m_thisWeek.m_dt + 7);
    m_thisMonth = COleDateTime(now.GetYear(), now.GetMonth(), 1, 0, 0, 0);
    // There is no month 13, so December rolls over to 1 January of the next year.
    const bool december = now.GetMonth() == 12;
    m_nextMonth = COleDateTime(now.GetYear() + (december ? 1 : 0), december ? 1 : now.GetMonth() + 1, 1, 0, 0, 0);
}
