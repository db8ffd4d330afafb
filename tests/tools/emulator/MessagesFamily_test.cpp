// The emulator's message family without a line: each command's answer, the numbering of the
// boxes, the sending states, refusals, and the fixture section.

#include "MessagesFamily.h"
#include "support/OfflineHandset.h"

#include <gtest/gtest.h>

namespace {

using emulator::Response;

using testing_support::Answer;

// Runs message commands against an in-memory handset and checks the reply text as well as the
// messages stored behind it. Commands go through Ask, which insists that some family knows them,
// while State reaches into the same handset to fill boxes or set how sendings behave. GoogleTest
// builds a new fixture object for each test, so boxes and settings start afresh, but within a test
// the commands build on each other and their order matters. The last test leaves commands aside
// and takes the messages through JSON.
class MessageHandset : public testing::Test {
protected:
    Answer Ask(const std::string& command) {
        const Answer a = phone.Ask(command);
        EXPECT_TRUE(a.known) << command;
        return a;
    }
    // Goes through Ask, so a command no family knows fails the test instead of passing as a
    // refusal.
    bool Refused(const std::string& command) { return Ask(command).final == Response::Final::Error; }
    emulator::MessagesState& State() { return emulator::Messages(phone.handset); }

    testing_support::OfflineHandset phone;
};

// Ten destination fields, then 222 as the eleventh field. The tail starting 2,0 stores a draft;
// the one starting 0,1 in kSend sends.
const char* const kDraft = "AT#PSTRM=111,,,,,,,,,,222,1,\"hi, you\",2,0,0,0,0,0,4098";
const char* const kSend = "AT#PSTRM=111,333,,,,,,,,,,1,\"go\",0,1,0,0,0,0,4098";

}  // namespace

TEST_F(MessageHandset, DraftsGoToTheFrontAndDeletesCloseTheGap) {
    EXPECT_EQ(Ask("AT#PSSEL?").body, "\r\n#PSSEL: 0,0,0,0\r\n");
    EXPECT_EQ(Ask("AT#PSFMR=0").body, "");  // an empty position: OK alone
    ASSERT_FALSE(Refused(kDraft));
    ASSERT_FALSE(Refused("AT#PSTRM=9,,,,,,,,,,,1,\"second\",2,0,0,0,0,0,4098"));
    EXPECT_EQ(Ask("AT#PSSEL?").body, "\r\n#PSSEL: 0,0,2,0\r\n");
    // The newest draft is position 0, and its time is a minute after the first one's: 101600
    // against 101500.
    EXPECT_EQ(Ask("AT#PSFMR=0").body, "\r\n#PSFMR: 0,20261222T101600,9,,,,,,,,,,,\"second\"\r\n");
    EXPECT_EQ(Ask("AT#PSFMR=1").body, "\r\n#PSFMR: 1,20261222T101500,111,,,,,,,,,,222,\"hi, you\"\r\n");
    EXPECT_FALSE(Refused("AT#PSFMW=0"));
    EXPECT_EQ(State().me.drafts.front().text, "hi, you");
    EXPECT_TRUE(Refused("AT#PSFMW=1"));   // no such position
    // Received messages have no delete: no family knows it, the server says ERROR.
    EXPECT_FALSE(phone.Ask("AT#PSRMW=0").known);
    EXPECT_TRUE(Refused("AT#PSFMR=200"));  // past the memory
    EXPECT_TRUE(Refused("AT#PSFMR=x"));
    EXPECT_TRUE(Refused("AT#PSMEM=2"));
}

TEST_F(MessageHandset, TheSimKeepsNoDraftsAndAFullMemoryTakesNoMore) {
    ASSERT_FALSE(Refused("AT#PSMEM=1"));
    EXPECT_TRUE(Refused(kDraft));
    // The inbox alone reaches the capacity, so a sending is refused although the sent box has
    // room.
    State().sm.inbox.resize(emulator::MessagesState::kCapacitySm);
    EXPECT_TRUE(Refused(kSend));
    ASSERT_FALSE(Refused("AT#PSMEM=0"));
    State().me.inbox.resize(emulator::MessagesState::kCapacityMe);
    EXPECT_TRUE(Refused(kDraft));
    // Shapes the handset does not take: a tail of neither kind, a text not closed before a comma.
    State().me.inbox.clear();
    // The inbox was emptied first, otherwise a full memory would explain these refusals too.
    EXPECT_TRUE(Refused("AT#PSTRM=111,,,,,,,,,,222,1,\"x\",9,0,0,0,0,0,4098"));
    EXPECT_TRUE(Refused("AT#PSTRM=111,,,,,,,,,,222,1,\"x"));
    EXPECT_TRUE(Refused("AT#PSTRM=111,222,1,\"x\",2,0,0,0,0,0,4098"));
    // A quote followed by a comma ends the text there: the rest becomes the command's fields.
    EXPECT_TRUE(Refused("AT#PSTRM=111,,,,,,,,,,222,1,\"a\",0,1,0,0,0,0,4098\",2,0,0,0,0,0,4098"));
}

TEST_F(MessageHandset, SendingStates) {
    // Two queries answer 1 after a sending starts; the third answers 2, and so do later ones.
    State().busyQueries = 2;
    EXPECT_EQ(Ask("AT#PMODE?").body, "\r\n#PMODE: 0\r\n");
    ASSERT_FALSE(Refused(kSend));
    EXPECT_TRUE(Refused(kSend));  // one sending at a time
    EXPECT_EQ(Ask("AT#PMODE?").body, "\r\n#PMODE: 1\r\n");
    EXPECT_EQ(Ask("AT#PMODE?").body, "\r\n#PMODE: 1\r\n");
    EXPECT_EQ(Ask("AT#PMODE?").body, "\r\n#PMODE: 2\r\n");
    EXPECT_EQ(Ask("AT#PMODE?").body, "\r\n#PMODE: 2\r\n");
    ASSERT_EQ(State().me.sent.size(), 1u);
    EXPECT_EQ(State().me.sent[0].to[1], "333");

    ASSERT_FALSE(Refused(kSend));
    EXPECT_EQ(Ask("AT#PMODE?").body, "\r\n#PMODE: 1\r\n");
    // Only one of the two busy queries is used up, so the stop meets a running sending, which
    // leaves no sent copy.
    EXPECT_FALSE(Refused("AT#PSTOP=1"));
    EXPECT_EQ(Ask("AT#PMODE?").body, "\r\n#PMODE: 4\r\n");
    EXPECT_EQ(State().me.sent.size(), 1u);

    State().failSends = true;
    // With no busy queries the first query already reports the failure.
    State().busyQueries = 0;
    ASSERT_FALSE(Refused(kSend));
    EXPECT_EQ(Ask("AT#PMODE?").body, "\r\n#PMODE: 3\r\n");
    EXPECT_EQ(State().me.sent.size(), 1u);
    EXPECT_TRUE(Refused("AT#PSTRM=,,,,,,,,,,,1,\"nobody\",0,1,0,0,0,0,4098"));  // no destination
}

TEST_F(MessageHandset, ReadRepliesInTheHandsetsLayouts) {
    emulator::Sms received;
    received.time = "20261201T083000";
    received.callback = "+4930123";
    received.text = "Hi, \"you\"";
    State().me.inbox.push_back(received);
    // Quotes inside the text go out unescaped, so the first closing quote need not end the text.
    EXPECT_EQ(Ask("AT#PSRMR=0").body, "\r\n#PSRMR: 0,1,0,20261201T083000,\"Hi, \"you\"\",+4930123\r\n");
}

TEST(MessageFixture, SectionRoundTripAndErrors) {
    const emulator::Handset sample = testing_support::SampleHandset(false);
    const auto& m = emulator::Messages(sample);
    EXPECT_GE(m.me.Count(), 24u);
    EXPECT_GE(m.sm.Count(), 12u);
    EXPECT_EQ(emulator::Handset::FromJson(sample.ToJson()), sample);
    const char* const bad[] = {
        R"({"messages": {"sm": {"drafts": [{"text": "x"}]}}})",
        R"({"messages": {"me": {"sent": [{"to": ["1","2","3","4","5","6","7","8","9","10","11"]}]}}})",
        R"({"messages": {"me": {"inbox": [{"time": "yesterday"}]}}})",
        R"({"messages": {"busyQueries": -1}})",
        R"({"messages": {"numberLen": -1}})",
    };
    // The parse sits inside the expectation, so a document that is not valid JSON would pass as
    // well: keep new ones well formed.
    for (const char* doc : bad)
        EXPECT_THROW(emulator::Handset::FromJson(emulator::Json::parse(doc)), std::exception) << doc;
}
