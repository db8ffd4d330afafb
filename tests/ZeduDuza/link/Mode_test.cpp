/*
 * Checks how a raw answer is sorted into a phone status and how a mode becomes a command.
 */
#include "link/Mode.h"

#include <gtest/gtest.h>

TEST(ClassifyModeAnswer, WireAnswers) {
    struct Case { const wchar_t* answer; EPhoneStatus status; };
    // Where two words meet, MENU wins over LOCK and LOCK over ERROR. An answer with none of them
    // in a place that counts, even an empty one, is OK.
    const Case cases[] = {
        {L"\r\nOK\r\n", PHONE_STATUS_OK},
        {L"\r\nMENU\r\n", PHONE_STATUS_MENU},
        {L"\r\nLOCK\r\nOK\r\n", PHONE_STATUS_LOCK},
        {L"\r\nERROR\r\n", PHONE_STATUS_ERROR},
        {L"ERROR", PHONE_STATUS_ERROR},  // "RROR" is found at position 1
        {L"\r\n+CME ERROR: 3\r\n", PHONE_STATUS_ERROR},
        {L"\r\nLOCK MENU\r\nOK\r\n", PHONE_STATUS_MENU},
        {L"\r\nERROR LOCK\r\n", PHONE_STATUS_LOCK},
        {L"MENU\r\nOK\r\n", PHONE_STATUS_OK},  // a word at the very start does not count
        {L"LOCK", PHONE_STATUS_OK},
        {L"OK\r\n", PHONE_STATUS_OK},
        {L"", PHONE_STATUS_OK},
        {L"M", PHONE_STATUS_OK},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zdz::ClassifyModeAnswer(c.answer), c.status) << testing::PrintToString(std::wstring(c.answer));
}

TEST(FormatModeCommand, TheModeTravelsAsItsNumber) {
    EXPECT_EQ(zdz::FormatModeCommand(SYNC_MODE_PC), L"AT#PMODE=1\r");
    // A negative value keeps its sign, so the number has to be printed as signed.
    EXPECT_EQ(zdz::FormatModeCommand(static_cast<sync_mode_enum_type>(-2)), L"AT#PMODE=-2\r");
}
