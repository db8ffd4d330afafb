// The phonebook's workflows over a scripted handset: what they return, what the mirror holds
// after them, and what they send.

#include "support/ScriptedApp.h"

#include "db/WriteIntents.h"
#include "phonebook/PhonebookSession.h"
#include "phonebook/PhonebookWorkflows.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using testing_support::ScriptedAppTest;

namespace {

// The location doubles as index, dial index and number, so Entry(3, "C") gives "#PBOKR:
// 3,3,0,0,"C",03,0,..." and a test can tell rows apart by name alone. The closing OK ends the
// reply.
std::string Entry(int location, const char* name) {
    const std::string l = std::to_string(location);
    return "\r\n#PBOKR: " + l + "," + l + ",0,0,\"" + name + "\",0" + l + ",0,,0,,0,,0,,0,\"\",\"\",\"\",\"\",\"200\"\r\n\r\nOK\r\n";
}
// An OK with no #PBOKR line before it is how a location without a contact answers; Load lists it
// in scan.empty and goes on.
const std::string kEmpty = "\r\nOK\r\n";
const std::string kRefused = "\r\n+CME ERROR: 10\r\n";

class PhonebookWorkflowsTest : public ScriptedAppTest {
protected:
    // The base class goes first because the steps after it work on app. The handset memory gets 3
    // slots and a count of 2 used, and the Load tests rest on both numbers: three reads, of which
    // two must give a contact.
    void SetUp() override {
        ScriptedAppTest::SetUp();
        app.m_eEditorType = EDITOR_PHONEBOOK;
        app.OpenDB(EDITOR_PHONEBOOK, TARGET_ME);
        SPboInfo me{}, sm{};
        me.nSlots = 3;
        app.InitIndexArray(me, sm);
        app.m_PboInfoME.nUsed = 2;
        app.m_eInfoReadME = zdz::ReadOutcome::Entry;
    }

    // The names of the mirror's handset-memory rows, in table order.
    std::vector<std::wstring> Mirror() {
        std::vector<std::wstring> names;
        for (HRESULT hr = app.m_PhonePbo.MoveFirst(); hr == S_OK; hr = app.m_PhonePbo.MoveNext()) {
            CPboItem item;
            app.ReadPboFromDB(app.m_PhonePbo, item, EDB_ME, false);
            names.push_back(item.m_strName.str());
        }
        return names;
    }

    // Writes a row straight into the mirror without any handset traffic, so Sent() later shows
    // just what the workflow itself sent.
    void Hold(const wchar_t* name, int location) {
        CPboItem item;
        item.m_nIndex = item.m_nDialIndex = location;
        item.m_strName = name;
        item.m_strNumber1 = L"1";
        app.WritePboToDB(item, app.m_PhonePbo, EDB_ME, PCSUITE_PBO_ME);
    }

    zdz::Observer quiet;
    zdz::PhonebookWorkflows workflows{app.Phonebook(), quiet};
};

}  // namespace

TEST_F(PhonebookWorkflowsTest, LoadReadsToTheCountAndReplacesTheMirror) {
    Hold(L"old", 1);
    // Replies are used up in queue order, one for each location read: 1 gives A, 2 is empty, 3
    // gives C.
    for (const auto& reply : {Entry(1, "A"), kEmpty, Entry(3, "C")}) link->QueueReply(reply);
    const zdz::PboLoad load = workflows.Load(TARGET_ME);
    EXPECT_FALSE(load.error) << load.error.cause;
    EXPECT_EQ(load.scan.contacts.size(), 2u);
    EXPECT_EQ(load.scan.empty, std::vector<int>{2});
    // The row "old" was held at location 1 and is gone: a complete load replaces the rows, it does
    // not add to them.
    EXPECT_EQ(Mirror(), (std::vector<std::wstring>{L"A", L"C"}));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"AT#PBOKR=1\r", "AT#PBOKR=2\r", "AT#PBOKR=3\r"}));
}

TEST_F(PhonebookWorkflowsTest, ALoadThatCannotReadTheMemoryWholeLeavesTheMirror) {
    struct Case {
        const char* what;
        std::vector<std::string> replies;
        // The location at fault, or -1 when the failure belongs to the memory as a whole, as when
        // the counts differ.
        int entry;
        const char* cause;
    };
    const Case cases[] = {
        {"a refused location", {Entry(1, "A"), kRefused}, 2, "the handset refused the read of location 2 of the handset memory"},
        {"fewer contacts than the count", {Entry(1, "A"), kEmpty, kEmpty}, -1,
         "the handset memory says it holds 2 contacts, but its 3 locations gave 1"},
    };
    // Written once, before the loop, so the same row has to survive both failed loads.
    Hold(L"old", 1);
    for (const auto& c : cases) {
        for (const auto& reply : c.replies) link->QueueReply(reply);
        const zdz::PboLoad load = workflows.Load(TARGET_ME);
        EXPECT_EQ(load.error.fault, zdz::Fault::Handset) << c.what;
        EXPECT_EQ(load.error.family, zdz::Family::Phonebook) << c.what;
        EXPECT_EQ(load.error.entry, c.entry) << c.what;
        // rfind from position 0 is a test for "starts with"; what the cause says after the
        // expected words is left open.
        EXPECT_EQ(load.error.cause.rfind(c.cause, 0), 0u) << load.error.cause;
        EXPECT_EQ(Mirror(), std::vector<std::wstring>{L"old"}) << c.what;
    }
}

TEST_F(PhonebookWorkflowsTest, ARefusedDeleteKeepsTheMirrorRowAndAMissingOneIsSaid) {
    Hold(L"A", 1);
    // One reply is enough for both deletes, since the second must fail before it sends anything.
    link->QueueReply(kRefused);
    const zdz::Error refused = workflows.Delete(TARGET_ME, 1);
    EXPECT_EQ(refused.fault, zdz::Fault::Handset);
    EXPECT_EQ(refused.entry, 1);
    EXPECT_EQ(Mirror(), std::vector<std::wstring>{L"A"});

    const zdz::Error missing = workflows.Delete(TARGET_ME, 7);
    EXPECT_EQ(missing.fault, zdz::Fault::Missing);
    EXPECT_EQ(Sent().size(), 1u);  // nothing sent for an entry the mirror does not hold
}

TEST_F(PhonebookWorkflowsTest, PcTableDeletes) {
    for (int index = 1; index <= 3; ++index) {
        CPboItem item;
        item.m_nIndex = index;
        item.m_strName = L"x";
        app.WritePboToDB(item, app.m_PCPbo, EDB_PC, PCSUITE_PBO_ME);
    }
    EXPECT_EQ(workflows.DeleteFromPc(9).error.fault, zdz::Fault::Missing);
    const zdz::PcDelete one = workflows.DeleteFromPc(2);
    EXPECT_FALSE(one.error) << one.error.cause;
    EXPECT_EQ(one.deleted, 1);
    // With no index given the whole table goes. Rows 1 and 3 are left after the delete of row 2,
    // hence a count of 2.
    const zdz::PcDelete all = workflows.DeleteFromPc(std::nullopt);
    EXPECT_FALSE(all.error) << all.error.cause;
    EXPECT_EQ(all.deleted, 2);
    EXPECT_EQ(app.m_PCPbo.MoveFirst(), DB_S_ENDOFROWSET);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(PhonebookWorkflowsTest, ATableFailureCarriesSQLitesCode) {
    auto& pc = app.m_PCPbo.GetRowset();
    // The table is dropped underneath the open rowset, so the next read of it fails inside SQLite
    // rather than finding no row. That must come back as Fault::Table, not as Fault::Missing.
    ASSERT_TRUE(pc.GetDatabase()->Execute("DROP TABLE \"" + pc.TableName() + "\""));
    const zdz::PcDelete result = workflows.DeleteFromPc(1);
    EXPECT_EQ(result.error.fault, zdz::Fault::Table);
    EXPECT_EQ(result.error.operation, OP_DELETE);
    // The low byte of an extended SQLite result code is its primary code, so the mask accepts the
    // plain and the extended form alike.
    EXPECT_EQ(result.error.sqliteCode & 0xFF, 1) << result.error.cause;  // SQLITE_ERROR: no such table
    EXPECT_NE(result.error.cause.find("cannot read the PC table"), std::string::npos) << result.error.cause;
}

// A WRITE's records of what it is about to write where, and a WRITE after one cut short: it
// writes only what the handset does not hold. A link that hangs up stands for the kill.
namespace {

struct Held {
    int location;
    const char* name;
    const char* number;
    int slot = 1;  // the number's, in the handset memory
};

class InterruptedWriteTest : public ScriptedAppTest {
protected:
    void Start(int slots, bool sim = false) {
        app.m_eEditorType = EDITOR_PHONEBOOK;
        app.m_eOperation = OP_WRITE;
        app.OpenDB(EDITOR_PHONEBOOK, TARGET_ME);
        SPboInfo me{}, sm{};
        me.nSlots = sm.nSlots = slots;
        app.InitIndexArray(me, sm);
        app.m_PboInfoSM.nNameLen = 5;
        app.m_PboInfoSM.nNumberLen = 20;
        app.m_eInfoReadME = app.m_eInfoReadSM = zdz::ReadOutcome::Entry;
        target = sim ? TARGET_SM : TARGET_ME;
    }

    void Pc(int index, const wchar_t* name, const wchar_t* number, int slot = 1) {
        CPboItem item;
        item.m_nIndex = index;
        item.m_strName = name;
        item.Number(slot) = number;
        app.WritePboToDB(item, app.m_PCPbo, EDB_PC, PCSUITE_PBO_ME);
    }

    // A location's reply to a read, as the memory of the test gives it.
    std::string Reply(const Held& h) const {
        const std::string l = std::to_string(h.location);
        if (target == TARGET_SM) return "\r\n#PBSCR: " + std::to_string(h.location + 1) + ",\"" + h.name + "\",129," + h.number + "\r\n\r\nOK\r\n";
        std::string numbers;
        for (int k = 1; k <= 5; ++k) numbers += "," + std::string(k == h.slot ? h.number : "") + ",0";
        return "\r\n#PBOKR: " + l + "," + l + ",0,0,\"" + h.name + "\"" + numbers + ",\"\",\"\",\"\",\"\",\"200\"\r\n\r\nOK\r\n";
    }

    // What the handset holds as the next WRITE's load finds it: read location by location from
    // the handset memory, given whole by start-up's count on the SIM.
    void HandsetHolds(const std::vector<Held>& held) {
        if (target == TARGET_SM) {
            app.m_SimScan = {};
            for (const Held& h : held) {
                CPboItem c;
                c.m_nDialIndex = h.location;
                c.m_nIndex = h.location + 1;
                c.m_strName = CString(FromUtf8(h.name).c_str());
                c.m_strNumber1 = CString(FromUtf8(h.number).c_str());
                app.m_SimScan.contacts.push_back(c);
            }
            for (int l = 0; l < app.m_nPboSlotsSM; ++l)
                if (std::none_of(held.begin(), held.end(), [l](const Held& h) { return h.location == l; })) app.m_SimScan.empty.push_back(l);
            app.m_SimScan.whole = true;
            return;
        }
        app.m_PboInfoME.nUsed = static_cast<int>(held.size());
        for (int l = 1, found = 0; found < static_cast<int>(held.size()); ++l) {
            const auto h = std::find_if(held.begin(), held.end(), [l](const Held& x) { return x.location == l; });
            link->QueueReply(h == held.end() ? kEmpty : Reply(*h));
            found += h != held.end();
        }
    }

    // A write taken and read back as given.
    void Takes(const Held& h) {
        link->QueueReply(kEmpty);
        link->QueueReply(Reply(h));
    }

    // A new line to the handset, after the last one hung up.
    void Reconnect() {
        CM_DeInitConMgr();
        link = std::make_shared<conmgr::ScriptedTransport>();
        conmgr::UseTransport(link);
        CM_InitConMgr(0, &CBaseApp::EndCheckProc, &CBaseApp::StatusProc, &CBaseApp::ChangeProc, 0);
    }

    // A WRITE that the line cuts short at the write command after the given replies; the
    // names its write commands carried.
    std::vector<std::string> CutShort(const std::function<void()>& replies, const zdz::PboWriteOptions& options = {}) {
        replies();
        link->HangUpWhenDry(true);
        EXPECT_THROW(workflows.Write(target, options), CConMgrError);
        const std::vector<std::string> sent = Written();
        Reconnect();
        return sent;
    }

    zdz::WriteIntents Records(const wchar_t* serial = L"SN-1", const char* memory = nullptr) {
        return zdz::WriteIntents(app.m_PCPbo.GetRowset().GetDatabase(), "phonebook", ToUtf8(serial),
                                 memory ? memory : target == TARGET_SM ? "SM" : "ME");
    }
    std::vector<zdz::WriteIntent> Left(const wchar_t* serial = L"SN-1", const char* memory = nullptr) {
        zdz::WriteIntents records = Records(serial, memory);
        std::optional<std::vector<zdz::WriteIntent>> left = records.Read();
        EXPECT_TRUE(left.has_value()) << records.LastError();
        return left ? std::move(*left) : std::vector<zdz::WriteIntent>{};
    }
    // The records left, as (PC entry, location).
    std::vector<std::pair<int, int>> RecordedAt(const wchar_t* serial = L"SN-1", const char* memory = nullptr) {
        std::vector<std::pair<int, int>> out;
        for (const auto& r : Left(serial, memory)) out.emplace_back(r.pcIndex, r.location);
        return out;
    }

    // The names the write commands carried, in order.
    std::vector<std::string> Written() const {
        std::vector<std::string> names;
        for (const std::string& c : link->Commands())
            if (c.rfind(target == TARGET_SM ? "AT#PBSCW=" : "AT#PBOKW=", 0) == 0) {
                const auto open = c.find('"');
                names.push_back(c.substr(open + 1, c.find('"', open + 1) - open - 1));
            }
        return names;
    }

    std::vector<std::wstring> Mirror() {
        std::vector<std::wstring> names;
        for (HRESULT hr = app.m_PhonePbo.MoveFirst(); hr == S_OK; hr = app.m_PhonePbo.MoveNext()) {
            CPboItem item;
            app.ReadPboFromDB(app.m_PhonePbo, item, EDB_ME, false);
            names.push_back(item.m_strName.str());
        }
        return names;
    }

    ETargetType target = TARGET_ME;
    zdz::Observer quiet;
    zdz::PhonebookWorkflows workflows{app.Phonebook(), quiet};
};

const Held kW[] = {{1, "W1", "0301"}, {2, "W2", "0302"}, {3, "W3", "0303"}, {4, "W4", "0304"}};

}  // namespace

TEST_F(InterruptedWriteTest, EachWriteIsRecordedBeforeItGoesAndTheNextWriteSendsOnlyWhatTheHandsetLacks) {
    Start(6);
    for (int k = 1; k <= 4; ++k) Pc(k, FromUtf8(kW[k - 1].name).c_str(), FromUtf8(kW[k - 1].number).c_str());
    // Another handset's WRITE of the same table, cut short at its first write.
    CurrentPhone().SetPhone(L"TX-100", L"SN-2");
    CutShort([&] {
        HandsetHolds({});
        link->QueueReply(kEmpty);  // the start mark
    });
    CurrentPhone().SetPhone(L"TX-100", L"SN-1");

    // Cut short at its third write: W1 and W2 were taken and read back, W3 was on its way.
    const auto cut = CutShort([&] {
        HandsetHolds({});
        link->QueueReply(kEmpty);
        Takes(kW[0]);
        Takes(kW[1]);
    });
    EXPECT_EQ(cut, (std::vector<std::string>{"W1", "W2", "W3"}));
    const auto left = Left();
    ASSERT_EQ(left.size(), 3u);
    EXPECT_TRUE(left[0].done && left[1].done);
    EXPECT_FALSE(left[2].done);  // the write was sent, its answer never came
    EXPECT_EQ(RecordedAt(), (std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {3, 3}}));

    // The handset took W1 and W2 only.
    HandsetHolds({kW[0], kW[1]});
    link->QueueReply(kEmpty);
    Takes(kW[2]);
    Takes(kW[3]);
    link->QueueReply(kEmpty);  // the end mark
    const zdz::PboWrite again = workflows.Write(target);
    EXPECT_FALSE(again.error) << again.error.cause;
    EXPECT_FALSE(again.records) << again.records.cause;
    EXPECT_EQ(again.settled, 2);
    EXPECT_EQ(again.written, 2);
    EXPECT_EQ(Written(), (std::vector<std::string>{"W3", "W4"}));
    EXPECT_EQ(Mirror(), (std::vector<std::wstring>{L"W1", L"W2", L"W3", L"W4"}));
    EXPECT_TRUE(RecordedAt().empty());                             // every contact tried: cleared
    EXPECT_EQ(RecordedAt(L"SN-2"), (std::vector<std::pair<int, int>>{{1, 1}}));  // another handset's: left alone
}

namespace {

struct Recorded {
    const char* what;
    bool sim;
    std::vector<Held> held;            // what the handset holds when the WRITE runs again
    std::vector<std::string> written;  // what that WRITE then sends
};

class RecordedContactTest : public InterruptedWriteTest, public testing::WithParamInterface<Recorded> {};

// The contact: "Wanda Lowe", its one number in number 2; the SIM keeps "Wanda" and that number.
const Recorded kRecorded[] = {
    {"TheHandsetTookIt", false, {{1, "Wanda Lowe", "0302", 2}}, {}},
    {"TheHandsetCutTheNameFurtherThanItSays", false, {{1, "Wand", "0302", 2}}, {}},
    {"TheSimHoldsItsNameCutAndItsOneNumber", true, {{0, "Wanda", "0302"}}, {}},
    {"TheSimCutTheNameFurther", true, {{0, "Wan", "0302"}}, {}},
    {"TheWriteNeverGotThere", false, {}, {"Wanda Lowe"}},
    {"TheWriteNeverGotToTheSim", true, {}, {"Wanda"}},
    {"AnotherContactIsThere", false, {{1, "Xaver", "0399", 2}}, {"Wanda Lowe"}},
    {"ALongerNameIsThere", false, {{1, "Wanda Lowe-Berg", "0302", 2}}, {"Wanda Lowe"}},
    {"TheNumberIsInAnotherField", false, {{1, "Wanda Lowe", "0302", 1}}, {"Wanda Lowe"}},
    {"TheSameNameWithAnotherNumber", true, {{0, "Wanda", "0399"}}, {"Wanda"}},
};

}  // namespace

TEST_P(RecordedContactTest, WhatItsLocationHoldsDecidesWhetherItIsWrittenAgain) {
    const Recorded& c = GetParam();
    Start(6, c.sim);
    Pc(1, L"Wanda Lowe", L"0302", 2);
    CutShort([&] {
        HandsetHolds({});
        link->QueueReply(kEmpty);
    });
    ASSERT_EQ(RecordedAt().size(), 1u);

    HandsetHolds(c.held);
    link->QueueReply(kEmpty);
    const int first = c.sim ? 0 : 1;
    if (!c.written.empty()) Takes({c.held.empty() ? first : first + 1, c.written[0].c_str(), "0302", c.sim ? 1 : 2});
    link->QueueReply(kEmpty);
    const zdz::PboWrite again = workflows.Write(target);
    EXPECT_FALSE(again.error) << again.error.cause;
    EXPECT_EQ(again.settled, c.written.empty() ? 1 : 0);
    EXPECT_EQ(again.written, static_cast<int>(c.written.size()));
    EXPECT_EQ(Written(), c.written);
    EXPECT_TRUE(RecordedAt().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordedContactTest, testing::ValuesIn(kRecorded),
                         [](const testing::TestParamInfo<Recorded>& info) { return std::string(info.param.what); });

namespace {

// How a WRITE of W1 and W2 to an empty handset memory ends, and what records it leaves.
struct Ending {
    const char* what;
    int slots;
    const char* fault;                 // SQL that makes the records fail, or nullptr
    bool opens;                        // the series of writes is opened
    bool refuseFirst;                  // the handset refuses W1
    std::vector<int> takes;            // the contacts of kW taken and read back
    std::vector<std::string> written;  // the write commands sent
    std::vector<std::pair<int, int>> left;
    bool recordsFail;                  // the records could not be kept or cleared
};

class WriteEndingTest : public InterruptedWriteTest, public testing::WithParamInterface<Ending> {};

const Ending kEndings[] = {
    {"EveryContactTriedOneRefused", 6, nullptr, true, true, {1}, {"W1", "W2"}, {}, false},
    // Room made later, the WRITE run again does not write W1 a second time.
    {"TheMemoryFull", 1, nullptr, true, false, {0}, {"W1"}, {{1, 1}}, false},
    {"TheRecordsCannotBeRead", 6, "ALTER TABLE WriteIntent RENAME COLUMN Print TO Other", false, false, {}, {}, {}, false},
    {"ARecordCannotBeMade", 6, "CREATE TRIGGER full BEFORE INSERT ON WriteIntent BEGIN SELECT RAISE(ABORT, 'disk full'); END",
     true, false, {}, {}, {}, true},
    {"AReadBackCannotBeRecorded", 6, "CREATE TRIGGER full BEFORE UPDATE ON WriteIntent BEGIN SELECT RAISE(ABORT, 'disk full'); END",
     true, false, {0}, {"W1"}, {{1, 1}}, true},
    {"TheRecordsCannotBeCleared", 6, "CREATE TRIGGER full BEFORE DELETE ON WriteIntent BEGIN SELECT RAISE(ABORT, 'disk full'); END",
     true, false, {0, 1}, {"W1", "W2"}, {{1, 1}, {2, 2}}, true},
};

}  // namespace

TEST_P(WriteEndingTest, TheRecordsGoOnlyWhenEveryContactWasTried) {
    const Ending& c = GetParam();
    Start(c.slots);
    Pc(1, L"W1", L"0301");
    Pc(2, L"W2", L"0302");
    if (c.fault) {
        zdz::WriteIntents made = Records();
        ASSERT_TRUE(made.Settle([](const zdz::WriteIntent&) { return false; })) << made.LastError();  // the table made
        ASSERT_TRUE(app.m_PCPbo.GetRowset().GetDatabase()->Execute(c.fault));
    }
    HandsetHolds({});
    if (c.opens) link->QueueReply(kEmpty);
    if (c.refuseFirst) link->QueueReply(kRefused);
    for (const int k : c.takes) Takes(kW[k]);
    if (c.opens) link->QueueReply(kEmpty);
    const zdz::PboWrite w = workflows.Write(target);
    EXPECT_EQ(Written(), c.written);
    EXPECT_EQ(w.sent, c.opens);  // unreadable records: stopped before the series was opened
    if (!c.opens) {
        EXPECT_EQ(w.error.fault, zdz::Fault::Table);
        EXPECT_NE(w.error.cause.find("nothing written"), std::string::npos) << w.error.cause;
    }
    EXPECT_EQ(static_cast<bool>(w.records), c.recordsFail) << w.records.cause;
    if (c.recordsFail) {
        EXPECT_NE(w.records.cause.find("disk full"), std::string::npos) << w.records.cause;
    }
    if (c.opens) {
        EXPECT_EQ(RecordedAt(), c.left);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteEndingTest, testing::ValuesIn(kEndings),
                         [](const testing::TestParamInfo<Ending>& info) { return std::string(info.param.what); });

// A sync, after its read of the memory, takes over from an interrupted WRITE: that memory's
// records of this handset go, the other memory's and another handset's stay.
TEST_F(InterruptedWriteTest, ASyncClearsTheRecordsOfItsMemoryAndHandsetOnly) {
    Start(6);
    Pc(1, L"W1", L"0301");
    const auto cutAtFirstWrite = [&] {
        HandsetHolds({});
        link->QueueReply(kEmpty);
    };
    CutShort(cutAtFirstWrite);
    target = TARGET_SM;
    CutShort(cutAtFirstWrite);
    target = TARGET_ME;
    CurrentPhone().SetPhone(L"TX-100", L"SN-2");
    CutShort(cutAtFirstWrite);
    CurrentPhone().SetPhone(L"TX-100", L"SN-1");

    EXPECT_FALSE(workflows.SettleInterruptedWrite(TARGET_ME));
    EXPECT_TRUE(RecordedAt(L"SN-1", "ME").empty());
    EXPECT_EQ(RecordedAt(L"SN-1", "SM"), (std::vector<std::pair<int, int>>{{1, 0}}));
    EXPECT_EQ(RecordedAt(L"SN-2", "ME"), (std::vector<std::pair<int, int>>{{1, 1}}));
}

// Two equal PC entries, each cut short on its way to location 1 by a WRITE of it alone: the
// first never got there, the second did. The location holds one of them, so one is written.
TEST_F(InterruptedWriteTest, ALocationTwoRecordsNameCountsForOneContact) {
    Start(6);
    Pc(1, L"Wanda Lowe", L"0302");
    Pc(2, L"Wanda Lowe", L"0302");
    for (const int entry : {1, 2}) {
        zdz::PboWriteOptions only;
        only.takes = [entry](int index) { return index == entry; };
        CutShort([&] {
            HandsetHolds({});
            link->QueueReply(kEmpty);
        }, only);
    }
    ASSERT_EQ(RecordedAt(), (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}}));
    HandsetHolds({{1, "Wanda Lowe", "0302"}});
    link->QueueReply(kEmpty);
    Takes({2, "Wanda Lowe", "0302"});
    link->QueueReply(kEmpty);
    const zdz::PboWrite w = workflows.Write(target);
    EXPECT_EQ(w.settled, 1);
    EXPECT_EQ(Written(), std::vector<std::string>{"Wanda Lowe"});
}
