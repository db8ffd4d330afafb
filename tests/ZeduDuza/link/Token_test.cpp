/*
 * Checks the cutting of answers into fields and the reading of decimal numbers. Each cut returns
 * the rest of the text after the delimiter, or null when there is none, and that result is fed to
 * the next cut, so one miss ends a whole chain.
 */
#include "link/Token.h"

#include <climits>
#include <gtest/gtest.h>

using zdz::GetToken;

TEST(GetToken, CutsAtTheWholeDelimiter) {
    struct Case { const wchar_t* text; const wchar_t* delimiter; const wchar_t* token; const wchar_t* rest; };
    const Case cases[] = {
        {L"12,34\r", L",", L"12", L"34\r"},
        {L"34\r", L"\r", L"34", L""},                          // empty rest, not null
        {L",5", L",", L"", L"5"},
        {L"\"a,b\",\"c\"", L"\",\"", L"\"a,b", L"c\""},         // a lone comma does not end the cut
        {L"no delimiter", L";", L"", nullptr},
        {L"", L",", L"", nullptr},
    };
    for (const auto& c : cases) {
        // Starts filled, so the rows without a delimiter prove that a miss empties the token.
        CString token(L"stale");
        const wchar_t* rest = GetToken(c.text, c.delimiter, token);
        EXPECT_EQ(token, c.token) << c.text;
        if (c.rest) {
            ASSERT_NE(rest, nullptr) << c.text;
            EXPECT_STREQ(rest, c.rest);
        } else {
            EXPECT_EQ(rest, nullptr) << c.text;
        }
    }
}

TEST(GetToken, IntegerFormStoresOnlyWhenTheDelimiterIsFound) {
    int value = 99;
    EXPECT_EQ(GetToken(L"no comma", L",", &value), nullptr);
    EXPECT_EQ(value, 99);
    // An empty token still counts as found: it is stored as 0 and the rest is returned.
    EXPECT_STREQ(GetToken(L",5", L",", &value), L"5");
    EXPECT_EQ(value, 0);
    std::uint32_t u = 1;
    EXPECT_STREQ(GetToken(L"-1,", L",", &u), L"");
    EXPECT_EQ(u, 0xFFFFFFFFu);  // 32 bits, whatever the width of long
    EXPECT_EQ(GetToken(nullptr, L",", &value), nullptr);
}

TEST(GetToken, ABrokenChainStaysBroken) {
    const wchar_t* p = L"+CPBR: 1,2";
    CString header, a, b;
    int n = 7;
    p = GetToken(p, L": ", header);
    p = GetToken(p, L",", a);
    p = GetToken(p, L",", b);   // the last field has no comma after it
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(b, L"");
    // The null from the missing comma goes in again, so n keeps its 7.
    p = GetToken(p, L",", &n);
    EXPECT_EQ(n, 7);
}

TEST(ParseDecimal, ReadsLikeTheRuntimeButClamps) {
    struct Case { const wchar_t* text; int value; };
    // Leading blanks and one sign are taken and reading stops at the first other character, so "-
    // 5" gives 0. One past INT_MAX stays INT_MAX instead of wrapping.
    const Case cases[] = {
        {L"42", 42}, {L"  -17x", -17}, {L"+8", 8}, {L"", 0}, {L"abc", 0}, {L"\t3 4", 3},
        {L"2147483647", INT_MAX}, {L"2147483648", INT_MAX}, {L"99999999999999999999999", INT_MAX},
        {L"-2147483648", INT_MIN}, {L"-99999999999999999999", INT_MIN}, {L"- 5", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(zdz::ParseDecimal(c.text), c.value) << c.text;
}
