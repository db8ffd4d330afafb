// What a memory keeps of a contact, and when a value the handset holds is the one it was given:
// no link, the limits given as the handset would report them.

#include "phonebook/MemoryForm.h"

#include <gtest/gtest.h>

using zdz::KeptField;
using zdz::MemoryForm;

namespace {

KeptField F(const wchar_t* value, int limit = 0, bool dropsWhenLong = false, bool type = false) {
    KeptField f;
    f.value = value;
    f.limit = limit;
    f.dropsWhenLong = dropsWhenLong;
    f.type = type;
    return f;
}

// The SIM's limits of the sample handset: a name of 14 characters, a number of 20.
const SPboInfo kSim{10, 2, 20, 0, 14, 0, 0};
const SPboInfo kMemory{20, 2, 40, 50, 30, 100, 128};

}  // namespace

TEST(MemoryForm, AValueCutByTheMemorysLimitIsTheValueGiven) {
    struct Case { const char* what; KeptField held, given; bool holds; };
    const Case cases[] = {
        {"the same", F(L"Ana"), F(L"Ana", 14), true},
        {"cut to the limit", F(L"Maximilian Mus"), F(L"Maximilian Mustermann", 14), true},
        {"cut shorter than the limit says", F(L"Maximilian"), F(L"Maximilian Mustermann", 14), true},
        {"a shorter value where the given one fits", F(L"Max"), F(L"Maximilian", 14), false},
        {"another value", F(L"Maximiliane Mu"), F(L"Maximilian Mustermann", 14), false},
        {"no limit said: any cut", F(L"Maxi"), F(L"Maximilian Mustermann"), true},
        {"no limit said: not emptied", F(L""), F(L"Maximilian Mustermann"), false},
        {"an e-mail over its limit dropped", F(L""), F(L"a-very-long-address@example.org", 10, true), true},
        {"an e-mail within its limit dropped", F(L""), F(L"a@b.org", 10, true), false},
        {"a name over its limit emptied", F(L""), F(L"Maximilian Mustermann", 14), false},
        {"a type kept", F(L"3", 0, false, true), F(L"3", 0, false, true), true},
        {"a type changed", F(L"2", 0, false, true), F(L"3", 0, false, true), false},
    };
    for (const Case& c : cases) EXPECT_EQ(MemoryForm::Holds(c.held, c.given), c.holds) << c.what;
}

TEST(MemoryForm, TheSimKeepsANameAndTheFirstNumber) {
    const MemoryForm sim(true, true, kSim);
    CPboItem given;
    given.m_strName = L"Maximilian Mustermann";
    given.m_strNumber3 = L"0303333";
    given.m_strNumber4 = L"0304444";
    given.m_strEmail1 = L"max@example.org";
    const CPboItem kept = sim.Kept(given);
    EXPECT_EQ(kept.m_strName, CString(L"Maximilian Mus"));
    EXPECT_EQ(kept.m_strNumber1, CString(L"0303333"));
    EXPECT_TRUE(kept.m_strNumber4.IsEmpty());
    EXPECT_TRUE(kept.m_strEmail1.IsEmpty());
    // The SIM's copy is the PC's contact; an e-mail or a further number changes nothing there.
    EXPECT_TRUE(sim.Same(kept, given));
    EXPECT_EQ(sim.Print(kept), sim.Print(given));
    CPboItem other = given;
    other.m_strEmail1 = L"max@example.net";
    other.m_strNumber4 = L"0";
    EXPECT_EQ(sim.Print(other), sim.Print(given));
    other.m_strNumber3 = L"0303334";
    EXPECT_NE(sim.Print(other), sim.Print(given));
    EXPECT_FALSE(sim.Same(kept, other));
}

TEST(MemoryForm, TheHandsetMemoryKeepsEveryFieldAndTypesWhereTheModelDoes) {
    CPboItem given;
    given.m_strName = L"Zoë";
    given.m_strNumber2 = L"0171555";
    given.m_nNumberType2 = 3;
    given.m_strNote = L"a\r\nb";
    CPboItem held = given;
    held.m_strNote = L"a\nb";  // the handset's line end
    const MemoryForm typed(false, true, kMemory), plain(false, false, kMemory);
    EXPECT_TRUE(typed.Same(held, given));
    held.m_nNumberType2 = 5;
    EXPECT_FALSE(typed.Same(held, given));
    EXPECT_TRUE(plain.Same(held, given));
    // A type of a number that is not there is no change.
    held = given;
    held.m_nNumberType4 = 2;
    EXPECT_TRUE(typed.Same(held, given));
    held.m_strNote = L"a\nc";
    EXPECT_FALSE(plain.Same(held, given));
}
