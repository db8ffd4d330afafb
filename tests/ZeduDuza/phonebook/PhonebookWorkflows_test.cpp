// The phonebook's workflows over a scripted handset: what they return, what the mirror holds
// after them, and what they send.

#include "support/ScriptedApp.h"

#include "phonebook/PhonebookSession.h"
#include "phonebook/PhonebookWorkflows.h"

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
        // DB_S_ENDOFROWSET is not S_OK, so the walk ends there and an empty table gives an empty
        // list.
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

    // Declared before workflows, which takes it in its initialiser: members are initialised in the
    // order of their declaration.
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
