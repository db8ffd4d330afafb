// One archived message per .eml file: what the archive writes reads back as the message, what
// a mail program or a person wrote is read as it is, and what cannot travel intact is refused.
// No link, no clock, no folder.

#include "messages/MessageFile.h"
#include "support/TestName.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

const zdz::MessageFile kFormat;

// Builds the message most tests start from. A received one has a sender and a time with odd
// seconds; the other boxes have two recipients and a zero date, which stands for no time.
CSmsItem Message(MsgClass cls, const std::wstring& text, int storage = STORAGE_ME) {
    CSmsItem m;
    m.SetClass(cls);
    m.SetStorage(storage);
    m.m_strText = CString(text);
    if (cls == MSGCLASS_INBOX) {
        m.m_strCallback = CString(L"+4930123456");
        m.m_dtTime = COleDateTime(2026, 12, 22, 9, 0, 7);
    } else {
        m.m_strRecipient[0] = CString(L"0301111");
        m.m_strRecipient[1] = CString(L"+4917012345");
        m.m_dtTime = COleDateTime(0.0);
    }
    return m;
}

// Wraps the reader for tests that need only the message and the reason. The uid is dropped, and
// why is overwritten even when the read succeeds.
std::optional<CSmsItem> Read(const std::string& file, std::string* why = nullptr) {
    std::string uid, problem;
    auto item = kFormat.Read(file, uid, problem);
    if (why) *why = problem;
    return item;
}

std::string Shown(const std::string& bytes) { return testing::PrintToString(bytes); }

// The file's physical lines, each checked for what mail programs and transports rely on.
void ExpectMailSafe(const std::string& file) {
    std::size_t start = 0;
    // The tighter line limit below holds only for a quoted-printable body, so the encoding is
    // looked up before the walk.
    bool body = false, quoted = file.find("Content-Transfer-Encoding: quoted-printable\r\n") != std::string::npos;
    while (start < file.size()) {
        const std::size_t end = file.find("\r\n", start);
        // A fatal check leaves only this helper, so the calling test still goes on to read the
        // file back.
        ASSERT_NE(end, std::string::npos) << "a line without CRLF in " << Shown(file);
        const std::string line = file.substr(start, end - start);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "a bare CR or LF in " << Shown(line);
        // Quoted-printable allows 76 characters a line, while mail in general allows 998 before
        // the CRLF.
        EXPECT_LE(line.size(), quoted && body ? 76u : 998u) << Shown(line);
        if (body) {
            // Mailbox files take a line starting with "From " as the start of a new message, and
            // SMTP takes a lone dot as the end of the mail, so the writer must have hidden both.
            EXPECT_FALSE(line.starts_with("From ")) << Shown(file);
            EXPECT_NE(line, ".") << Shown(file);
        }
        // The first empty line ends the header. It is set after the checks, so the body rules
        // start with the next line.
        if (line.empty()) body = true;
        start = end + 2;
    }
}

// ---- the text round trip ----

struct TextCase {
    const char* what;
    std::wstring text;
};

std::wstring Repeated(const std::wstring& piece, int times) {
    std::wstring out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Many rows cannot go out as plain lines and force the writer to encode. The repeated sentence
// passes 2000 bytes and the emoji row is 400 times 9 bytes, 3600, both over the 998 limit; a lone
// CR or a dot line would break the rules of ExpectMailSafe. The control-character row states its
// length, because a plain literal would end at its first NUL.
const TextCase kTexts[] = {
    {"plain", L"Hallo, bist du heute Abend da?"},
    {"any UTF-8", L"Grüße aus Köln ☀ Привет 🎂 ¿mañana?"},
    {"empty", L""},
    {"a long text on one line", Repeated(L"Wir kommen später, ca. 20 Minuten. ", 60)},
    {"a long line of multi-byte characters", Repeated(L"ü€🎉", 400)},
    {"lines starting with From", L"From here on\nFrom: not a header\nFrom"},
    {"a text that is only a dot", L"."},
    {"a text that is only dots", L"..."},
    {"a line that is a dot", L"first\n.\nlast"},
    {"CR LF inside", L"Zwei\r\nZeilen"},
    {"a lone CR", L"eins\rzwei"},
    {"a CR at the end", L"eins\r"},
    {"line breaks at both ends", L"\n\nmitte\n\n"},
    {"only a line break", L"\n"},
    {"spaces and tabs at line ends", L"a \nb\t\n  "},
    {"equals signs and encoded-word look-alikes", L"=?utf-8?B?SGk=?= = =3D =\n="},
    {"a NUL and control characters", std::wstring(L"a\0b\x1b[0m\x7f", 9)},
    {"a tab inside", L"Name:\tWert"},
    {"a header look-alike and an empty line", L"X-ZeduDuza-Box: drafts\n\nContent-Type: text/html"},
};

class MessageFileText : public testing::TestWithParam<TextCase> {};

// Writes each text as a message of each of the three boxes, checks the raw lines, then reads the
// file back and compares text, box and memory.
TEST_P(MessageFileText, TravelsIntactInEveryBox) {
    for (const MsgClass cls : {MSGCLASS_INBOX, MSGCLASS_DRAFTS, MSGCLASS_OUTBOX}) {
        // Only the sent message lies on the SIM, so both memories have to survive the trip and a
        // reader that just assumed the handset memory would fail.
        const CSmsItem m = Message(cls, GetParam().text, cls == MSGCLASS_OUTBOX ? STORAGE_SM : STORAGE_ME);
        // An empty refusal means that the message can be written; it is asked before Write.
        EXPECT_EQ(kFormat.Refusal(m), "");
        const std::string file = kFormat.Write(m, "0f3a");
        ExpectMailSafe(file);
        std::string why;
        const auto back = Read(file, &why);
        ASSERT_TRUE(back) << why << "\n" << Shown(file);
        EXPECT_EQ(back->m_strText.str(), m.m_strText.str()) << Shown(file);
        EXPECT_EQ(back->Class(), cls);
        EXPECT_EQ(back->Storage(), m.Storage());
    }
}

// GoogleTest accepts only letters, digits and underscores in a test name, so the descriptions with
// their blanks go through TestName.
INSTANTIATE_TEST_SUITE_P(Texts, MessageFileText, testing::ValuesIn(kTexts), [](const testing::TestParamInfo<TextCase>& info) {
    return testing_support::TestName(info.param.what);
});

// A text a mail program shows as it is stays readable in the file too.
TEST(MessageFile, APlainTextIsWrittenAsItIs) {
    const std::string file = kFormat.Write(Message(MSGCLASS_INBOX, L"Grüße aus Köln ☀\nBis bald"), "0f3a");
    // The search starts at the empty line before the body, so it proves that the text follows
    // unencoded, with its LF turned into CRLF and a line end added.
    EXPECT_NE(file.find("\r\n\r\nGrüße aus Köln ☀\r\nBis bald\r\n"), std::string::npos) << Shown(file);
    EXPECT_NE(file.find("Content-Type: text/plain; charset=utf-8\r\n"), std::string::npos);
    EXPECT_NE(file.find("From: +4930123456\r\n"), std::string::npos);
    // The offset -0000 is the mail format's way to give a time without saying which zone it
    // belongs to.
    EXPECT_NE(file.find("Date: Tue, 22 Dec 2026 09:00:07 -0000\r\n"), std::string::npos);
    EXPECT_NE(file.find("X-ZeduDuza-Box: received\r\n"), std::string::npos);
    EXPECT_NE(file.find("Message-ID: <0f3a@zeduduza>\r\n"), std::string::npos);
}

// ---- numbers and times ----

struct NumbersCase {
    const char* what;
    std::vector<std::wstring> to;
    std::wstring callback;
};

// The long names must be split over several encoded words: thirty emoji of 4 bytes are 120 bytes,
// more than the 75 characters one word may have. Commas, quotes and outer blanks would be lost or
// taken as separators if they were written bare.
const NumbersCase kNumbers[] = {
    {"dialling characters", {L"+4930123456", L"*100#", L"0301111p22"}, L"+49 (30) 1234"},
    {"ten destinations", {L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"9", L"+4930123456789012345"}, L""},
    {"a sender by name, with a comma and quotes", {L"a,b", L"\"q\" <x>"}, L"Ärzte-Bund, \"Info\""},
    {"a long name of multi-byte characters", {Repeated(L"ü€", 40)}, Repeated(L"😀", 30)},
    {"a number that looks like an encoded word", {L"=?utf-8?B?SGk=?="}, L" leading and trailing "},
};

class MessageFileNumbers : public testing::TestWithParam<NumbersCase> {};

TEST_P(MessageFileNumbers, TravelInOrder) {
    CSmsItem m = Message(MSGCLASS_OUTBOX, L"text");
    // Message fills two recipients; they are cleared so that the file holds the row's numbers
    // alone.
    m.m_strRecipient[0] = m.m_strRecipient[1] = CString();
    for (std::size_t i = 0; i < GetParam().to.size(); ++i) m.m_strRecipient[i] = CString(GetParam().to[i]);
    m.m_strCallback = CString(GetParam().callback);
    EXPECT_EQ(kFormat.Refusal(m), "");
    const std::string file = kFormat.Write(m, "0f3a");
    ExpectMailSafe(file);
    const auto back = Read(file);
    ASSERT_TRUE(back) << Shown(file);
    // Each encoded word holds whole characters, for a reader that decodes it alone.
    for (std::size_t at = file.find("=?"); at != std::string::npos && at < file.find("\r\n\r\n"); at = file.find("=?", at + 2)) {
        // The 10 skips an opening such as "=?utf-8?B?", so that its last question mark followed by
        // an encoded byte's "=" is not taken for the closing "?=".
        const std::string word = file.substr(at, file.find("?=", at + 10) + 2 - at);
        EXPECT_LE(word.size(), 75u) << word;
        std::string why;
        // The word is put alone into a small file of its own; a character cut in half at its edge
        // would not be valid UTF-8 there, and the read would fail.
        EXPECT_TRUE(Read("From: " + word + "\n\nx", &why)) << word << ": " << why;
        // Together with the 2 added in the loop header, the next search starts right behind this
        // word.
        at += word.size() - 2;
    }
    // All ten places are compared, so an unused one must also come back empty.
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(back->m_strRecipient[i].str(), m.m_strRecipient[i].str()) << i << Shown(file);
    EXPECT_EQ(back->m_strCallback.str(), m.m_strCallback.str()) << Shown(file);
}

INSTANTIATE_TEST_SUITE_P(Numbers, MessageFileNumbers, testing::ValuesIn(kNumbers));

TEST(MessageFile, AReceivedMessagesTimeTravelsToTheSecondAndADraftWithoutOneHasNone) {
    const auto received = Read(kFormat.Write(Message(MSGCLASS_INBOX, L"x"), ""));
    ASSERT_TRUE(received);
    EXPECT_EQ(received->m_dtTime.GetSecond(), 7);
    EXPECT_EQ(received->m_dtTime.GetDay(), 22);
    const std::string draft = kFormat.Write(Message(MSGCLASS_DRAFTS, L"x"), "");
    // The zero date must leave the Date line out altogether, not write the day that zero stands
    // for; reading the file then gives zero again.
    EXPECT_EQ(draft.find("Date:"), std::string::npos) << Shown(draft);
    ASSERT_TRUE(Read(draft));
    EXPECT_EQ(Read(draft)->m_dtTime.Days(), 0.0);
}

// ---- what cannot be written intact ----

TEST(MessageFile, WhatAFileCannotHoldIsRefusedWithTheField) {
    struct Case {
        const char* what;
        CSmsItem item;
        const char* field;
    };
    // Half of a surrogate pair is no character by itself, and UTF-8 has no valid form for it.
    CSmsItem surrogate = Message(MSGCLASS_INBOX, std::wstring(L"a") + static_cast<wchar_t>(0xD800) + L"b");
    CSmsItem storage = Message(MSGCLASS_INBOX, L"x", 5);
    CSmsItem year = Message(MSGCLASS_INBOX, L"x");
    // Three million days are about 8,200 years counted from the end of 1899, which passes the four
    // digits of a mail date.
    year.m_dtTime = COleDateTime(3000000.0);  // after 9999
    CSmsItem sender = Message(MSGCLASS_INBOX, L"x");
    sender.m_strCallback = CString(std::wstring(L"a") + static_cast<wchar_t>(0xDFFF));
    const Case cases[] = {
        {"a character no UTF-8 holds", surrogate, "its text"},
        {"a memory that is neither", storage, "Memory"},
        {"a year of five digits", year, "Date"},
        {"a sender no UTF-8 holds", sender, "its sender"},
    };
    // The refusal has to name the field at fault; the rest of its wording is left open.
    for (const Case& c : cases) EXPECT_NE(kFormat.Refusal(c.item).find(c.field), std::string::npos) << c.what << ": " << kFormat.Refusal(c.item);
}

// ---- files another program wrote ----

struct ForeignCase {
    const char* what;
    std::string file;
    MsgClass cls;
    const char* text;
    const char* callback = "";
    const char* to0 = "";
};

// Each row departs in some way from what the archive writes. One line end at the end of the body
// is dropped, and CRLF inside the text comes back as LF. A number in angle brackets wins over the
// name before it, and the blank between two neighbouring encoded words disappears, so their parts
// join into one name.
const ForeignCase kForeign[] = {
    {"LF line ends, no box header: a received message", "From: +4930999\nDate: 1 Jan 2027 08:30 +0100\n\nHallo\nWelt\n", MSGCLASS_INBOX,
     "Hallo\nWelt", "+4930999"},
    {"a draft by a person, box said as draft", "To: 0301111\r\nX-ZeduDuza-Box: Draft\r\n\r\nBis morgen", MSGCLASS_DRAFTS, "Bis morgen", "",
     "0301111"},
    {"an mbox envelope line and folded headers", "From someone Thu Jan  1 00:00:00 2027\nTo: 0301111,\n 0302222\nX-ZeduDuza-Box: sent\n\nok\n",
     MSGCLASS_OUTBOX, "ok", "", "0301111"},
    {"base64 with CRLF lines", "From: 1\r\nContent-Transfer-Encoding: base64\r\n\r\nWmVpbGUgMQ0KWmVpbGUgMg0K\r\n", MSGCLASS_INBOX, "Zeile 1\nZeile 2",
     "1"},
    {"quoted-printable with soft breaks, lower-case hex and trailing space",
     "From: 1\nContent-Type: text/plain; charset=\"UTF-8\"\nContent-Transfer-Encoding: Quoted-Printable\n\nGr=c3=bc=\n=C3=9Fe   \nzwei\n",
     MSGCLASS_INBOX, "Grüße\nzwei", "1"},
    {"a sender by name in an encoded word and angle brackets",
     "From: =?UTF-8?Q?M=C3=BCller_Info?= <+4930777>\nX-Unknown: kept\n\nx", MSGCLASS_INBOX, "x", "+4930777"},
    {"a sender name in encoded words split in two", "From: =?utf-8?B?w4RyenRl?= =?utf-8?B?LUJ1bmQ=?=\n\nx", MSGCLASS_INBOX, "x", "Ärzte-Bund"},
    {"an empty body", "From: 1\n\n", MSGCLASS_INBOX, "", "1"},
};

class MessageFileForeign : public testing::TestWithParam<ForeignCase> {};

TEST_P(MessageFileForeign, IsReadAsItIs) {
    const ForeignCase& c = GetParam();
    std::string why;
    const auto m = Read(c.file, &why);
    ASSERT_TRUE(m) << why;
    EXPECT_EQ(m->Class(), c.cls);
    // None of the files names a memory, so the handset memory is the default.
    EXPECT_EQ(m->Storage(), STORAGE_ME);
    EXPECT_EQ(ToUtf8(m->m_strText.str()), c.text);
    EXPECT_EQ(ToUtf8(m->m_strCallback.str()), c.callback);
    EXPECT_EQ(ToUtf8(m->m_strRecipient[0].str()), c.to0);
}

INSTANTIATE_TEST_SUITE_P(Files, MessageFileForeign, testing::ValuesIn(kForeign));

TEST(MessageFile, AFileThatIsNoWholeMessageIsRefusedWithWhy) {
    // Each file is paired with a piece its reason must contain, mostly the offending value or
    // field, so a person can find the spot. The literals with \xdf are split before the "e",
    // because a hex escape would otherwise swallow that letter as another digit.
    const std::pair<std::string, const char*> cases[] = {
        {"garbage", "no field"},
        {"From: 1\nTo: 2\n", "no empty line"},
        {"Content-Type: multipart/mixed; boundary=x\n\n--x\n", "multipart/mixed"},
        {"Content-Type: text/plain; charset=iso-8859-1\n\nGr\xfc\xdf" "e", "iso-8859-1"},
        {"Content-Type: text/html\n\n<p>x</p>", "text/html"},
        {"Content-Transfer-Encoding: quoted-printable\n\nbroken =G1\n", "=XX"},
        {"Content-Transfer-Encoding: base64\n\n!!!!\n", "base64"},
        {"Content-Transfer-Encoding: x-uuencode\n\nbegin\n", "x-uuencode"},
        {"Content-Transfer-Encoding: 8bit\n\nGr\xfc\xdf" "e\n", "UTF-8"},
        {"X-ZeduDuza-Box: outbox\n\nx", "X-ZeduDuza-Box"},
        {"X-ZeduDuza-Memory: SD\n\nx", "X-ZeduDuza-Memory"},
        {"Date: someday\n\nx", "Date"},
        {"Date: 31 Feb 2027 10:00:00 -0000\n\nx", "Date"},
        {"To: 1,2,3,4,5,6,7,8,9,10,11\n\nx", "11 numbers"},
        {"From: 1, 2\n\nx", "not one"},
        {"From: =?iso-8859-1?Q?M=FCller?=\n\nx", "iso-8859-1"},
        {" folded: first\n\nx", "folded"},
    };
    for (const auto& [file, said] : cases) {
        // A new string for each file, so a reason cannot be carried over from the row before.
        std::string why;
        EXPECT_FALSE(Read(file, &why)) << Shown(file);
        EXPECT_NE(why.find(said), std::string::npos) << Shown(file) << " gave: " << why;
    }
}

// A reason left from another file is no reason for this one.
TEST(MessageFile, AReadStartsFreshOfAnEarlierReason) {
    std::string uid, why = "left from the file before";
    EXPECT_TRUE(kFormat.Read("From: 1\n\nx", uid, why));
}

}  // namespace
