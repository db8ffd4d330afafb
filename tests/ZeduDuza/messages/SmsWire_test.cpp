// The messages' wire text: no link, no clock.

#include "messages/SmsWire.h"

#include <gtest/gtest.h>

using zdz::ReadOutcome;

namespace {

// Going through std::wstring makes GoogleTest print the characters themselves, with CR and LF as
// escapes, so a failing reply shows in the message with its line ends visible.
std::string Show(const wchar_t* text) { return testing::PrintToString(std::wstring(text)); }

// The class has to be set before parsing because it decides which reply prefix the item accepts: a
// #PSFMR line parsed into an outbox item gives Unreadable in the tables below. The position is
// left to the caller, since the reply's position is compared with it as well.
CSmsItem Boxed(MsgClass cls) {
    CSmsItem item;
    item.SetClass(cls);
    return item;
}

}  // namespace

// The layout this pins, from the low end: 16 bits of index, 4 of class, 8 of uninterpreted bits,
// then the storage, with the unset flag in the top bit. In 0xABC00000 the top digit A is the flag
// (8) plus storage 2. Each setter must leave its neighbours alone, so setting index 65535 and
// class 2 gives 0xABC2FFFF.
TEST(SmsItem, KeyFieldsShareOneWord) {
    CSmsItem item;
    item.m_dwKey = 0xABC00000u;  // storage 2, uninterpreted bits 0xBC, unset bit set
    item.SetIndex(65535);
    item.SetClass(MSGCLASS_OUTBOX);
    EXPECT_EQ(item.m_dwKey, 0xABC2FFFFu);
    item.SetStorage(STORAGE_SM);
    item.SetStorageUnset(false);
    EXPECT_EQ(item.m_dwKey, 0x1BC2FFFFu);
    EXPECT_EQ(item.KeyBits(), 0xBCu);
    // 70000 is 0x11170, one bit too wide. Cut to 16 bits it is 4464; left uncut, the extra bit
    // would land in the class field and turn class 2 into 3, which the class check below would
    // show.
    item.SetIndex(70000);  // only 16 bits travel
    EXPECT_EQ(item.Index(), 70000 & 0xFFFF);
    EXPECT_EQ(item.Class(), MSGCLASS_OUTBOX);

    // First, middle and last slot are filled, so a copy that stops short or starts late is seen in
    // the loop over the ten slots, which also compares the empty ones.
    item.m_strRecipient[0] = L"111";
    item.m_strRecipient[4] = L"555";
    item.m_strRecipient[9] = L"000";
    item.m_strText = L"Grüße";
    CSmsItem copy;
    copy = item;
    EXPECT_EQ(copy.m_dwKey, item.m_dwKey);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(copy.m_strRecipient[k], item.m_strRecipient[k]) << k;
    // InitMembers() empties the texts but keeps the key, so an item can be cleared for a new read
    // without losing which box and position it stands for.
    copy.InitMembers();
    EXPECT_EQ(copy.m_dwKey, item.m_dwKey);
    EXPECT_TRUE(copy.m_strText.IsEmpty());
    EXPECT_TRUE(copy.m_strRecipient[4].IsEmpty());
}

// The reply's order is not the slots' order. After the leading field come received, drafts and
// sent, which go to slots 2, 0 and 4: "0,5,12,3" gives 5 received, 12 drafts and 3 sent.
TEST(SmsWire, MemoryCounts) {
    struct Case { const wchar_t* reply; ReadOutcome outcome; int drafts, received, sent; };
    // The value is one that no reply in the table carries, unlike -1, which one row sends as a
    // count. A slot still at -7 was therefore not written.
    constexpr int u = -7;  // a slot the reply did not reach keeps the caller's value
    // An outcome other than Entry does not mean the slots are untouched. "0,5,12" has stored its 5
    // when the line ends too soon, and the row with -1 stores its three numbers and is still
    // Unreadable, so the outcome has to be looked at before the counts.
    const Case cases[] = {
        {L"\r\n#PSSEL: 0,5,12,3\r\n\r\nOK\r\n", ReadOutcome::Entry, 12, 5, 3},
        {L"#PSSEL: 1,0,0,0\r", ReadOutcome::Entry, 0, 0, 0},
        {L"\r\n#PSSEL: 0,5,12\r\n\r\nOK\r\n", ReadOutcome::Unreadable, u, 5, u},  // ends after field 3
        {L"\r\nOK\r\n", ReadOutcome::Unreadable, u, u, u},                          // no ": "
        {L"\r\n#ZZ: 0,5,12,3\r\n\r\nOK\r\n", ReadOutcome::Unreadable, u, u, u},      // another command's answer
        {L"\r\n+CREG: 1\r\n#PSSEL: 0,5,12,3\r\n\r\nOK\r\n", ReadOutcome::Entry, 12, 5, 3},  // read from its own line
        {L"\r\n#PSSEL: 0,-1,2,3\r\n\r\nOK\r\n", ReadOutcome::Unreadable, 2, -1, 3},
        {L"\r\nERROR\r\n", ReadOutcome::Refused, u, u, u},
        {L"\r\n+CMS ERROR: 302\r\n", ReadOutcome::Refused, u, u, u},
        {L"", ReadOutcome::Unreadable, u, u, u},
    };
    for (const auto& c : cases) {
        // A fresh record for each row, so counts stored by an earlier reply cannot pass for those
        // of this one.
        SSmsInfo info{{u, u, u, u, u, u}};
        EXPECT_EQ(zdz::sms::ParseInfo(c.reply, info), c.outcome) << Show(c.reply);
        EXPECT_EQ(info.nSlot[0], c.drafts) << Show(c.reply);
        EXPECT_EQ(info.nSlot[2], c.received) << Show(c.reply);
        EXPECT_EQ(info.nSlot[4], c.sent) << Show(c.reply);
        for (const int untouched : {1, 3, 5}) EXPECT_EQ(info.nSlot[untouched], u);
    }
    EXPECT_EQ(zdz::sms::InfoCommand(), L"AT#PSSEL?\r");
}

// The year tells how far the parser got. 1899 is the year of an item whose time was not touched,
// so the reply was turned away at its prefix or position; -1 means the time field was reached but
// held no date; 2025 or 2026 was read from the reply.
TEST(SmsWire, ReceivedReplies) {
    struct Case { int position; const wchar_t* reply; ReadOutcome outcome; const wchar_t* text; const wchar_t* callback; int year; };
    // The text of a received message ends at a quote followed by a comma, so "klar" keeps its
    // quotes inside the text. Emptiness is judged on the fields together: position 7 with nothing
    // else is Empty, while the same line with its flags 1,0 is Skipped.
    const Case cases[] = {
        {0, L"\r\n#PSRMR: 0,1,0,20261222T101500,\"Hi\",+4930123\r\n\r\nOK\r\n", ReadOutcome::Entry, L"Hi", L"+4930123", 2026},
        // A comma, and a quote not followed by one, stay in the text.
        {0, L"\r\n#PSRMR: 0,1,0,20261222T101500,\"Ja, \"klar\" 5\",0301\r\n\r\nOK\r\n", ReadOutcome::Entry, L"Ja, \"klar\" 5", L"0301", 2026},
        {12, L"\r\n#PSRMR: 12,1,0,20250101T000000,\"Grüße aus Köln ☀\",0301\r\n\r\nOK\r\n", ReadOutcome::Entry, L"Grüße aus Köln ☀", L"0301", 2025},
        {0, L"\r\n#PSRMR: 0,1,0,20261222T101500,\"\",0301\r\n\r\nOK\r\n", ReadOutcome::Entry, L"", L"0301", 2026},
        // Broken off inside the text: the date is kept, the rest is not a message.
        {0, L"\r\n#PSRMR: 0,1,0,20261222T101500,\"Hi the", ReadOutcome::Unreadable, L"", L"", 2026},
        {0, L"\r\n#PSRMR: 0,1", ReadOutcome::Unreadable, L"", L"", -1},
        // Another position's reply, or one whose position is no number, is not this message.
        {1, L"\r\n#PSRMR: 0,1,0,20261222T101500,\"Hi\",+4930123\r\n\r\nOK\r\n", ReadOutcome::Unreadable, L"", L"", 1899},
        {0, L"\r\n#PSRMR: x,1,0,20261222T101500,\"Hi\",+4930123\r\n\r\nOK\r\n", ReadOutcome::Unreadable, L"", L"", 1899},
        {0, L"\r\n#PSRMR: ,1,0,20261222T101500,\"Hi\",+4930123\r\n\r\nOK\r\n", ReadOutcome::Unreadable, L"", L"", 1899},
        // Another box's answer.
        {0, L"\r\n#PSFMR: 0,20261222T101500,111,,,,,,,,,,222,\"See you\"\r\n\r\nOK\r\n", ReadOutcome::Unreadable, L"", L"", 1899},
        // An empty position in each of the handsets' forms.
        {7, L"\r\nOK\r\n", ReadOutcome::Empty, L"", L"", 1899},
        {7, L"\r\n#PSRMR: 7,,,,\"\",\r\n\r\nOK\r\n", ReadOutcome::Empty, L"", L"", -1},  // the empty time read as none
        // Its flags alone: no message, and not the handset's empty answer.
        {7, L"\r\n#PSRMR: 7,1,0,,\"\",\r\n\r\nOK\r\n", ReadOutcome::Skipped, L"", L"", -1},
        {7, L"\r\nERROR\r\n", ReadOutcome::EmptyByError, L"", L"", 1899},
        {7, L"\r\n+CME ERROR: 21\r\n", ReadOutcome::Refused, L"", L"", 1899},
        {7, L"\r\n+CMS ERROR: 321\r\n", ReadOutcome::Refused, L"", L"", 1899},
        {7, L"\r\nRING\r\n", ReadOutcome::Unreadable, L"", L"", 1899},
        {7, L"\r\nRING\r\n\r\nOK\r\n", ReadOutcome::Unreadable, L"", L"", 1899},
        {7, L"#ZZ: junk\r\n\r\nOK\r\n", ReadOutcome::Unreadable, L"", L"", 1899},
    };
    for (const auto& c : cases) {
        CSmsItem item = Boxed(MSGCLASS_INBOX);
        // Position 0 is also what a careless conversion of "x" or of an empty field would give, so
        // the rows with such positions ask for 0: they would pass as a match if the parser did not
        // insist on a number.
        item.SetIndex(c.position);
        EXPECT_EQ(zdz::sms::ParseReadReply(item, c.reply), c.outcome) << Show(c.reply);
        EXPECT_EQ(item.Index(), c.position) << Show(c.reply);
        EXPECT_EQ(item.m_strText, c.text) << Show(c.reply);
        EXPECT_EQ(item.m_strCallback, c.callback) << Show(c.reply);
        EXPECT_EQ(item.m_dtTime.GetYear(), c.year) << Show(c.reply);
        // The number of a received message goes to the callback field; the ten destinations stay
        // empty whatever the outcome.
        for (const CString& slot : item.m_strRecipient) EXPECT_TRUE(slot.IsEmpty());
    }
}

// A stored message's line holds position, time, ten destinations, callback and quoted text, which
// makes thirteen commas before the text even when the fields are empty. Destinations are written
// as they are reached, so the line broken off after 111 leaves that number in slot 0 with the
// outcome Unreadable.
TEST(SmsWire, DraftsAndSentReplies) {
    struct Case { MsgClass cls; int position; const wchar_t* reply; ReadOutcome outcome; const wchar_t* text; const wchar_t* callback;
                  std::vector<std::wstring> recipients; };
    // Ten empty strings. Rows for another position or box expect them although the reply itself
    // holds 111, so those replies must be rejected before a destination is stored.
    const std::vector<std::wstring> none(10);
    const Case cases[] = {
        {MSGCLASS_DRAFTS, 1, L"\r\n#PSFMR: 1,20261222T101500,111,,,,,,,,,,222,\"See you at 8\"\r\n\r\nOK\r\n",
         ReadOutcome::Entry, L"See you at 8", L"222", {L"111", L"", L"", L"", L"", L"", L"", L"", L"", L""}},
        // Three destinations; the number after the tenth is the callback, never a destination.
        {MSGCLASS_OUTBOX, 2, L"\r\n#PSSMR: 2,20261222T101500,111,222,333,,,,,,,,0301,\"Wir sind da, kommt!\"\r\n\r\nOK\r\n",
         ReadOutcome::Entry, L"Wir sind da, kommt!", L"0301", {L"111", L"222", L"333", L"", L"", L"", L"", L"", L"", L""}},
        {MSGCLASS_OUTBOX, 2, L"\r\n#PSSMR: 2,20261222T101500,1,2,3,4,5,6,7,8,9,10,,\"x\"\r\n\r\nOK\r\n",
         ReadOutcome::Entry, L"x", L"", {L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"9", L"10"}},
        // The text ends at its first quote; whatever follows is not read.
        {MSGCLASS_DRAFTS, 1, L"\r\n#PSFMR: 1,20261222T101500,111,,,,,,,,,,,\"say \"hi\"\r\n\r\nOK\r\n",
         ReadOutcome::Entry, L"say ", L"", {L"111", L"", L"", L"", L"", L"", L"", L"", L"", L""}},
        // A line of the text that begins with the error word is still the text.
        {MSGCLASS_DRAFTS, 1, L"\r\n#PSFMR: 1,20261222T101500,111,,,,,,,,,,,\"Fehler:\nERROR 5\"\r\n\r\nOK\r\n",
         ReadOutcome::Entry, L"Fehler:\nERROR 5", L"", {L"111", L"", L"", L"", L"", L"", L"", L"", L"", L""}},
        {MSGCLASS_DRAFTS, 1, L"\r\n#PSFMR: 1,20261222T101500,111,,,,", ReadOutcome::Unreadable, L"", L"",
         {L"111", L"", L"", L"", L"", L"", L"", L"", L"", L""}},
        // Another position's reply, and the other stored box's, are not this message.
        {MSGCLASS_DRAFTS, 0, L"\r\n#PSFMR: 1,20261222T101500,111,,,,,,,,,,222,\"See you at 8\"\r\n\r\nOK\r\n",
         ReadOutcome::Unreadable, L"", L"", none},
        {MSGCLASS_OUTBOX, 1, L"\r\n#PSFMR: 1,20261222T101500,111,,,,,,,,,,222,\"See you at 8\"\r\n\r\nOK\r\n",
         ReadOutcome::Unreadable, L"", L"", none},
        // An empty position in each of the handsets' forms.
        {MSGCLASS_OUTBOX, 7, L"\r\nOK\r\n", ReadOutcome::Empty, L"", L"", none},
        {MSGCLASS_OUTBOX, 7, L"\r\n#PSSMR: 7,,,,,,,,,,,,,\"\"\r\n\r\nOK\r\n", ReadOutcome::Empty, L"", L"", none},
        {MSGCLASS_DRAFTS, 7, L"\r\n#PSFMR: 7,,,,,,,,,,,,,\"\"\r\n\r\nOK\r\n", ReadOutcome::Empty, L"", L"", none},
        {MSGCLASS_DRAFTS, 7, L"\r\nERROR\r\n", ReadOutcome::EmptyByError, L"", L"", none},
        {MSGCLASS_DRAFTS, 7, L"\r\n+CMS ERROR: 321\r\n", ReadOutcome::Refused, L"", L"", none},
        {MSGCLASS_DRAFTS, 7, L"#ZZ: junk\r\n\r\nOK\r\n", ReadOutcome::Unreadable, L"", L"", none},
    };
    for (const auto& c : cases) {
        CSmsItem item = Boxed(c.cls);
        item.SetIndex(c.position);
        EXPECT_EQ(zdz::sms::ParseReadReply(item, c.reply), c.outcome) << Show(c.reply);
        EXPECT_EQ(item.Index(), c.position) << Show(c.reply);
        EXPECT_EQ(item.m_strText, c.text) << Show(c.reply);
        EXPECT_EQ(item.m_strCallback, c.callback) << Show(c.reply);
        // The ten slots are compared one by one, since a line read one comma off would still give
        // plausible numbers, only in the wrong slots or with the callback among them.
        for (int k = 0; k < 10; ++k) EXPECT_EQ(item.m_strRecipient[k].str(), c.recipients[k]) << k << Show(c.reply);
    }
}

// An empty field writes nothing, unlike one that clears its slot. Whoever reuses an item for
// another read has to empty it first, or a number of the earlier message stays among the
// destinations.
TEST(SmsWire, AnEmptyDestinationFieldKeepsWhatTheSlotHeld) {
    CSmsItem item = Boxed(MSGCLASS_OUTBOX);
    item.SetIndex(2);
    for (CString& slot : item.m_strRecipient) slot = L"old";
    // Slot 0 is empty, slot 1 holds "new", eight more are empty, and the 9 after them is the
    // callback. Slot 9 still holding "old" below shows that the callback did not slip into the
    // last destination.
    EXPECT_EQ(zdz::sms::ParseReadReply(item, L"#PSSMR: 2,20261222T101500,,new,,,,,,,,,9,\"t\"\r\n"), ReadOutcome::Entry);
    EXPECT_EQ(item.m_strRecipient[0], L"old");
    EXPECT_EQ(item.m_strRecipient[1], L"new");
    EXPECT_EQ(item.m_strRecipient[9], L"old");
}

// A missing command is an empty optional, not an empty string. Received messages can be read but
// have no delete command, and classes beyond the three boxes have neither, so callers must test
// the result before sending.
TEST(SmsWire, CommandsOfEachBox) {
    struct Case { int cls; int index; const wchar_t* read; const wchar_t* remove; };
    const Case cases[] = {
        {MSGCLASS_INBOX, 0, L"AT#PSRMR=0\r", nullptr},
        {MSGCLASS_DRAFTS, 65535, L"AT#PSFMR=65535\r", L"AT#PSFMW=65535\r"},
        {MSGCLASS_OUTBOX, 7, L"AT#PSSMR=7\r", L"AT#PSSMW=7\r"},
        {3, 1, nullptr, nullptr},
        {MSGCLASS_ANY, 1, nullptr, nullptr},
        {15, 1, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const auto read = zdz::sms::ReadCommand(c.cls, c.index);
        const auto remove = zdz::sms::DeleteCommand(c.cls, c.index);
        // These two are ASSERT and not EXPECT because the comparisons below use the expected text:
        // with a command where none is expected they would compare against a null pointer.
        ASSERT_EQ(read.has_value(), c.read != nullptr) << c.cls;
        ASSERT_EQ(remove.has_value(), c.remove != nullptr) << c.cls;
        if (read) { EXPECT_EQ(*read, c.read); }
        if (remove) { EXPECT_EQ(*remove, c.remove); }
    }
    EXPECT_EQ(zdz::sms::StopCommand(), L"AT#PSTOP=1\r");
    EXPECT_EQ(zdz::sms::SendStateCommand(), L"AT#PMODE?\r");
}

// Storing and sending are the same command and differ in the two numbers after the text: 2,0 files
// a draft, 0,1 sends it. A field too many or too few ahead of them would change what the handset
// does.
TEST(SmsWire, WriteAndSendCommands) {
    CSmsItem item;
    item.m_strRecipient[0] = L"111";
    item.m_strCallback = L"222";
    item.m_strText = L"hi";
    EXPECT_EQ(zdz::sms::WriteCommand(item), L"AT#PSTRM=111,,,,,,,,,,222,1,\"hi\",2,0,0,0,0,0,4098\r");
    EXPECT_EQ(zdz::sms::SendCommand(item), L"AT#PSTRM=111,,,,,,,,,,222,1,\"hi\",0,1,0,0,0,0,4098\r");
    // The tenth destination fills a field that was sent empty before, so the comma count stays the
    // same: nine between 111 and 999, and 222 still follows as the callback.
    item.m_strRecipient[9] = L"999";
    item.m_strText = L"say \"hi\" ☀";  // a quote not before a comma travels as it is
    EXPECT_EQ(zdz::sms::WriteCommand(item), L"AT#PSTRM=111,,,,,,,,,999,222,1,\"say \"hi\" ☀\",2,0,0,0,0,0,4098\r");
}

// CR LF has to be taken as one line end before a lone CR is. In "\r\r\n\n" the first CR, the CR LF
// pair and the last LF give three line feeds; replacing CR by itself would give four.
TEST(SmsWire, TextLineEndsBecomeLineFeeds) {
    struct Case { const wchar_t* text; const wchar_t* wire; };
    const Case cases[] = {
        {L"a\r\nb", L"a\nb"}, {L"a\rb", L"a\nb"}, {L"a\nb", L"a\nb"}, {L"\r\r\n\n", L"\n\n\n"}, {L"", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(zdz::sms::TextForWire(c.text), c.wire) << Show(c.text);
}

TEST(SmsWire, AFieldThatWouldShiftTheCommandIsNamed) {
    struct Case { int slot; const wchar_t* value; const char* refused; };  // slot 10 callback, 11 text
    // Names count destinations from 1 while slots count from 0, so slot 3 is "destination 4". In
    // the text a comma alone or a quote alone may stay; a quote directly before a comma, or as the
    // last character, is refused.
    const Case cases[] = {
        {0, L"+49301", nullptr},
        {3, L"111,2", "destination 4"},
        {9, L"1\"1", "destination 10"},
        {0, L"11\r1", "destination 1"},
        {10, L"222,0,1", "callback number"},
        {10, L"2\n2", "callback number"},
        {2, L"123;#PSDEL=1", "destination 3"},  // the phonebook's rule: dialling characters alone
        {2, L"+49 (30) 12-3", nullptr},
        {11, L"ok\",0,1,0,0,0,0,4098\rAT#PSTRM=", "text"},  // a draft that would become a send
        {11, L"ends in a quote\"", "text"},
        {11, L"say \"hi\" now, ok", nullptr},
        {11, L"a, b; c", nullptr},
    };
    for (const auto& c : cases) {
        CSmsItem item;
        item.m_strRecipient[0] = L"111";
        // The conditional yields a reference to the member itself, so the assignment below changes
        // the item and not a copy. For slot 0 it replaces the plain number set just before.
        CString& field = c.slot < 10 ? item.m_strRecipient[c.slot] : c.slot == 10 ? item.m_strCallback : item.m_strText;
        field = c.value;
        const char* got = zdz::sms::UntravellableField(item);
        // EXPECT_STREQ compares the characters and takes two null pointers as equal, which is how
        // the rows with nothing to refuse pass.
        EXPECT_STREQ(got, c.refused) << Show(c.value);
    }
}

TEST(SmsWire, SendingState) {
    struct Case { const wchar_t* reply; ESendingStatus state; };
    // The state's number needs a line end after it: "#PMODE: 2" broken off there is unknown, since
    // another digit might have followed. Numbers without a name, such as 17, are cast and handed
    // on, so code that switches on the state needs a default branch.
    const Case cases[] = {
        {L"\r\n#PMODE: 1\r\n\r\nOK\r\n", SENDING_BUSY},
        {L"\r\n#PMODE: 2\r\n\r\nOK\r\n", SENDING_SENT},
        {L"\r\n#PMODE: 3\r\n\r\nOK\r\n", SENDING_FAILED},
        {L"\r\n#PMODE: 4\r\n\r\nOK\r\n", SENDING_STOPPED},
        {L"\r\n#PMODE: 0\r\n\r\nOK\r\n", SENDING_IDLE},
        {L"\r\n#PMODE: 17\r\n\r\nOK\r\n", static_cast<ESendingStatus>(17)},  // the handset's number, passed on
        {L"\r\n#PMODE: \r\n\r\nOK\r\n", SENDING_UNKNOWN},
        {L"\r\n#PMODE: x\r\n", SENDING_UNKNOWN},
        {L"\r\n#PMODE: 2", SENDING_UNKNOWN},
        {L"\r\nOK\r\n", SENDING_UNKNOWN},
        {L"\r\n#ZZ: 2\r\n\r\nOK\r\n", SENDING_UNKNOWN},
        {L"\r\nERROR\r\n", SENDING_UNKNOWN},
        {L"\r\n+CMS ERROR: 500\r\n", SENDING_UNKNOWN},
    };
    for (const auto& c : cases) EXPECT_EQ(zdz::sms::ParseSendState(c.reply), c.state) << Show(c.reply);
}

// One part holds 160 places, or 70 units when wide; a text over that is split into parts of 153 or
// 67. The places left are those of the last part, so 161 letters leave 2 * 153 - 161 = 145.
TEST(SmsWire, CountTextCountsPlacesAndPartsAsTheHandsetDoes) {
    struct Case {
        const char* name;
        std::wstring text;
        int places, parts, left;
        bool wide;
    };
    const std::wstring euro = L"\u20AC";
    // Where a two-place character would straddle parts, the left count is not parts times size
    // minus places. After 152 letters the bracket moves to part two, which then holds 2 + 9 = 11
    // places and leaves 142, not 143. The wide row does the same: 66 units, then 2 + 5, leaving
    // 60.
    const Case cases[] = {
        {"empty: nothing to send", L"", 0, 0, 160, false},
        {"one part, full", std::wstring(160, L'a'), 160, 1, 0, false},
        {"one over: two parts of 153", std::wstring(161, L'a'), 161, 2, 145, false},
        {"three parts", std::wstring(307, L'a'), 307, 3, 152, false},
        {"accented letters of the alphabet take one place", L"\u00E9\u00E8\u00C4\u00DF", 4, 1, 156, false},
        {"an extension character takes two", L"{" + euro, 4, 1, 156, false},
        {"the pair is not split between parts", std::wstring(152, L'a') + L"[" + std::wstring(9, L'a'), 163, 2, 142, false},
        {"a character outside the alphabet: 16-bit units", L"a\u00E7", 2, 1, 68, true},
        {"wide, 70 fit one part", L"\u0436" + std::wstring(69, L'a'), 70, 1, 0, true},
        {"wide, 71 make two parts of 67", L"\u0436" + std::wstring(70, L'a'), 71, 2, 63, true},
        {"beyond the first plane: two units", L"\U0001F600", 2, 1, 68, true},
        {"a surrogate pair is not split", std::wstring(66, L'\u0436') + L"\U0001F600" + L"a", 69, 1, 1, true},
        {"a pair at a part's end starts the next", std::wstring(66, L'\u0436') + L"\U0001F600" + std::wstring(5, L'a'), 73, 2, 60, true},
        {"CR LF travels as LF", L"a\r\nb", 3, 1, 157, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const zdz::sms::TextCount n = zdz::sms::CountText(CString(c.text.c_str()));
        EXPECT_EQ(n.places, c.places);
        EXPECT_EQ(n.parts, c.parts);
        EXPECT_EQ(n.left, c.left);
        EXPECT_EQ(n.wide, c.wide);
    }
}
