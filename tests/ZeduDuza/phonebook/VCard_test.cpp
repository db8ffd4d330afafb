// Contacts as vCard text: round trips, hand-written cards from other address books, what we
// write read through its standard properties alone, by our reader and by two independent
// parsers, and lines of any length.

#include "phonebook/VCard.h"
#include "support/OwnProperties.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Every member, so a failed comparison shows which one differs.
std::string Describe(const CPboItem& item) {
    std::string out = "index " + std::to_string(item.m_nIndex) + ", location " + std::to_string(item.m_nDialIndex) +
                      ", name [" + ToUtf8(item.m_strName.str()) + "]";
    // Number(k) and NumberType(k) count their places from 1 to 5, not from 0. The printed labels
    // use the same count, so a difference at number3 is one at Number(3).
    for (int k = 1; k <= 5; ++k)
        out += ", number" + std::to_string(k) + " [" + ToUtf8(item.Number(k).str()) + "] type " + std::to_string(item.NumberType(k));
    // The loop above covers types 1 to 5 only, so this one is printed by itself. Neither Make nor
    // Standard sets it, so the expected side shows what a fresh CPboItem holds, and a reader that
    // changed it would fail the comparison.
    out += ", type0 " + std::to_string(item.m_nNumberType0);
    out += ", email1 [" + ToUtf8(item.m_strEmail1.str()) + "], email2 [" + ToUtf8(item.m_strEmail2.str()) + "]";
    out += ", url [" + ToUtf8(item.m_strUrl.str()) + "], note [" + ToUtf8(item.m_strNote.str()) + "]";
    return out;
}

// The fields are plain pointers that own nothing, so whatever they point to must live as long as
// the Contact. A field left out of a designated initializer is an empty text or 0, which lets a
// test case name only the values it cares about.
struct Contact {
    const wchar_t* name = L"";
    std::array<const wchar_t*, 5> numbers{L"", L"", L"", L"", L""};
    std::array<int, 5> types{};
    const wchar_t* email1 = L"";
    const wchar_t* email2 = L"";
    const wchar_t* url = L"";
    const wchar_t* note = L"";
    int index = 0;
    int location = 0;
};

// The arrays of Contact count from 0 and the places of CPboItem from 1, so numbers[0] becomes
// Number(1) and numbers[4] becomes Number(5). An empty text in the array leaves its place empty;
// later numbers are not moved up.
CPboItem Make(const Contact& c) {
    CPboItem item;
    item.m_strName = c.name;
    for (int k = 1; k <= 5; ++k) {
        item.Number(k) = c.numbers[k - 1];
        item.NumberType(k) = c.types[k - 1];
    }
    item.m_strEmail1 = c.email1;
    item.m_strEmail2 = c.email2;
    item.m_strUrl = c.url;
    item.m_strNote = c.note;
    item.m_nIndex = c.index;
    item.m_nDialIndex = c.location;
    return item;
}

// Mixes characters of one to four UTF-8 octets with the comma, semicolon and backslash that vCard
// escapes, so that folds fall at many different offsets. With a 32-bit wchar_t one repeat is 24
// characters: nine repeats make 216, and the cut to 200 keeps eight whole ones and "Grüße au".
std::wstring LongNote() {
    std::wstring note;
    while (note.size() < 200) note += L"Grüße aus 東京 ✓ 😀, a; b\\ ";
    return note.substr(0, 200);
}

// Contacts that a round trip must bring back member for member.
std::vector<CPboItem> Contacts() {
    // The table below stores longNote.c_str(), so the string has to outlive the table. Being
    // static it is also built only once, although the tests call Contacts() again and again.
    static const std::wstring longNote = LongNote();
    // The order matters to other code: kNameless names the contact without a name by its position,
    // the sixth, and Marks() clears the memory of the third. Just one contact may lack a name,
    // since the tests expect exactly one problem from the whole set.
    const Contact contacts[] = {
        {.name = L"Zoë Adler", .numbers = {L"+49301000000", L"", L"", L"", L""}, .types = {1, 0, 0, 0, 0},
         .email1 = L"zoë.0@example.org", .email2 = L"work0@example.com", .url = L"https://example.org/~u0?a=1,b=2;c",
         .note = L"Met at the fair", .index = 1, .location = 1},
        {.name = L"Jürgen Hoffmann", .numbers = {L"+49311000137", L"+49311000148", L"0301", L"0302", L"0303"},
         .types = {1, 2, 3, 4, 5}, .index = 2, .location = 7},
        {.name = L"Doe, Jane; \"Jr\" \\x", .numbers = {L"*31#", L"0800 123", L"", L"", L""},
         .note = L"a,b;c\\d\nsecond line\n\nafter a blank, \\n stays\\", .index = 40, .location = 3},
        {.name = L"Søren Ærø", .numbers = {L"+4520304050", L"", L"", L"", L""}, .note = longNote.c_str(), .index = 41, .location = 4},
        // gaps keep their places: number 1 and e-mail 1 empty
        {.name = L"東京東京東京東京東京東京東京東京東京東京東京東京東京東京東京", .numbers = {L"", L"", L"0303", L"", L"0305"},
         .types = {0, 0, 2, 0, 5}, .email2 = L"second@example.org", .index = 0, .location = 0},
        {.url = L"http://nameless.example", .index = 65535, .location = 65535},
        // a model that keeps no types gives 0; a code outside the PC coding is kept as it is
        {.name = L"Ana", .numbers = {L"0301", L"0302", L"", L"", L""}, .types = {0, 9, 0, 0, 0}, .index = 7, .location = 8},
    };
    std::vector<CPboItem> items;
    for (const Contact& c : contacts) items.push_back(Make(c));
    return items;
}

// What each of Contacts() carries beside it: a UID, and the memory it came from.
std::vector<zdz::vcard::CardMark> Marks() {
    std::vector<zdz::vcard::CardMark> marks;
    // Marks and contacts are matched by position, so there must be one mark for each contact. Even
    // positions counted from 0 get "ME" and odd ones "SM", so neighbouring cards differ and a mark
    // given to the wrong card shows.
    for (size_t i = 0; i < Contacts().size(); ++i) marks.push_back({"350000000000001-contact-" + std::to_string(i), i % 2 ? "SM" : "ME"});
    // One card has no memory, so that an empty one is shown to come back empty and not as a
    // neighbour's or a default.
    marks[2].memory = "";
    return marks;
}

// The contact as its standard properties alone say it: no index or location, each number
// and e-mail at the next free place, a number of no PC type an other (VOICE) one.
CPboItem Standard(const CPboItem& item) {
    // The fifth contact shows the effect: "0303" in place 3 and "0305" in place 5 move to places 1
    // and 2 with their types 2 and 5, and its only e-mail address moves from the second place to
    // the first.
    CPboItem out;
    out.m_strName = item.m_strName;
    int next = 1;
    for (int k = 1; k <= 5; ++k) {
        if (item.Number(k).IsEmpty()) continue;
        out.Number(next) = item.Number(k);
        // next is raised here, after both the number and its type were stored, so the two share a
        // place. Types 1 to 5 stay; the 0 and the 9 of the last contact both turn into 4.
        out.NumberType(next++) = item.NumberType(k) >= 1 && item.NumberType(k) <= 5 ? item.NumberType(k) : 4;
    }
    // These two lines go together: when the first address is empty the second takes its place, and
    // the second must then be cleared, or the same address would be expected twice.
    out.m_strEmail1 = item.m_strEmail1.IsEmpty() ? item.m_strEmail2 : item.m_strEmail1;
    out.m_strEmail2 = item.m_strEmail1.IsEmpty() ? CString() : item.m_strEmail2;
    out.m_strUrl = item.m_strUrl;
    out.m_strNote = item.m_strNote;
    return out;
}

// The 6 is a position in Contacts() counted from 1. Moving the nameless contact in that table
// means changing this text too.
constexpr const char* kNameless = "card 6: no name";

// The size check guards the indexing of want. A failed ASSERT_EQ leaves only this function, so the
// calling test goes on after it and has to check the sizes of whatever else it indexes.
void ExpectSame(const std::vector<CPboItem>& got, const std::vector<CPboItem>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(Describe(got[i]), Describe(want[i])) << "contact " << i + 1;
}

// Splits at CRLF pairs without unfolding: a continuation stays a line of its own and keeps its
// leading space. "a\r\n b\r\n" gives "a" and " b".
std::vector<std::string> PhysicalLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) lines.push_back(text.substr(start, end - start));
    // After the loop start is just behind the last CRLF, so it equals the size only when the text
    // ends in one. An empty text gives no lines and passes, with 0 on both sides.
    EXPECT_EQ(start, text.size()) << "text after the last CRLF";
    return lines;
}

TEST(VCard, ARoundTripGivesTheSameContacts) {
    const std::vector<CPboItem> contacts = Contacts();
    const std::string text = zdz::vcard::Write(contacts, Marks());
    std::vector<std::string> problems;
    std::vector<zdz::vcard::CardMark> marks;
    ExpectSame(zdz::vcard::Read(text, problems, &marks), contacts);
    // Checked before the loop, which uses the same index for the marks read and the marks written.
    ASSERT_EQ(marks.size(), Marks().size());
    for (size_t i = 0; i < marks.size(); ++i) {
        EXPECT_EQ(marks[i].uid, Marks()[i].uid);
        EXPECT_EQ(marks[i].memory, Marks()[i].memory);
    }
    // A contact without a name comes back, and is said.
    ASSERT_EQ(problems.size(), 1u);
    // rfind with position 0 can match only at the very start, so a result of 0 means that the
    // message begins with kNameless. What follows it in the message is left open.
    EXPECT_EQ(problems[0].rfind(kNameless, 0), 0u) << problems[0];
}

// Another address book knows nothing of X-ZEDUDUZA-; a reader that builds the name from N
// sees no FN. Every value still comes back, the name whole from N.
TEST(VCard, TheStandardPropertiesAloneGiveTheContacts) {
    const std::vector<CPboItem> contacts = Contacts();
    const std::string standard = testing_support::WithoutOwnProperties(zdz::vcard::Write(contacts, Marks()), {"FN"});
    // Shows that the stripping really worked. If one of our own properties stayed in the text, the
    // comparisons below could pass with its help and prove nothing about the standard ones.
    EXPECT_EQ(standard.find("X-ZEDUDUZA"), std::string::npos) << standard;
    std::vector<std::string> problems;
    std::vector<zdz::vcard::CardMark> marks;
    const std::vector<CPboItem> got = zdz::vcard::Read(standard, problems, &marks);
    std::vector<CPboItem> want;
    // The expected contacts go through Standard() because places, index, location and codes
    // outside 1 to 5 travel only in our own properties, which are gone from this text.
    for (const CPboItem& c : contacts) want.push_back(Standard(c));
    ExpectSame(got, want);
    // Only the UID is compared, as it is a standard property. The memory is written as
    // X-ZEDUDUZA-MEMORY and was removed with the others.
    for (size_t i = 0; i < marks.size(); ++i) EXPECT_EQ(marks[i].uid, Marks()[i].uid) << "card " << i + 1;
    ASSERT_EQ(problems.size(), 1u) << problems.back();
    EXPECT_EQ(problems[0].rfind(kNameless, 0), 0u) << problems[0];
}

TEST(VCard, WrittenLinesAreFoldedAt75OctetsBetweenCharacters) {
    const std::string text = zdz::vcard::Write(Contacts());
    int continuations = 0;
    for (const std::string& line : PhysicalLines(text)) {
        // size() counts octets, not characters, and PhysicalLines has taken off the CRLF. The
        // leading space of a continuation counts towards the 75, which leaves 74 for its text.
        EXPECT_LE(line.size(), 75u) << line;
        // PhysicalLines splits only at the pair, so a lone CR or LF that reached the output
        // unescaped would still be inside a piece and is caught here.
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
        // each piece is whole UTF-8 on its own: no sequence was cut
        EXPECT_EQ(ToUtf8(FromUtf8(line)), line) << line;
        if (!line.empty() && line[0] == ' ') ++continuations;
    }
    // The note gives most of them: eight repeats of 35 octets and 10 more are 290, or 295 with
    // "NOTE:", before any escaping. After a first line of 75, at 74 to a continuation, that takes
    // at least three, and the long name folds in both N and FN.
    EXPECT_GE(continuations, 4);  // the 200-character note and the long name fold
}

TEST(VCard, WriteGivesTheCardAnAddressBookExpects) {
    // Number 1 and e-mail 1 are empty, so the values behind them need a slot to keep their places.
    // The note has a CRLF and a lone CR, and each of them must come out as a single escaped \n.
    const CPboItem item = Make({.name = L"Ana, Ortiz; \\o/", .numbers = {L"", L"0302", L"0303", L"0304", L""}, .types = {0, 3, 9, 4, 0},
                                .email2 = L"a@x.org", .note = L"two\r\nlines\rthree", .index = 3, .location = 12});
    // Compared as a whole, so the order of the properties and of their parameters is fixed as
    // well. A property added to Write, or moved, has to be added or moved here.
    EXPECT_EQ(zdz::vcard::Write({item}, {{"350000000000001-contact-7f", "SM"}}),
              "BEGIN:VCARD\r\n"
              "VERSION:3.0\r\n"
              "UID:350000000000001-contact-7f\r\n"
              "N:;Ana\\, Ortiz\\; \\\\o/;;;\r\n"  // one name, as the given name
              "FN:Ana\\, Ortiz\\; \\\\o/\r\n"
              "TEL;TYPE=WORK;X-ZEDUDUZA-SLOT=2:0302\r\n"
              "TEL;TYPE=VOICE;X-ZEDUDUZA-TYPE=9;X-ZEDUDUZA-SLOT=3:0303\r\n"  // a code outside the PC coding
              "TEL;TYPE=VOICE;X-ZEDUDUZA-SLOT=4:0304\r\n"
              "EMAIL;TYPE=INTERNET;X-ZEDUDUZA-SLOT=2:a@x.org\r\n"
              "NOTE:two\\nlines\\nthree\r\n"
              "X-ZEDUDUZA-INDEX:3\r\n"
              "X-ZEDUDUZA-LOCATION:12\r\n"
              "X-ZEDUDUZA-MEMORY:SM\r\n"
              "END:VCARD\r\n");
    // No contacts give an empty text, not a card without content.
    EXPECT_EQ(zdz::vcard::Write({}), "");
}

// Every number has a TYPE, on every model: a code of the PC coding its own, any other (0 from
// a model that keeps no types) the vCard default, VOICE, with the code beside it for our reader.
TEST(VCard, EveryTypeCodeHasATelTypeAndComesBack) {
    // The searched text runs from TEL to the line end, so an additional parameter fails the case.
    // The lone number sits in place 1 and none of the lines has a slot parameter, unlike the
    // numbers behind a gap in the test above.
    const struct {
        int code;
        const char* line;
        int standard;  // the code read from the standard properties alone
    } cases[] = {
        {1, "TEL;TYPE=CELL:1\r\n", 1},  {2, "TEL;TYPE=HOME:1\r\n", 2},  {3, "TEL;TYPE=WORK:1\r\n", 3},
        {4, "TEL;TYPE=VOICE:1\r\n", 4}, {5, "TEL;TYPE=FAX:1\r\n", 5},
        {0, "TEL;TYPE=VOICE;X-ZEDUDUZA-TYPE=0:1\r\n", 4}, {16, "TEL;TYPE=VOICE;X-ZEDUDUZA-TYPE=16:1\r\n", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const CPboItem item = Make({.name = L"N", .numbers = {L"1", L"", L"", L"", L""}, .types = {c.code}});
        const std::string text = zdz::vcard::Write({item});
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        // Each card is read twice: as written, where the code itself must come back, and without
        // our own properties, where the standard one must. Code 16 gives 16 the first time and 4
        // the second, as only TYPE=VOICE is left.
        for (const auto& [card, code] : {std::pair{text, c.code}, std::pair{testing_support::WithoutOwnProperties(text), c.standard}}) {
            std::vector<std::string> problems;
            const std::vector<CPboItem> back = zdz::vcard::Read(card, problems);
            ASSERT_EQ(back.size(), 1u);
            EXPECT_EQ(back[0].m_nNumberType1, code);
            EXPECT_TRUE(problems.empty()) << problems.front();
        }
    }
}

// Cards as other address books write them: what we make of each and what we say about it.
TEST(VCard, HandWrittenCardsReadAsTheirContacts) {
    struct Case {
        const char* what;
        // Kept as bytes, since some cases are not valid UTF-8 as they stand. In the first, the two
        // octets C3 AB of "ë" lie on either side of a fold, so the lines have to be joined before
        // the text is decoded.
        std::string text;
        // Fields not named are expected empty or 0. For types, 0 means that TEL had no type or
        // only PREF; an unknown one such as PAGER or CAR gives 4. Where several are given the more
        // telling one counts: CELL with VOICE is 1, WORK with FAX is 5.
        std::vector<Contact> contacts;
        // The order counts, and so does the number of entries: a problem that is not listed fails
        // the case just as a missing one does.
        std::vector<std::string> problems;  // each found in the problem line of the same place
    };
    // In the case of our own places, "three" claims place 3, "one" takes the first free place,
    // "two" has the impossible slot 9 and takes the next, and "four" finds place 3 taken and goes
    // to 4. The case of UIDs and memories must stay the last but one, because it is read again by
    // that position after the loop.
    const Case cases[] = {
        {"folded lines, one fold inside a UTF-8 sequence",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Zo\xC3\r\n \xAB  Adler\r\nTEL;TYPE=CELL:+4930\r\n 1000\r\nNOTE:one\r\n\ttwo\r\n three\r\nEND:VCARD\r\n",
         {{.name = L"Zoë  Adler", .numbers = {L"+49301000", L"", L"", L"", L""}, .types = {1}, .note = L"onetwothree"}},
         {}},
        {"escaped values; the name from N when there is no FN",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe\\, Jr;Jane;Q;Dr.;III\r\nNOTE:a\\,b\\;c\\\\d\\nnext\\Nlast\\:x\\q\r\nURL:http://x.org/a\\,b\r\nEND:VCARD\r\n",
         {{.name = L"Dr. Jane Q Doe, Jr III", .url = L"http://x.org/a,b", .note = L"a,b;c\\d\nnext\nlast:x\\q"}},
         {}},
        {"lower-case names, parameters and types; a group prefix",
         "begin:vcard\r\nversion:3.0\r\nfn:ana\r\nitem1.tel;type=work:123\r\nEmail;Type=internet:a@x.org\r\nurl:http://x\r\nnote:n\r\nend:vcard\r\n",
         {{.name = L"ana", .numbers = {L"123", L"", L"", L"", L""}, .types = {3}, .email1 = L"a@x.org", .url = L"http://x", .note = L"n"}},
         {}},
        {"TYPE as a list, repeated, quoted, and the bare words of vCard 2.1",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:T\r\nTEL;TYPE=CELL,VOICE:1\r\nTEL;TYPE=HOME;TYPE=VOICE:2\r\nTEL;WORK;FAX:3\r\n"
         "TEL;TYPE=\"work,voice\":4\r\nTEL;TYPE=VOICE:5\r\nEND:VCARD\r\n",
         {{.name = L"T", .numbers = {L"1", L"2", L"3", L"4", L"5"}, .types = {1, 2, 5, 3, 4}}},
         {}},
        {"vCard 2.1: quoted-printable with a soft line break, bare LF line ends",
         "BEGIN:VCARD\nVERSION:2.1\nFN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=BCrgen=\n Hoffmann\nTEL;CELL:+49311\n"
         "NOTE;QUOTED-PRINTABLE:1=3D2\nEND:VCARD\n",
         {{.name = L"Jürgen Hoffmann", .numbers = {L"+49311", L"", L"", L"", L""}, .types = {1}, .note = L"1=2"}},
         {}},
        {"the CR alone of old files as the line end; a quoted-printable line break",
         "BEGIN:VCARD\rVERSION:2.1\rFN:Mac\rNOTE;ENCODING=QUOTED-PRINTABLE:one=0D=0Atwo=0Dthree\rEND:VCARD\r",
         {{.name = L"Mac", .note = L"one\ntwo\nthree"}},
         {}},
        {"a card without END:VCARD, followed by a card and at the end of the text",
         "BEGIN:VCARD\r\nFN:Lost\r\nTEL:1\r\nBEGIN:VCARD\r\nFN:Kept\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:Cut off\r\n",
         {{.name = L"Kept"}},
         {"card 1 (from line 1): no END:VCARD before the next card; skipped",
          "card 3 (from line 7): no END:VCARD before the end of the text; skipped"}},
        {"more than a contact holds",
         "BEGIN:VCARD\r\nFN:Many\r\nTEL:1\r\nTEL:2\r\nTEL:3\r\nTEL:4\r\nTEL:5\r\nTEL:6\r\nTEL:7\r\nEMAIL:a@x\r\nEMAIL:b@x\r\nEMAIL:c@x\r\n"
         "URL:http://one\r\nURL:http://two\r\nNOTE:first\r\nNOTE:second\r\nADR:;;Street 1;Town;;;\r\nORG:Firm\r\nADR:;;Other;;;;\r\nPRODID:-//x//y\r\nEND:VCARD\r\n",
         {{.name = L"Many", .numbers = {L"1", L"2", L"3", L"4", L"5"}, .email1 = L"a@x", .email2 = L"b@x", .url = L"http://one", .note = L"first"}},
         {"card 1 \"Many\": a second URL \"http://two\" not kept", "card 1 \"Many\": a second NOTE \"second\" not kept",
          "card 1 \"Many\": number \"6\" not kept: a contact holds 5 numbers", "card 1 \"Many\": number \"7\" not kept",
          "card 1 \"Many\": e-mail \"c@x\" not kept: a contact holds 2 e-mail addresses",
          "card 1 \"Many\": ADR, ORG not kept: a contact has no place for them"}},
        {"number types a contact does not have",
         "BEGIN:VCARD\r\nFN:P\r\nTEL;TYPE=PAGER:1\r\nTEL;TYPE=PREF:2\r\nTEL:3\r\nTEL;TYPE=PREF,CAR:4\r\nTEL;TYPE=X-MAIN;TYPE=WORK:5\r\nEND:VCARD\r\n",
         {{.name = L"P", .numbers = {L"1", L"2", L"3", L"4", L"5"}, .types = {4, 0, 0, 4, 3}}},
         {"number \"1\" is of type PAGER, which a contact does not have; kept as other (VOICE)", "number \"4\" is of type CAR"}},
        {"our own places and ids, and values of them that make no sense",
         "BEGIN:VCARD\r\nFN:S\r\nTEL;X-ZEDUDUZA-SLOT=3:three\r\nTEL:one\r\nTEL;X-ZEDUDUZA-SLOT=9:two\r\nTEL;X-ZEDUDUZA-SLOT=3:four\r\n"
         "EMAIL;X-ZEDUDUZA-SLOT=2:b@x\r\nX-ZEDUDUZA-INDEX:abc\r\nX-ZEDUDUZA-LOCATION: 70000\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nFN:T\r\nX-ZEDUDUZA-INDEX: 12 \r\nX-ZEDUDUZA-INDEX:13\r\nX-ZEDUDUZA-LOCATION:7\r\nEND:VCARD\r\n",
         {{.name = L"S", .numbers = {L"one", L"two", L"three", L"four", L""}, .email2 = L"b@x"},
          {.name = L"T", .index = 12, .location = 7}},
         {"card 1 \"S\": X-ZEDUDUZA-SLOT \"9\" is no place from 1 to 5",
          "card 1 \"S\": X-ZEDUDUZA-INDEX \"abc\" is no number from 0 to 65535; 0 kept",
          "card 1 \"S\": X-ZEDUDUZA-LOCATION \"70000\" is no number",
          "card 2 \"T\": a second X-ZEDUDUZA-INDEX \"13\" not kept"}},
        {"text outside the cards and a line that is no property",
         "\xEF\xBB\xBFjunk\r\nmore junk\r\n\r\nBEGIN:VCARD\r\nFN:A\r\nno colon here\r\nTEL:1\r\nEND:VCARD\r\nEND:VCARD\r\n",
         {{.name = L"A", .numbers = {L"1", L"", L"", L"", L""}}},
         {"lines 1 to 2: text outside a card ignored", "card 1 \"A\": line 6 is not a property (\"no colon here\"); skipped",
          "line 9: text outside a card ignored"}},
        {"charsets other than UTF-8, and bytes that are not UTF-8",
         "BEGIN:VCARD\r\nFN;CHARSET=ISO-8859-1:J\xFCrgen\r\nNOTE:caf\xE9\r\nURL;CHARSET=SHIFT_JIS:http://x\r\nEND:VCARD\r\n",
         {{.name = L"Jürgen", .url = L"http://x", .note = L"café"}},
         {"card 1 \"Jürgen\": NOTE \"caf\xC3\xA9\" is not UTF-8", "card 1 \"Jürgen\": URL in charset SHIFT_JIS read as UTF-8"}},
        {"a vCard 4.0 number as a tel: address; a value in base64",
         "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:U\r\nTEL;VALUE=uri;TYPE=\"cell\":tel:+4930\r\nNOTE;ENCODING=b:aGk=\r\nEND:VCARD\r\n",
         {{.name = L"U", .numbers = {L"+4930", L"", L"", L"", L""}, .types = {1}}},
         {"card 1 \"U\": NOTE in encoding B not read; skipped"}},
        {"no name: an empty FN and N, none at all",
         "BEGIN:VCARD\r\nFN:\r\nN:;;;;\r\nTEL:1\r\nEND:VCARD\r\nBEGIN:VCARD\r\nEMAIL:a@x\r\nEND:VCARD\r\n",
         {{.numbers = {L"1", L"", L"", L"", L""}}, {.email1 = L"a@x"}},
         {"card 1: no name", "card 2: no name"}},
        {"UIDs and memories: ours, one too long, one of two lines, a second one, a memory that is none",
         "BEGIN:VCARD\r\nFN:A\r\nUID: urn:uuid:1234 \r\nUID:second\r\nX-ZEDUDUZA-MEMORY:sm\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nFN:B\r\nUID:" + std::string(256, 'u') + "\r\nX-ZEDUDUZA-MEMORY:PC\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nFN:C\r\nUID:one\\ntwo\r\nEND:VCARD\r\n",
         {{.name = L"A"}, {.name = L"B"}, {.name = L"C"}},
         {"card 1 \"A\": a second UID \"second\" not kept", "card 2 \"B\": UID \"uuuu", "card 2 \"B\": X-ZEDUDUZA-MEMORY \"PC\" is no memory",
          "card 3 \"C\": UID \"one\\ntwo\" is none a contact keeps"}},
        {"nothing at all", "", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> problems;
        const std::vector<CPboItem> got = zdz::vcard::Read(c.text, problems);
        std::vector<CPboItem> want;
        for (const Contact& contact : c.contacts) want.push_back(Make(contact));
        ExpectSame(got, want);
        // Stops before the loop below can index past the end of the expected problems, and shows
        // the last problem found as a hint.
        ASSERT_EQ(problems.size(), c.problems.size()) << (problems.empty() ? "no problem" : problems.back());
        for (size_t i = 0; i < problems.size(); ++i) EXPECT_NE(problems[i].find(c.problems[i]), std::string::npos) << problems[i];
    }
    // What the cards of UIDs and memories keep beside their contacts.
    std::vector<std::string> problems;
    std::vector<zdz::vcard::CardMark> marks;
    // The last entry is the empty text, so size - 2 is the case of UIDs and memories. It is read a
    // second time because the loop above does not ask for marks.
    zdz::vcard::Read(cases[std::size(cases) - 2].text, problems, &marks);
    ASSERT_EQ(marks.size(), 3u);
    // The spaces around the value are dropped, and the second UID of that card does not replace
    // the first.
    EXPECT_EQ(marks[0].uid, "urn:uuid:1234");
    // The card says "sm": the case of the letters does not matter, and the memory is kept in
    // capitals.
    EXPECT_EQ(marks[0].memory, "SM");
    // A refused UID or memory leaves its field empty while the contact itself is kept, as the loop
    // above has checked.
    EXPECT_EQ(marks[1].uid, "");
    EXPECT_EQ(marks[1].memory, "");
    EXPECT_EQ(marks[2].uid, "");
}

// A line of any length is read whole, folded or not: a note, a name.
TEST(VCard, ALongLineIsReadWhole) {
    const std::string value(10'000'000, 'x');
    std::string folded;
    // The first piece has no break before it, and each later one begins with CRLF and a space. Ten
    // million characters make 135,136 pieces, the last of only 10, so the reader has to join
    // 135,135 folds in each of the two properties.
    for (size_t at = 0; at < value.size(); at += 74) folded += (at ? "\r\n " : "") + value.substr(at, 74);
    for (const std::string& note : {value, folded}) {
        std::vector<std::string> problems;
        const std::vector<CPboItem> got =
            zdz::vcard::Read("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + note + "\r\nNOTE:" + note + "\r\nEND:VCARD\r\n", problems);
        ASSERT_EQ(got.size(), 1u);
        // An exact length shows both that nothing was cut off and that no fold left its space or
        // line end in the value.
        EXPECT_EQ(got[0].m_strNote.GetLength(), 10'000'000);
        EXPECT_EQ(got[0].m_strName.GetLength(), 10'000'000);
        EXPECT_TRUE(problems.empty()) << problems.front();
    }
}

// ---- independent parsers read what we write

TEST(VCard, AnIndependentParserReadsWhatWeWrite) {
    const testing_support::TempDir dir;
    const std::string file = dir.path() + "/contacts.vcf";
    const std::vector<CPboItem> contacts = Contacts();
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the script opens it. Binary mode keeps the CRLFs from being translated.
    std::ofstream(file, std::ios::binary) << zdz::vcard::Write(contacts, Marks());
    // The script is looked for beside this source file by the path the compiler was given, so the
    // source tree has to be there when the test runs.
    const std::string script = (std::filesystem::path(__FILE__).parent_path() / "vcard" / "read_cards.py").string();
    const auto run = testing_support::RunPythonScript("vobject", script, file);
    // An empty result skips the test, so a machine without the parser does not fail. A script that
    // did run and ended with an error is a failure, shown with its error output.
    if (!run) GTEST_SKIP() << "python3-vobject is not installed (scripts/setup installs it)";
    ASSERT_EQ(run->status, 0) << run->err;
    const std::string& out = run->out;

    std::vector<std::string> problems;
    // Their reading is compared with ours of the same text, not with Contacts() directly; that
    // ours equals Contacts() is for the round-trip test to show.
    const std::vector<CPboItem> ours = zdz::vcard::Read(zdz::vcard::Write(contacts, Marks()), problems);
    std::vector<nlohmann::json> theirs;
    // The script prints one JSON object to a line, one for each card. Text after the last newline
    // would not be parsed.
    for (size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        theirs.push_back(nlohmann::json::parse(out.substr(start, end - start)));
    ASSERT_EQ(theirs.size(), ours.size()) << out;
    for (size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE("card " + std::to_string(i + 1));
        const CPboItem& item = ours[i];
        const nlohmann::json& card = theirs[i];
        // Each property is compared as a list of all its values, so one written twice fails as
        // well as one with a wrong value.
        EXPECT_EQ(card["version"], nlohmann::json::array({"3.0"}));
        EXPECT_EQ(card["uid"], nlohmann::json::array({Marks()[i].uid}));
        // The nameless contact is expected with one empty FN here, whereas an empty URL or note
        // further down is expected as no value at all.
        EXPECT_EQ(card["fn"], nlohmann::json::array({ToUtf8(item.m_strName.str())}));
        // N holds the one name whole, as the given name, its ; , and \\ escaped.
        EXPECT_EQ(card["n"], nlohmann::json::parse(R"([{"family": "", "given": "", "additional": "", "prefix": "", "suffix": ""}])")
                                 .patch(nlohmann::json::array({{{"op", "replace"}, {"path", "/0/given"}, {"value", ToUtf8(item.m_strName.str())}}})));
        nlohmann::json tels = nlohmann::json::array();
        for (int k = 1; k <= 5; ++k) {
            if (item.Number(k).IsEmpty()) continue;
            // VOICE stands unless the loop below finds the code among kTelKinds, so the codes 0
            // and 9 of the last contact are expected as VOICE.
            nlohmann::json types = nlohmann::json::array({"VOICE"});  // a number of no PC type
            for (const auto& kind : zdz::vcard::kTelKinds)
                if (kind.pcType == item.NumberType(k)) types = nlohmann::json::array({kind.type});
            // Because tels is already an array, the braces append a pair such as ["0303",
            // ["HOME"]] and not a key with its value. Empty places add nothing, so only the order
            // of the numbers is compared, not their slots.
            tels.push_back({ToUtf8(item.Number(k).str()), types});
        }
        EXPECT_EQ(card["tel"], tels);
        nlohmann::json emails = nlohmann::json::array();
        for (const CString* e : {&item.m_strEmail1, &item.m_strEmail2})
            if (!e->IsEmpty()) emails.push_back(ToUtf8(e->str()));
        EXPECT_EQ(card["email"], emails);
        const auto one = [](const CString& text) {
            return text.IsEmpty() ? nlohmann::json::array() : nlohmann::json::array({ToUtf8(text.str())});
        };
        EXPECT_EQ(card["url"], one(item.m_strUrl));
        EXPECT_EQ(card["note"], one(item.m_strNote));
        EXPECT_EQ(card["index"], nlohmann::json::array({std::to_string(item.m_nIndex)}));
    }
}

// Debian's Text::vCard reads the standard properties alone: the one name from FN and N, every
// number with its type, the UID.
TEST(VCard, APerlParserReadsTheStandardProperties) {
    const testing_support::TempDir dir;
    const std::string file = dir.path() + "/contacts.vcf";
    const std::vector<CPboItem> contacts = Contacts();
    // FN stays in this text, unlike in the test of the standard properties above, because this
    // parser is asked for it as well as for N.
    std::ofstream(file, std::ios::binary) << testing_support::WithoutOwnProperties(zdz::vcard::Write(contacts, Marks()));
    const std::string script = (std::filesystem::path(__FILE__).parent_path() / "vcard" / "read_cards.pl").string();
    const auto run = testing_support::RunPerlScript("Text::vCard::Addressbook", script, {file});
    if (!run) GTEST_SKIP() << "libtext-vcard-perl is not installed (scripts/setup installs it)";
    ASSERT_EQ(run->status, 0) << run->err;
    std::vector<nlohmann::json> theirs;
    for (size_t start = 0, end; (end = run->out.find('\n', start)) != std::string::npos; start = end + 1)
        theirs.push_back(nlohmann::json::parse(run->out.substr(start, end - start)));
    ASSERT_EQ(theirs.size(), contacts.size()) << run->out;
    for (size_t i = 0; i < contacts.size(); ++i) {
        SCOPED_TRACE("card " + std::to_string(i + 1));
        // Standard() moves the numbers up and leaves no code outside 1 to 5. The loop over the
        // numbers relies on both: it stops at the first empty place, and it adds a number only
        // when its code is found in kTelKinds.
        const CPboItem item = Standard(contacts[i]);
        const std::string name = ToUtf8(item.m_strName.str());
        EXPECT_EQ(theirs[i]["uid"], Marks()[i].uid);
        EXPECT_EQ(theirs[i]["fn"], name);
        // Write puts the whole name into the given-name part of N, so the family name must be
        // empty even for "Zoë Adler".
        EXPECT_EQ(theirs[i]["given"], name);
        EXPECT_EQ(theirs[i]["family"], "");
        nlohmann::json tels = nlohmann::json::array();
        for (int k = 1; k <= 5 && !item.Number(k).IsEmpty(); ++k)
            for (const auto& kind : zdz::vcard::kTelKinds)
                if (kind.pcType == item.NumberType(k)) tels.push_back({ToUtf8(item.Number(k).str()), {kind.type}});
        EXPECT_EQ(theirs[i]["tel"], tels);
        nlohmann::json emails = nlohmann::json::array();
        for (const CString* e : {&item.m_strEmail1, &item.m_strEmail2})
            if (!e->IsEmpty()) emails.push_back(ToUtf8(e->str()));
        EXPECT_EQ(theirs[i]["email"], emails);
        // An empty URL is expected as an empty list, as in the test above. The note is not
        // compared in this test.
        EXPECT_EQ(theirs[i]["url"], item.m_strUrl.IsEmpty() ? nlohmann::json::array() : nlohmann::json::array({ToUtf8(item.m_strUrl.str())}));
    }
}

}  // namespace
