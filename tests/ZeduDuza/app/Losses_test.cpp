// What a handset did not keep of an entry, field by field, in the person's words; a field that
// differs only by its stored form is no loss. Each loss reaches the report given, the entry
// named.

#include "app/Losses.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Sets the name and first number and leaves the other fields at their defaults, so a case that
// changes one more field on one side expects a loss for that field alone.
CPboItem Contact(const wchar_t* name, const wchar_t* number) {
    CPboItem c;
    c.m_strName = name;
    c.m_strNumber1 = number;
    return c;
}

// One comparison: what was sent, what the handset kept, and the lines expected, in order. The flag
// sim applies the SIM's narrower limits; typed says whether the model keeps number types at all.
struct ContactCase {
    const char* what;
    CPboItem given, kept;
    bool sim, typed;
    Lines losses;
};

std::vector<ContactCase> ContactCases() {
    std::vector<ContactCase> cases;
    cases.push_back({"kept as given", Contact(L"Zoë", L"0301"), Contact(L"Zoë", L"0301"), false, true, {}});
    {
        // A line end and trailing blanks are the handset's stored form, not a loss.
        CPboItem given = Contact(L"Zoë", L"0301"), kept = Contact(L"Zoë  ", L"0301");
        given.m_strNote = L"one\r\ntwo";
        kept.m_strNote = L"one\ntwo";
        cases.push_back({"stored form only", given, kept, false, true, {}});
    }
    // "Zoë Adler" is the beginning of the name given, so this counts as a cut. The length is in
    // characters, not bytes: "ë" counts once, which makes nine.
    cases.push_back({"cut", Contact(L"Zoë Adler-Brandenburg", L"0301"), Contact(L"Zoë Adler", L"0301"), false, true,
                     {"name cut to 9 characters"}});
    // "0301" is not the beginning of "+49 301", so the line quotes the stored value instead of
    // giving a length.
    cases.push_back({"stored otherwise", Contact(L"Zoë", L"+49 301"), Contact(L"Zoë", L"0301"), false, true,
                     {"number 1 stored as '0301'"}});
    {
        CPboItem given = Contact(L"Zoë", L"0301"), kept = Contact(L"Zoë", L"0301");
        // The kept side stays empty, which is reported as not kept rather than as cut to 0
        // characters.
        given.m_strUrl = L"http://z.example";
        cases.push_back({"not kept", given, kept, false, true, {"web address not kept"}});
    }
    {
        CPboItem given = Contact(L"Zoë", L"0301"), kept = Contact(L"Zoë", L"0301");
        given.NumberType(1) = 2;  // home
        kept.NumberType(1) = 1;   // mobile
        // The pair is copied into the case, so the next line can use it again with typed off.
        // There the same difference in type is no loss.
        cases.push_back({"type", given, kept, false, true, {"number 1's type 'home' stored as 'cell'"}});
        cases.push_back({"type on a model that keeps none", given, kept, false, false, {}});
    }
    {
        CPboItem given = Contact(L"Ömer", L"0301"), kept = Contact(L"Ömer", L"0301");
        given.m_strNumber2 = L"0302";
        given.m_strEmail1 = L"o@example.org";
        // On the SIM each line also gives the reason, since the missing fields have no place
        // there.
        cases.push_back({"SIM", given, kept, true, false,
                         {"number 2 not kept (the SIM keeps one number)", "e-mail not kept (the SIM keeps a name and one number)"}});
    }
    {
        // The SIM's one number is the first one given, wherever it stands.
        CPboItem given = Contact(L"Ömer", L""), kept = Contact(L"Ömer", L"0303");
        // The first number given is empty and the third holds 0303, so the comparison must skip
        // the blank ones to match the SIM's only number.
        given.m_strNumber3 = L"0303";
        cases.push_back({"SIM's first number", given, kept, true, false, {}});
    }
    return cases;
}

TEST(ContactLosses, EachFieldInThePersonsWords) {
    for (const ContactCase& c : ContactCases())
        EXPECT_EQ(zdz::ContactLosses(c.given, c.kept, c.sim, c.typed), c.losses) << c.what;
}

// Start and end are fixed at 10:00 and 11:00. Two items made here differ only where a case changes
// them afterwards.
COrgItem Item(OrgClass cls, const wchar_t* text) {
    COrgItem item;
    item.SetClass(cls);
    item.m_strText = text;
    item.m_dtStart = COleDateTime(2027, 1, 4, 10, 0, 0);
    item.m_dtEnd = COleDateTime(2027, 1, 4, 11, 0, 0);
    return item;
}

TEST(OrgLosses, EachFieldInThePersonsWords) {
    struct Case {
        const char* what;
        COrgItem given, kept;
        Lines losses;
    };
    std::vector<Case> cases;
    cases.push_back({"kept as given", Item(ORG_SCHEDULE, L"Dentist"), Item(ORG_SCHEDULE, L"Dentist"), {}});
    {
        COrgItem given = Item(ORG_SCHEDULE, L"Dentist"), kept = given;
        // Two fields differ but one line is expected: the category is a real change, while the
        // contact differs only by its prefix.
        given.m_strCategory = L"Arbeit";
        kept.m_strCategory = L"Personal";
        given.m_strContact = L"Zoë";
        kept.m_strContact = L"Contact:Zoë";  // the handset's prefix: its stored form
        cases.push_back({"category", given, kept, {"category 'Arbeit' is not one of the handset's four, stored as 'Personal'"}});
    }
    {
        COrgItem given = Item(ORG_SCHEDULE, L"Dentist"), kept = given;
        kept.m_dtEnd = COleDateTime(2027, 1, 4, 11, 30, 0);
        // The values are codes, not weeks: 3 reads as 'every 2 weeks' and 2 as 'every week'. The
        // end is reported before the repeat.
        given.m_nRepeat = 3;
        kept.m_nRepeat = 2;
        cases.push_back({"end and repeat", given, kept,
                         {"end stored as 2027-01-04 11:30", "repeat 'every 2 weeks' cannot be held, stored as 'every week'"}});
    }
    {
        // A memo's time is the handset's own stamp.
        COrgItem given = Item(ORG_MEMO, L"Milk"), kept = given;
        // The start is moved by a day and must give no line; the second text is the only loss.
        kept.m_dtStart = COleDateTime(2027, 1, 5, 8, 0, 0);
        given.m_strText2 = L"and bread";
        cases.push_back({"memo", given, kept, {"second text not kept"}});
    }
    {
        COrgItem given = Item(ORG_SCHEDULE, L"Dentist"), kept = given;
        // Again a code and not minutes: 5 reads as '30 min before' and 0 as 'none'.
        given.m_nAlarm = 5;
        kept.m_nAlarm = 0;
        cases.push_back({"alarm", given, kept, {"alarm '30 min before' cannot be held, stored as 'none'"}});
    }
    for (const Case& c : cases) EXPECT_EQ(zdz::OrgLosses(c.given, c.kept), c.losses) << c.what;
}

TEST(MessageLosses, DestinationsAndText) {
    CSmsItem given, kept;
    given.m_strRecipient[0] = kept.m_strRecipient[0] = L"0301";
    given.m_strRecipient[1] = L"0302";
    given.m_strText = L"See you at ten";
    kept.m_strText = L"See you";
    // Destinations are counted from 1 for the reader, so index 1 is destination 2. "See you"
    // begins the text given and has 7 characters.
    EXPECT_EQ(zdz::MessageLosses(given, kept), (Lines{"destination 2 not kept", "text cut to 7 characters"}));
    EXPECT_TRUE(zdz::MessageLosses(given, given).empty());
}

// Keeps everything reported in one list, whichever way it came. A stray Out or Err line would
// therefore break the comparisons below just as a wrong loss would.
class Recorded : public zdz::Report {
public:
    void Out(std::string_view text) override { said.emplace_back(text); }
    void Err(std::string_view text) override { said.emplace_back(text); }
    void Loss(const std::string& entry, const std::string& what) override { said.push_back(entry + " | " + what); }
    Lines said;
};

TEST(ReportLosses, EachLossToTheReportWithItsEntry) {
    Recorded report;
    // The entry's name as the person can read it: a control character is shown, not sent.
    EXPECT_TRUE(zdz::ReportLosses(report, L"Zoë\x1b", {"name cut to 3 characters", "note not kept"}));
    EXPECT_EQ(report.said, (Lines{"Zoë\\u001b | name cut to 3 characters", "Zoë\\u001b | note not kept"}));
    // With no losses the result is false and nothing is written, so the count stays at 2.
    EXPECT_FALSE(zdz::ReportLosses(report, L"Zoë", {}));
    EXPECT_EQ(report.said.size(), 2u);
}

}  // namespace
