#include "link/Completion.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// The length passed is wire.size(), so embedded zeros count and the byte after the text is not a
// terminator.
int Check(const std::string& wire, int& flag1) {
    std::string buffer = wire + '\xAA';  // one byte of room past the end, never read
    return zdz::CheckTextEnd(reinterpret_cast<const unsigned char*>(buffer.data()), wire.size(), flag1);
}

}  // namespace

TEST(CheckTextEnd, CompletionRules) {
    struct Case { std::string wire; int result; };
    // A bare ERROR finishes at once, but a CME or CMS line needs its line ending, since after "10"
    // another digit could still follow. The explicit length 7 keeps the trailing zero in the
    // string.
    const Case cases[] = {
        {"\r\nOK\r\n", 0},
        {"\r\nOK\r", 1},
        {"OK\r\n", 0},
        {"K\r\n", 1},
        {std::string("\r\nOK\r\n\0", 7), 0},
        {"\r\nOK\r\n\r\n", 0},
        {"\r\nMENU\r\n", 0},
        {"NU\r\n", 1},
        {"\r\n##>\r\n", 0},
        {"\r\n+CME ERROR: 10", 1},
        {"\r\n+CME ERROR: 10\r\n", 0},
        {"\r\n+CMS ERROR: 321", 1},
        {"\r\n+CMS ERROR: 321\r\n", 0},
        {"\r\nERROR", 0},
        {"ERROR", 0},
        {"xxQCDMGyy", 0},
        {"", 1},
        {"\r\n#PBOKR: 1,1,0,\"Z", 1},
        // A field that holds the word is not the handset's error answer.
        {"\r\n#PSRMR: 1,\"MY ERROR LOG\",\"", 1},
        {"\r\n#PBOKR: 3,3,0,\"x\",\"+CME ERROR\",\"", 1},
        {"\r\n#PSRMR: 1,\"ERROR\"\r\n", 1},
        {"\r\n#PSRMR: 1,\"text\r\nERROR", 0},   // ... but a line that begins with it is
    };
    for (const auto& c : cases) {
        // Starting from 5, neither 0 nor 1, exposes any write to the flag.
        int flag1 = 5;
        EXPECT_EQ(Check(c.wire, flag1), c.result) << testing::PrintToString(c.wire);
        EXPECT_EQ(flag1, 5) << testing::PrintToString(c.wire);
    }
}

TEST(CheckTextEnd, HashOkEndingSetsTheFlag) {
    int flag1 = 0;
    EXPECT_EQ(Check("\r\n#OK#\r\n", flag1), 0);
    EXPECT_EQ(flag1, 1);
    flag1 = 0;
    EXPECT_EQ(Check("\r\nOK\r\n", flag1), 0);
    EXPECT_EQ(flag1, 0);
}

TEST(IsErrorAnswer, OnlyALineThatBeginsWithTheWord) {
    struct Case { const wchar_t* text; bool error; };
    const Case cases[] = {
        {L"\r\nERROR\r\n", true}, {L"ERROR", true}, {L"\r\n+CME ERROR: 3\r\n", true},
        {L"\n+CMS ERROR: 500\r\n", true}, {L"\r\nOK\r\n", false}, {L"", false},
        {L"\r\n#PISHR: 1,\"ERROR in memo\",\r\nOK\r\n", false}, {L"TERROR", false},
    };
    for (const auto& c : cases) EXPECT_EQ(zdz::IsErrorAnswer(c.text), c.error) << testing::PrintToString(std::wstring(c.text));
    // A null pointer is accepted and counts as no error.
    EXPECT_FALSE(zdz::IsErrorAnswer(nullptr));
}

TEST(IsOkAlone, OneOkLineAndNothingElse) {
    struct Case {
        const wchar_t* reply;
        bool alone;
    };
    const Case cases[] = {
        {L"\r\nOK\r\n", true}, {L"OK", true}, {L"\n\nOK", true}, {L"OK\r\n\r\n", true},
        {nullptr, false}, {L"", false}, {L"\r\n\r\n", false}, {L"\r\nOK\r\nOK\r\n", false},
        {L"\r\n#PBOKR: 1,\"A\"\r\n\r\nOK\r\n", false}, {L"\r\nOK\r\nx", false}, {L"\r\nOKAY\r\n", false},
        {L"\r\n OK\r\n", false}, {L"\r\nok\r\n", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zdz::IsOkAlone(c.reply), c.alone) << (c.reply ? testing::PrintToString(std::wstring(c.reply)) : "null");
}
