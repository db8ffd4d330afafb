#pragma once
// The library's string resources: one table of language 1042, texts by id.

#include "framework/CString.h"

#include <array>
#include <span>

namespace zdz::res {

inline constexpr unsigned kStringTableLanguage = 1042;

struct StringEntry {
    unsigned id;
    const wchar_t* text;
};

// The schedule's category texts: ids 100 to 103 in English, 104 to 107 in Hindi, each set in
// category number order (personal, business, anniversary, event).
inline constexpr unsigned kCategoryEnglish = 100;
inline constexpr unsigned kCategoryHindi = 104;
// The application locale that takes the Hindi set.
inline constexpr unsigned long kLocaleHindi = 1081;

std::span<const StringEntry> StringTable();
// The text of an id; empty when the table has none.
CString LoadString(unsigned id);

// The four category texts for an application locale.
std::array<CString, 4> CategoryTexts(unsigned long locale);

}  // namespace zdz::res
