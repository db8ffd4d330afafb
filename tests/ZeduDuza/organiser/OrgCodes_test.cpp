// The correspondences, one table each, both directions; the record's key; the category texts.

#include "organiser/OrgCodes.h"
#include "res/Strings.h"
#include "support/TempDir.h"
#include "vllib/VLLib.h"

#include <gtest/gtest.h>

using namespace zdz::org;

namespace {

// A pair that converts both ways without loss.
struct Both {
    int handset, pc;
};
// A conversion checked in one direction only: from is a handset code when reading and a PC code
// when writing.
struct OneWay {
    int from, to;
};

// Runs one alarm table through both conversions. The pairs must hold in either direction; the
// other two lists cover codes without a partner, where the result is a fallback that need not lead
// back to the code it came from.
void Check(const AlarmCoding& coding, std::initializer_list<Both> pairs, std::initializer_list<OneWay> reading,
           std::initializer_list<OneWay> writing) {
    for (const auto& p : pairs) {
        EXPECT_EQ(AlarmToPc(coding, p.handset), p.pc) << "handset " << p.handset;
        EXPECT_EQ(AlarmToHandset(coding, p.pc), p.handset) << "pc " << p.pc;
    }
    for (const auto& r : reading) EXPECT_EQ(AlarmToPc(coding, r.from), r.to) << "reading " << r.from;
    for (const auto& w : writing) EXPECT_EQ(AlarmToHandset(coding, w.from), w.to) << "writing " << w.from;
}

}  // namespace

// Codes without a partner become 0 either way. Equal numbers do not mean equal alarms: handset
// code 2 is PC code 8, while PC code 2 has no handset code and is written as 0.
TEST(OrgCodes, LongRecordAlarm) {
    Check(kLongRecordAlarm, {{0, 0}, {1, 1}, {2, 8}, {3, 9}, {4, 10}}, {{5, 0}, {7, 0}, {-1, 0}},
          {{2, 0}, {5, 0}, {7, 0}, {11, 0}, {-1, 0}});
}

// Reading passes an unlisted handset code through unchanged, so 15 stays 15, while writing turns
// an unlisted PC code into 0. Reading is therefore not always reversible: handset code 2 reads as
// 2, and PC code 2 is written as 3.
TEST(OrgCodes, StandardScheduleAlarm) {
    Check(kStandardScheduleAlarm, {{0, 0}, {1, 11}, {3, 2}, {5, 3}, {10, 4}, {30, 5}, {60, 6}, {120, 7}},
          {{2, 2}, {15, 15}, {-3, -3}}, {{1, 0}, {8, 0}, {9, 0}, {10, 0}, {12, 0}, {-1, 0}});
}

TEST(OrgCodes, TaskAlarm) { Check(kTaskAlarm, {{0, 0}, {1, 1}, {2, 11}}, {{9, 0}, {3, 0}}, {{5, 0}, {2, 0}, {-1, 0}}); }

// Here the fallback for writing is 1, not 0: an unlisted handset code 7 is read as 7 but written
// back as 1.
TEST(OrgCodes, StandardCountdownAlarm) {
    Check(kStandardCountdownAlarm, {{0, 0}, {1, 1}}, {{7, 7}}, {{7, 1}, {-2, 1}, {11, 1}});
}

// The class decides what a repeat code means: handset code 1 is PC code 1 for a schedule entry and
// 5 for an anniversary. An unlisted code reads as -1 and is written as 0, so the two fallbacks
// differ.
TEST(OrgCodes, RepeatCodes) {
    struct Case {
        OrgClass cls;
        int handset, pc;
    };
    const Case both[] = {{ORG_SCHEDULE, 1, 1}, {ORG_SCHEDULE, 2, 2}, {ORG_SCHEDULE, 3, 3}, {ORG_SCHEDULE, 4, 4},
                         {ORG_ANNIVERSARY, 1, 5}, {ORG_ANNIVERSARY, 2, 4}};
    for (const auto& c : both) {
        EXPECT_EQ(RepeatToPc(c.cls, c.handset), c.pc);
        EXPECT_EQ(RepeatToHandset(c.cls, c.pc), c.handset);
    }
    const Case reading[] = {{ORG_SCHEDULE, 0, -1}, {ORG_SCHEDULE, 5, -1}, {ORG_ANNIVERSARY, 3, -1}, {ORG_ANNIVERSARY, 0, -1}};
    for (const auto& c : reading) EXPECT_EQ(RepeatToPc(c.cls, c.handset), c.pc);
    // The last number is the input here and the middle one the expected 0. PC code 5 belongs to
    // anniversaries and 1 to schedule entries, so each is refused under the other class; a to-do
    // has no repetition at all.
    const Case writing[] = {{ORG_SCHEDULE, 0, -1}, {ORG_SCHEDULE, 0, 0},   {ORG_SCHEDULE, 0, 5},
                            {ORG_ANNIVERSARY, 0, 1}, {ORG_ANNIVERSARY, 0, -1}, {ORG_TASK, 0, 1}};
    for (const auto& c : writing) EXPECT_EQ(RepeatToHandset(c.cls, c.pc), 0) << c.cls << " " << c.pc;
}

TEST(OrgCodes, Capacities) {
    struct Case {
        OrgClass cls;
        int longRecord, standard;
    };
    // On a long record, anniversaries have the same 200 as the schedule whose slots they use. A
    // class outside the known ones gives -1, which cannot be mistaken for a size.
    const Case cases[] = {{ORG_SCHEDULE, 200, 20}, {ORG_ANNIVERSARY, 200, 9}, {ORG_TASK, 20, 20},
                          {ORG_ALARM, 9, 9},       {ORG_MEMO, 10, 10},        {ORG_COUNTDOWN, 30, 20},
                          {static_cast<OrgClass>(6), -1, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(CapacityOf(c.cls, true), c.longRecord) << c.cls;
        EXPECT_EQ(CapacityOf(c.cls, false), c.standard) << c.cls;
    }
}

TEST(OrgCodes, Kinds) {
    struct Case {
        const char* word;
        OrgClass cls;
        pim_operate_type walk;
        const wchar_t* read;
    };
    const Case cases[] = {{"schedule", ORG_SCHEDULE, PIM_OP_SCHEDULE, L"AT#PISHR"},
                          {"countdown", ORG_COUNTDOWN, PIM_OP_COUNTDOWN, L"AT#PIDYR"},
                          {"todo", ORG_TASK, PIM_OP_TASK, L"AT#PITDR"},
                          {"memo", ORG_MEMO, PIM_OP_MEMO, L"AT#PIMMR"}};
    for (const auto& c : cases) {
        const KindInfo* kind = KindNamed(c.word);
        ASSERT_TRUE(kind) << c.word;
        // Pointers are compared, not contents, so the lookups by word, by class and by walk must
        // all lead to the same table entry.
        EXPECT_EQ(kind, KindOf(c.cls));
        EXPECT_EQ(kind, KindOf(c.walk));
        EXPECT_STREQ(kind->read, c.read);
    }
    EXPECT_FALSE(KindNamed("alarm"));
    // Anniversaries have no kind of their own, as they travel with the schedule; a caller must
    // expect null for such a class.
    EXPECT_FALSE(KindOf(ORG_ANNIVERSARY));
    EXPECT_FALSE(KindOf(static_cast<pim_operate_type>(7)));
}

TEST(OrgRecord, KeyFields) {
    COrgItem item;
    item.m_ID = COrgItem::MakeKey(12, ORG_TASK, 1);
    // The key packs the slot into bits 0 to 15, the class into bits 16 to 23 and the kind into
    // bits 24 to 31, here 0x0102000C.
    EXPECT_EQ(item.m_ID, 12u | 2u << 16 | 1u << 24);
    // Without the cut to 16 bits, the extra bit would land in the class field and turn class 2
    // into 3.
    item.SetIndex(0x1FFFF);  // only 16 bits of a slot number fit
    EXPECT_EQ(item.Index(), 0xFFFF);
    EXPECT_EQ(item.Class(), ORG_TASK);
    EXPECT_EQ(item.Kind(), 1);
    item.SetClass(ORG_COUNTDOWN);
    item.SetKind(0xAB);
    // Each setter clears its field before filling it; merely adding the bits of class 5 to those
    // of class 2 would leave 7.
    EXPECT_EQ(item.m_ID, 0xFFFFu | 5u << 16 | 0xABu << 24);

    // Changing the copy must leave the original as it was, and a date never set has the status
    // null.
    COrgItem copy = item;
    copy.m_strText = L"changed";
    copy.m_dtStart = COleDateTime(2007, 1, 1, 0, 0, 0);
    EXPECT_EQ(item.m_strText, L"");
    EXPECT_EQ(item.m_dtStart.GetStatus(), COleDateTime::null);
}

TEST(OrgRecord, CategoryTextsByLocale) {
    struct Case {
        unsigned long locale;
        const wchar_t* texts[4];
    };
    const Case cases[] = {
        {0x0409, {L"Personal", L"Business", L"Anniversary", L"Event"}},
        {0x0407, {L"Personal", L"Business", L"Anniversary", L"Event"}},
        {1081, {L"\u0928\u093f\u091c\u0940", L"\u0935\u094d\u092f\u093e\u092a\u093e\u0930",
                L"\u0938\u093e\u0932\u0917\u093f\u0930\u0939", L"\u0907\u0935\u0947\u0902\u091f"}},
    };
    for (const auto& c : cases) {
        const auto texts = zdz::res::CategoryTexts(c.locale);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(texts[k], c.texts[k]) << c.locale << " " << k;
    }
    EXPECT_EQ(zdz::res::StringTable().size(), 8u);
    // An unknown id gives an empty text instead of an error.
    EXPECT_EQ(zdz::res::LoadString(99), L"");
    EXPECT_EQ(zdz::res::kStringTableLanguage, 1042u);
}

TEST(OrgRecord, ApplicationLocaleSetting) {
    using testing_support::ScopedEnv;
    struct Case {
        const char *setting, *lcAll, *lang;
        unsigned long locale;
    };
    // The program's own setting comes before LC_ALL, and LC_ALL before LANG; an empty value passes
    // the choice on. An id may be decimal or hexadecimal, 0x439 being 1081, or a locale name.
    const Case cases[] = {
        {"1081", "", "en_US.UTF-8", 1081},
        {"0x439", "", "", 1081},
        {"hi_IN.UTF-8", "de_DE", "", 1081},
        {"", "", "hi_IN.UTF-8", 1081},
        {"", "hi_IN", "en_US", 1081},
        {"", "", "en_US.UTF-8", 0x0409},
        {"12abc", "", "de_DE", 0x0409},  // neither an id nor a name it knows
    };
    for (const auto& c : cases) {
        ScopedEnv setting("ZEDUDUZA_LOCALE", c.setting), all("LC_ALL", c.lcAll), lang("LANG", c.lang);
        EXPECT_EQ(vllib::GetAppLocale(), c.locale) << c.setting << " / " << c.lcAll << " / " << c.lang;
    }
}
