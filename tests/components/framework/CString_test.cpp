#include "framework/CString.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

TEST(CString, FormatTakesWideStringsForPercentS) {
    CString name(L"Zoë"), out;
    // In standard wide printf a plain %s means a narrow string; here it takes wide text, and the
    // CString itself is passed without a cast.
    out.Format(L"AT#PBSCW=%d,\"%s\",%s\r", 7, name, L"0123");
    EXPECT_EQ(out, L"AT#PBSCW=7,\"Zoë\",0123\r");
    out.Format(L"[%5s|%-3s|%c|%%|%ls]", L"ab", L"x", L'Q', L"wide");
    EXPECT_EQ(out, L"[   ab|x  |Q|%|wide]");
    out.Format(L"%02d%x%lu", 5, 255u, 40000000000ul);
    EXPECT_EQ(out, L"05ff40000000000");
}

// The plain conversions are written without printf; each must read as printf writes it, and a
// format that turns out not to be plain (a width after a plain conversion) from its first
// argument again.
TEST(CString, PlainConversionsReadAsPrintfWritesThem) {
    for (const int value : {0, 7, -1, 10, 4096, -65535, INT_MAX, INT_MIN}) {
        CString out;
        out.Format(L"=%d;", value);
        EXPECT_EQ(out, CString(L"=" + std::to_wstring(value) + L";")) << value;
    }
    CString out;
    out.Format(L"%c%s%%%d", L'Z', L"oë", 1);
    EXPECT_EQ(out, L"Zoë%1");
    out.Format(L"%d,%3d,%s", 12, 5, L"x");
    EXPECT_EQ(out, L"12,  5,x");
    out.Format(L"%s|%d", static_cast<const wchar_t*>(nullptr), 3);
    EXPECT_EQ(out, L"(null)|3");
}

TEST(CString, FormatGrowsPastAnyFixedBuffer) {
    const std::wstring big(100000, L'x');
    CString out;
    out.Format(L"<%s>", big.c_str());
    EXPECT_EQ(out.GetLength(), 100002);
}

TEST(CString, SearchingAndCutting) {
    const CString s(L"AT#PBOKR=12");
    EXPECT_EQ(s.Find(L"PB"), 3);
    // Starting at 4 passes over the match, which begins at 3.
    EXPECT_EQ(s.Find(L"PB", 4), -1);
    EXPECT_EQ(s.Find(L'='), 8);
    EXPECT_EQ(s.Find(L"x", 99), -1);
    EXPECT_EQ(s.Left(2), L"AT");
    EXPECT_EQ(s.Left(-1), L"");
    EXPECT_EQ(s.Left(99), s);
    EXPECT_EQ(s.Mid(9), L"12");
    EXPECT_EQ(s.Mid(9, 1), L"1");
    EXPECT_EQ(s.Mid(50, 2), L"");
    // A negative start is treated as 0 and the length is kept, so two characters still come out.
    EXPECT_EQ(s.Mid(-3, 2), L"AT");
}

TEST(CString, Editing) {
    CString s(L"a\rb\rc");
    EXPECT_EQ(s.Remove(L'\r'), 2);
    EXPECT_EQ(s, L"abc");
    CString t(L"/op:load /mem:me");
    t.MakeUpper();
    EXPECT_EQ(t, L"/OP:LOAD /MEM:ME");
    EXPECT_EQ(t.Replace(L"/", L"--"), 2);
    EXPECT_EQ(t, L"--OP:LOAD --MEM:ME");
    EXPECT_EQ(t.Replace(L"", L"x"), 0);
    EXPECT_EQ(CString(L"Tx-310 North_Alpha").CompareNoCase(L"TX-310 NORTH_ALPHA"), 0);
    EXPECT_LT(CString(L"a").Compare(L"b"), 0);
    EXPECT_TRUE(CString().IsEmpty());
}

TEST(CString, Utf8KeepsBytesThatDoNotDecode) {
    EXPECT_EQ(FromUtf8("Zo\xC3\xAB"), L"Zoë");
    EXPECT_EQ(FromUtf8("a\xE9z"), std::wstring(L"a\u00E9z"));      // Latin-1 byte kept
    EXPECT_EQ(FromUtf8("\xC3"), std::wstring(L"\u00C3"));          // cut sequence kept
    EXPECT_EQ(FromUtf8("\xC0\xAF"), std::wstring(L"\u00C0\u00AF"));  // overlong form refused
    EXPECT_EQ(ToUtf8(L"Zoë €"), "Zo\xC3\xAB \xE2\x82\xAC");
    EXPECT_EQ(FromUtf8(ToUtf8(L"\U0001F600")), L"\U0001F600");
}

// Both encoders (the returned string and the reused buffer the database writes through) make
// the same bytes, the buffer keeping nothing of a longer text before it.
TEST(CString, Utf8EncodingOfEveryRange) {
    struct Case {
        std::wstring text;
        std::string bytes;
    };
    const Case cases[] = {
        {L"", ""},
        {L"plain", "plain"},
        {std::wstring(L"nul\0after", 9), std::string("nul\0after", 9)},
        {L"\u007F\u0080\u07FF\u0800\uFFFF", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {L"\U00010000\U0010FFFF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {std::wstring(1, static_cast<wchar_t>(0xD800)) + L"x" + std::wstring(1, static_cast<wchar_t>(0xDFFF)),
         "\xEF\xBF\xBDx\xEF\xBF\xBD"},  // lone surrogates
        {std::wstring(1, static_cast<wchar_t>(0x110000)) + std::wstring(1, static_cast<wchar_t>(-1)),
         "\xEF\xBF\xBD\xEF\xBF\xBD"},  // past Unicode, and a negative wide character
    };
    // Filled before the first case, whose text is empty, so anything left over shows at once.
    std::string buffer = std::string(64, 'z');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(ToUtf8(c.text), c.bytes);
        ToUtf8(c.text, buffer);
        EXPECT_EQ(buffer, c.bytes);
    }
}
