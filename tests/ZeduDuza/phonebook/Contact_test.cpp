/*
 * Checks conversions around phonebook entries with fixed inputs and no scripted handset: number
 * types between handset and PC codes, the bracketed type prefix in front of a number, the packed
 * item ID and the lookup of models by name. Writing and parsing the prefix are tested apart, each
 * with its own app object, so no test depends on another.
 */
#include "app/BaseApp.h"
#include "phonebook/PboItem.h"

#include <gtest/gtest.h>

TEST(ReGenerateType, BothDirections) {
    CBaseApp app;
    struct Case { int code; ETargetType target; int result; };
    // The two directions undo each other for codes 0 to 4: 3 becomes 5 for the PC, and 5 becomes 3
    // again. Unknown codes give -1 towards the PC and 16 otherwise.
    const Case cases[] = {
        {0, TARGET_PC, 1}, {1, TARGET_PC, 2}, {2, TARGET_PC, 3}, {3, TARGET_PC, 5}, {4, TARGET_PC, 4},
        {5, TARGET_PC, -1}, {-1, TARGET_PC, -1},
        {1, TARGET_ME, 0}, {2, TARGET_SM, 1}, {3, TARGET_ME, 2}, {4, TARGET_ALL, 4}, {5, TARGET_ME, 3},
        {0, TARGET_ME, 16}, {6, TARGET_NONE, 16},
    };
    for (const auto& c : cases) EXPECT_EQ(app.ReGenerateType(c.code, c.target), c.result) << c.code << ' ' << c.target;
}

TEST(MakeItemType, PrefixesTypedNumbersOnce) {
    CBaseApp app;
    CPboItem item;
    // Types 0 and -1 add no prefix, while a positive type adds one even to an empty number.
    const int types[] = {1, 0, -1, 2, 5};
    const wchar_t* numbers[] = {L"111", L"222", L"333", L"", L"555"};
    for (int k = 1; k <= 5; ++k) {
        item.NumberType(k) = types[k - 1];
        item.Number(k) = numbers[k - 1];
    }
    app.MakeItemType(item);
    EXPECT_EQ(item.m_strNumber1, L"[1]111");
    EXPECT_EQ(item.m_strNumber2, L"222");
    EXPECT_EQ(item.m_strNumber3, L"333");
    EXPECT_EQ(item.m_strNumber4, L"[2]");
    EXPECT_EQ(item.m_strNumber5, L"[5]555");
    EXPECT_EQ(item.m_nNumberType5, 5);
    // An existing prefix is not recognised, so each further call adds another.
    app.MakeItemType(item);
    EXPECT_EQ(item.m_strNumber1, L"[1][1]111");
}

TEST(ParseDFNumber, SplitsTypeAndNumber) {
    CBaseApp app;
    struct Case { const wchar_t* text; int type; const wchar_t* number; };
    // Without a complete bracket pair the type is 0 and the number empty, so "0123" is not kept. A
    // type too large for an int stops at 2147483647.
    const Case cases[] = {
        {L"[3]0123", 3, L"0123"}, {L"[12]+4930", 12, L"+4930"}, {L"x[2]55", 2, L"55"},
        {L"0123", 0, L""}, {L"[3", 0, L""}, {L"[]7", 0, L"7"}, {L"[99999999999]1", 2147483647, L"1"},
    };
    for (const auto& c : cases) {
        // Starting values that no case expects, to show that both outputs are overwritten.
        int type = -7;
        CString number(L"stale");
        app.ParseDFNumber(c.text, type, number);
        EXPECT_EQ(type, c.type) << c.text;
        EXPECT_EQ(number, c.number) << c.text;
    }
}

TEST(PCSuiteID, PacksTypeStorageAndIndex) {
    const PCSuiteID sim(PCSUITE_PBO_SM, 42);
    EXPECT_EQ(sim.Index(), 42);
    EXPECT_EQ(sim.Storage(), STORAGE_SM);
    // The index keeps the low 16 bits: 0x12345 becomes 0x2345.
    EXPECT_EQ(PCSuiteID(PCSUITE_PBO_ME, 0x12345).Index(), 0x2345);
    EXPECT_EQ(PCSuiteID(PCSUITE_PBO_ME, 1).Storage(), STORAGE_ME);
}

TEST(LongRecordModel, ByName) {
    struct Case { const wchar_t* model; bool special; };
    const Case cases[] = {
        {L"QX-R204", true}, {L"qx-r204b", true}, {L"R204", false}, {L"R204-R204", false},
        {L"TX-310 NORTH_ALPHA", true}, {L"tx-310 north_alpha", true}, {L"TX-310", false}, {L"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(zdz::IsLongRecordModel(c.model), c.special) << c.model;
    // The form that looks in the name as it stands: lower case does not count, the exact name does.
    const Case asIs[] = {{L"QX-R204", true}, {L"qx-r204b", false}, {L"R204", false}, {L"tx-310 north_alpha", true}};
    for (const auto& c : asIs) EXPECT_EQ(zdz::IsLongRecordModel(c.model, zdz::ModelCase::AsIs), c.special) << c.model;
}
