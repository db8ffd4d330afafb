/*
 * Keeps the texts in one constant table and finds them by a linear search, so lookups do not
 * depend on row order. The category texts are four such lookups on consecutive ids.
 */
#include "res/Strings.h"

namespace zdz::res {

namespace {

constexpr StringEntry kTable[] = {
    {100, L"Personal"},
    {101, L"Business"},
    {102, L"Anniversary"},
    {103, L"Event"},
    {104, L"\u0928\u093f\u091c\u0940"},                          // निजी
    {105, L"\u0935\u094d\u092f\u093e\u092a\u093e\u0930"},          // व्यापार
    {106, L"\u0938\u093e\u0932\u0917\u093f\u0930\u0939"},          // सालगिरह
    {107, L"\u0907\u0935\u0947\u0902\u091f"},                      // इवेंट
};

}  // namespace

std::span<const StringEntry> StringTable() { return kTable; }

CString LoadString(unsigned id) {
    for (const auto& entry : kTable)
        if (entry.id == id) return entry.text;
    return {};
}

std::array<CString, 4> CategoryTexts(unsigned long locale) {
    // A locale other than 1081 gets English; for 1081, k = 2 loads id 106.
    const unsigned first = locale == kLocaleHindi ? kCategoryHindi : kCategoryEnglish;
    std::array<CString, 4> texts;
    for (unsigned k = 0; k < 4; ++k) texts[k] = LoadString(first + k);
    return texts;
}

}  // namespace zdz::res
