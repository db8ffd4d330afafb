// Messages in the message tables: the row mapping, counting, deleting, renumbering and adding.

#include "db/Binding.h"
#include "rowset/Transaction.h"
#include "support/ScriptedApp.h"

#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

using testing_support::ScriptedAppTest;

namespace {

CSmsItem Message(MsgClass cls, int index, int storage = STORAGE_ME, const wchar_t* text = L"t") {
    CSmsItem item;
    item.SetClass(cls);
    item.SetIndex(index);
    item.SetStorage(storage);
    item.m_strText = text;
    item.m_dtTime = COleDateTime(2026, 12, 22, 10, 15, 0);
    return item;
}

using RowText = std::tuple<std::uint32_t, std::int32_t, std::wstring, std::wstring, double, std::wstring>;

// Runs the app's message functions on a real SQLite table. Rows and RowsOf read it back through
// the app's own mapping, while Content compares the raw columns. RegisterFault followed by
// FailAtOperation makes a chosen row operation fail, to show that a change happens as a whole or
// not at all.
class SmsTableTest : public ScriptedAppTest {
protected:
    void SetUp() override {
        ScriptedAppTest::SetUp();
        ASSERT_EQ(table.OpenPC(), S_OK);
    }
    std::vector<CSmsItem> Rows() { return RowsOf(table); }
    // Moves the cursor of t, so a caller's own position in it is lost. An error from MoveFirst or
    // MoveNext ends the loop just as the last row does, and shows up as a short list.
    std::vector<CSmsItem> RowsOf(MsgMdb::CSms& t) {
        std::vector<CSmsItem> rows;
        for (HRESULT hr = t.MoveFirst(); hr == S_OK; hr = t.MoveNext()) {
            rows.emplace_back();
            app.ReadSmsFromDB(t, rows.back());
        }
        return rows;
    }
    // Every column of every row, in no particular order: what no renumbering may lose.
    std::vector<RowText> Content(bool withIndex) {
        std::vector<RowText> rows;
        for (HRESULT hr = table.MoveFirst(); hr == S_OK; hr = table.MoveNext()) {
            // The unset bit is the top bit of a signed key, hence the cast before the mask.
            // Without the index 0x00020007 becomes 0x00020000, so a renumbered row equals its old
            // self, while a changed class or storage still shows.
            const auto key = static_cast<std::uint32_t>(table.m_SmsKey);
            rows.emplace_back(withIndex ? key : key & 0xFFFF0000u, table.m_SmsAttr, table.m_SmsCallback,
                              table.m_SmsRecipients, table.m_SmsTime, table.m_SmsText);
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    std::vector<int> Indexes(MsgClass cls, int storage) {
        std::vector<int> out;
        // Rows with the unset bit are left out here, although the app counts them by their storage
        // field.
        for (const CSmsItem& m : Rows())
            if (m.Class() == cls && m.Storage() == storage && !m.StorageUnset()) out.push_back(m.Index());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Five groups, each written from its highest index down (indexes 0, gap, 2 gap, ...), every
    // row told apart by its text.
    void FillGroups(int perGroup = 200, int gap = 1) {
        // These are the groups that renumbering works on; drafts on the SIM are not among them.
        const std::pair<MsgClass, int> groups[] = {{MSGCLASS_INBOX, STORAGE_SM}, {MSGCLASS_DRAFTS, STORAGE_ME},
                                                   {MSGCLASS_OUTBOX, STORAGE_SM}, {MSGCLASS_INBOX, STORAGE_ME},
                                                   {MSGCLASS_OUTBOX, STORAGE_ME}};
        rowset::Transaction transaction(table.GetRowset());
        for (const auto& [cls, storage] : groups)
            for (int i = perGroup - 1; i >= 0; --i) {
                CString text;
                text.Format(L"%d/%d/%d", int(cls), storage, i);
                CSmsItem m = Message(cls, i * gap, storage, text);
                m.m_strRecipient[0] = L"0301";
                app.WriteSmsToDB(m, table);
            }
        ASSERT_EQ(transaction.Commit(), S_OK);
    }
    bool Exec(MsgMdb::CSms& t, const char* sql) {
        return sqlite3_exec(t.GetRowset().GetDatabase()->Handle(), sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // The k-th insert, update or delete on the table from now on fails (k = 0: none does). Temporary, so
    // it stays with this connection and out of the file.
    void FailAtOperation(MsgMdb::CSms& t, long k) {
        // The triggers fire once per row, before the change, and count n down: from 3 it goes 2,
        // 1, 0, so the third operation calls fault(). From 0 it goes to -1 and on down, past the
        // match. Emptying the table counts row by row too, because SQLite drops its shortcut for
        // that when a delete trigger exists.
        static const char* const probe =
            "CREATE TEMP TABLE IF NOT EXISTS Probe(n INTEGER);"
            "CREATE TEMP TRIGGER IF NOT EXISTS probe_insert BEFORE INSERT ON main.Sms BEGIN "
            "UPDATE Probe SET n = n - 1; SELECT fault() WHERE (SELECT n FROM Probe) = 0; END;"
            "CREATE TEMP TRIGGER IF NOT EXISTS probe_delete BEFORE DELETE ON main.Sms BEGIN "
            "UPDATE Probe SET n = n - 1; SELECT fault() WHERE (SELECT n FROM Probe) = 0; END;"
            "CREATE TEMP TRIGGER IF NOT EXISTS probe_update BEFORE UPDATE ON main.Sms BEGIN "
            "UPDATE Probe SET n = n - 1; SELECT fault() WHERE (SELECT n FROM Probe) = 0; END;";
        ASSERT_TRUE(Exec(t, probe));
        char reset[80];
        // The triggers stay from an earlier call; replacing the counter makes the new k count from
        // the next operation.
        std::snprintf(reset, sizeof reset, "DELETE FROM Probe; INSERT INTO Probe VALUES(%ld);", k);
        ASSERT_TRUE(Exec(t, reset));
    }
    // An SQL function belongs to one connection, so this has to run on the same open table as
    // FailAtOperation, before the next row operation there. The triggers cannot run without
    // fault().
    void RegisterFault(MsgMdb::CSms& t, void (*fault)(sqlite3_context*, int, sqlite3_value**)) {
        ASSERT_EQ(sqlite3_create_function(t.GetRowset().GetDatabase()->Handle(), "fault", 0, SQLITE_UTF8, nullptr,
                                          fault, nullptr, nullptr),
                  SQLITE_OK);
    }
    MsgMdb::CSms table;
};

void FailTheStatement(sqlite3_context* context, int, sqlite3_value**) { sqlite3_result_error(context, "injected", -1); }
// SIGKILL cannot be caught, so no destructor or rollback runs in the process. What the file holds
// afterwards depends on SQLite's recovery at the next opening.
void KillTheProcess(sqlite3_context*, int, sqlite3_value**) { std::raise(SIGKILL); }

}  // namespace

TEST_F(SmsTableTest, RowRoundTrip) {
    CSmsItem sent = Message(MSGCLASS_OUTBOX, 7);
    sent.m_dwKey |= 0x8AB00000u;  // uninterpreted bits and the unset bit travel in the key
    sent.m_nExtra = 0x12345;
    sent.m_bMark1 = true;
    sent.m_bMark2 = true;
    sent.m_strRecipient[0] = L"111";
    // The stored list has no place for a gap, so the numbers in slots 0, 3 and 9 come back in
    // slots 0, 1 and 2.
    sent.m_strRecipient[3] = L"+44 20";
    sent.m_strRecipient[9] = L"999";
    sent.m_strCallback = L"222";
    sent.m_strText = L"Grüße,\r\n\"bis\" bald";
    app.WriteSmsToDB(sent, table);
    ASSERT_EQ(table.MoveFirst(), S_OK);
    EXPECT_EQ(static_cast<std::uint32_t>(table.m_SmsKey), sent.m_dwKey);
    // The extra number has bits 0 to 15, so 0x12345 is cut to 0x2345. The two marks take bits 16
    // and 19, which makes 0x00092345 in all.
    EXPECT_EQ(table.m_SmsAttr, 0x2345 | 1 << 16 | 1 << 19);
    EXPECT_STREQ(table.m_SmsRecipients, L"111;+44 20;999;");
    EXPECT_STREQ(table.m_SmsCallback, L"222");
    EXPECT_EQ(table.m_status[4], DBSTATUS_S_ISNULL);  // the other time is not set

    CSmsItem back;
    back.m_strCallback = L"kept";
    app.ReadSmsFromDB(table, back);
    EXPECT_EQ(back.m_dwKey, sent.m_dwKey);
    EXPECT_EQ(back.m_nExtra, 0x2345);
    EXPECT_TRUE(back.m_bMark1);
    EXPECT_TRUE(back.m_bMark2);
    EXPECT_EQ(back.m_strRecipient[0], L"111");
    EXPECT_EQ(back.m_strRecipient[1], L"+44 20");
    EXPECT_EQ(back.m_strRecipient[2], L"999");
    EXPECT_TRUE(back.m_strRecipient[3].IsEmpty());
    EXPECT_EQ(back.m_strCallback, L"222");  // a sent message keeps its callback too
    EXPECT_EQ(back.m_strText, L"Grüße,\n\"bis\" bald");
    EXPECT_EQ(back.m_dtTime, sent.m_dtTime);
    EXPECT_FALSE(app.m_bSmsTooLong);

    CSmsItem received = Message(MSGCLASS_INBOX, 0);
    received.m_strCallback = L"+4930";
    received.m_strRecipient[0] = L"not stored";
    app.WriteSmsToDB(received, table);
    const std::vector<CSmsItem> rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].m_strCallback, L"+4930");
    EXPECT_TRUE(rows[1].m_strRecipient[0].IsEmpty());
}

TEST_F(SmsTableTest, DestinationListsOtherProgramsWrote) {
    struct Case { const wchar_t* list; std::vector<std::wstring> slots; };
    // A separator counts from the second character of a part on, so ";111" stays one number and
    // "a;;b" gives "a" and ";b". The closing separator may be missing, and numbers after the tenth
    // are dropped.
    const Case cases[] = {
        {L"111;222;", {L"111", L"222"}},
        {L"111;222", {L"111", L"222"}},
        {L"111", {L"111"}},
        {L";111", {L";111"}},
        {L"", {L""}},
        {L"a;;b", {L"a", L";b"}},
        {L"1;2;3;4;5;6;7;8;9;10;11;12;", {L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"9", L"10"}},
    };
    for (const auto& c : cases) {
        MsgMdb::CSms row;
        row.m_SmsKey = MSGCLASS_DRAFTS << 16;
        // The row is not opened: filling the buffer, length and status of column 3 by hand is
        // enough, since ReadSmsFromDB works on the bound members.
        zdz::SetText(row.m_SmsRecipients, row.m_length[3], row.m_status[3], c.list);
        CSmsItem item;
        app.ReadSmsFromDB(row, item);
        for (std::size_t k = 0; k < 10; ++k)
            EXPECT_EQ(item.m_strRecipient[k].str(), k < c.slots.size() ? c.slots[k] : L"") << k << " of " << c.list;
    }
}

TEST_F(SmsTableTest, WhatAColumnCannotHoldIsCutAndSaid) {
    struct Case { int field; int length; bool cut; };  // 0 text, 1 callback, 2 destinations
    const Case cases[] = {{0, 255, false}, {0, 256, true}, {1, 300, true}, {2, 26, true}, {2, 25, false}};
    for (const auto& c : cases) {
        // Cleared by hand, so that a cut in the case before cannot pass for one in this case.
        app.m_bSmsTooLong = false;
        CSmsItem item = Message(MSGCLASS_OUTBOX, 0);
        if (c.field == 0) item.m_strText = CString(L'x', c.length);
        if (c.field == 1) item.m_strCallback = CString(L'1', c.length);
        // Case 26 puts 25 characters in a slot, 10 * 26 = 260 with the separators, and is cut.
        // Case 25 puts in 23, 10 * 24 = 240, and fits.
        if (c.field == 2)  // ten numbers of 25 characters and their ";" make 260; of c.length, 10 * (c.length + 1)
            for (CString& slot : item.m_strRecipient) slot = CString(L'5', c.length - 1 + (c.length == 26 ? 0 : -1));
        app.WriteSmsToDB(item, table);
        EXPECT_EQ(app.m_bSmsTooLong, c.cut) << c.field << "/" << c.length;
    }
    EXPECT_EQ(Rows()[1].m_strText.GetLength(), 255);
}

TEST_F(SmsTableTest, CountingAndDeleting) {
    CSmsItem unset = Message(MSGCLASS_DRAFTS, 1, STORAGE_SM);
    unset.SetStorageUnset(true);
    for (const CSmsItem& m : {Message(MSGCLASS_INBOX, 0), Message(MSGCLASS_DRAFTS, 0), Message(MSGCLASS_OUTBOX, 0),
                              Message(MSGCLASS_INBOX, 0, STORAGE_SM), unset, Message(MSGCLASS_INBOX, 0)})
        app.WriteSmsToDB(m, table);
    EXPECT_EQ(app.GetSMSCountFromDB(table, MSGCLASS_ANY, STORAGE_ME), 4);
    EXPECT_EQ(app.GetSMSCountFromDB(table, MSGCLASS_INBOX, STORAGE_ME), 2);
    EXPECT_EQ(app.GetSMSCountFromDB(table, MSGCLASS_ANY, STORAGE_SM), 2);  // the unset row counts by its field
    EXPECT_EQ(app.GetSMSCountFromDB(table, MSGCLASS_DRAFTS, STORAGE_SM), 1);

    // Two rows of one key: only the first goes.
    app.DeleteSMSFromDB(Message(MSGCLASS_INBOX, 0), table, 0);
    EXPECT_EQ(app.GetSMSCountFromDB(table, MSGCLASS_INBOX, STORAGE_ME), 1);
    // A delete needs a matching key: index 9 removes nothing, though the sent box has a row at
    // index 0.
    app.DeleteSMSFromDB(Message(MSGCLASS_OUTBOX, 9), table, 0);
    EXPECT_EQ(Rows().size(), 5u);
    app.DeleteSMSFromDB(CSmsItem(), table, 1);
    EXPECT_TRUE(Rows().empty());
}

// Five groups of four make 20 rows. The seventh delete fails, so the six rows already deleted have
// to come back, with their indexes, for the contents to match.
TEST_F(SmsTableTest, EmptyingWholeOrNotAtAll) {
    FillGroups(4);
    const auto before = Content(true);
    RegisterFault(table, FailTheStatement);
    FailAtOperation(table, 7);
    app.DeleteSMSFromDB(CSmsItem(), table, 1);
    EXPECT_EQ(Content(true), before);
}

TEST_F(SmsTableTest, RenumberingMakesEachGroupConsecutive) {
    for (const CSmsItem& m : {Message(MSGCLASS_DRAFTS, 12, STORAGE_ME, L"d12"), Message(MSGCLASS_INBOX, 5),
                              Message(MSGCLASS_DRAFTS, 3, STORAGE_ME, L"d3"), Message(MSGCLASS_OUTBOX, 4, STORAGE_SM),
                              Message(MSGCLASS_DRAFTS, 7, STORAGE_ME, L"d7"),
                              Message(MSGCLASS_INBOX, 0), Message(MSGCLASS_OUTBOX, 9)})
        app.WriteSmsToDB(m, table);
    // With 0 as the last argument the named class starts at 1, which leaves index 0 free, and the
    // others start at 0. So inbox 0 and 5 become 0 and 1, and outbox 9 becomes 0.
    app.ReOrderingSMSDB(table, MSGCLASS_DRAFTS, 0);
    EXPECT_EQ(Indexes(MSGCLASS_DRAFTS, STORAGE_ME), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Indexes(MSGCLASS_INBOX, STORAGE_ME), (std::vector<int>{0, 1}));
    EXPECT_EQ(Indexes(MSGCLASS_OUTBOX, STORAGE_ME), (std::vector<int>{0}));
    // The old order holds within each group: 3, 7, 12 came back as 1, 2, 3.
    std::map<int, std::wstring> drafts;
    for (const CSmsItem& m : Rows())
        if (m.Class() == MSGCLASS_DRAFTS) drafts[m.Index()] = m.m_strText.str();
    EXPECT_EQ(drafts, (std::map<int, std::wstring>{{1, L"d3"}, {2, L"d7"}, {3, L"d12"}}));

    app.ReOrderingSMSDB(table, MSGCLASS_OUTBOX, 0);  // both sent groups start at 1, whichever memory
    EXPECT_EQ(Indexes(MSGCLASS_OUTBOX, STORAGE_ME), (std::vector<int>{1}));
    EXPECT_EQ(Indexes(MSGCLASS_OUTBOX, STORAGE_SM), (std::vector<int>{1}));
    EXPECT_EQ(Indexes(MSGCLASS_DRAFTS, STORAGE_ME), (std::vector<int>{0, 1, 2}));
    // With 1 as the last argument the named class starts at 0 like the rest, which closes the free
    // place again.
    app.ReOrderingSMSDB(table, MSGCLASS_OUTBOX, 1);
    EXPECT_EQ(Indexes(MSGCLASS_OUTBOX, STORAGE_ME), (std::vector<int>{0}));
    EXPECT_EQ(Indexes(MSGCLASS_OUTBOX, STORAGE_SM), (std::vector<int>{0}));
}

// Checks what renumbering groups together and what it passes over. The unset SIM row joins the
// handset's sent group, whose old indexes 2, 4, 4 become 0, 1, 2; equal indexes keep the order in
// which they were written. The SIM draft, the index above 199 and storage 5 belong to no
// renumbered group and keep their numbers.
TEST_F(SmsTableTest, RenumberingKeepsDuplicatesAndLeavesOtherRowsAlone) {
    CSmsItem first = Message(MSGCLASS_OUTBOX, 4, STORAGE_ME, L"first");
    first.m_strRecipient[0] = L"111";
    first.m_nExtra = 42;
    CSmsItem unset = Message(MSGCLASS_OUTBOX, 2, STORAGE_SM, L"unset");
    unset.SetStorageUnset(true);  // filed with the handset's groups
    for (const CSmsItem& m : {first, Message(MSGCLASS_OUTBOX, 4, STORAGE_ME, L"second"), unset,
                              Message(MSGCLASS_DRAFTS, 6, STORAGE_SM, L"sim draft"),
                              Message(MSGCLASS_INBOX, 250, STORAGE_ME, L"past 199"),
                              Message(MSGCLASS_INBOX, 3, 5, L"odd storage")})
        app.WriteSmsToDB(m, table);
    app.ReOrderingSMSDB(table, MSGCLASS_DRAFTS, 1);
    std::map<std::wstring, CSmsItem> byText;
    for (const CSmsItem& m : Rows()) byText[m.m_strText.str()] = m;
    ASSERT_EQ(byText.size(), 6u);
    EXPECT_EQ(byText[L"unset"].Index(), 0);
    EXPECT_EQ(byText[L"first"].Index(), 1);
    EXPECT_EQ(byText[L"second"].Index(), 2);
    EXPECT_EQ(byText[L"first"].m_strRecipient[0], L"111");
    EXPECT_EQ(byText[L"first"].m_nExtra, 42);
    EXPECT_TRUE(byText[L"unset"].StorageUnset());
    EXPECT_EQ(byText[L"sim draft"].Index(), 6);
    EXPECT_EQ(byText[L"past 199"].Index(), 250);
    EXPECT_EQ(byText[L"odd storage"].Index(), 3);
}

TEST_F(SmsTableTest, RenumberingFailingAtAnyRowOperationKeepsTheOldNumbering) {
    // Every operation on five gapped groups of 6, and a spread over a full table (1,000 rows).
    struct Case { int perGroup, gap, step; };
    for (const Case c : {Case{6, 3, 1}, Case{200, 1, 37}}) {
        app.DeleteSMSFromDB(CSmsItem(), table, 1);
        FillGroups(c.perGroup, c.gap);
        const auto before = Content(true);
        const auto messages = Content(false);
        RegisterFault(table, FailTheStatement);
        long k = 1;
        // The loop ends at the first run that changes a row, so the class passed must need a
        // change; its index 0 turning into 1 sees to that. A half-finished renumbering would end
        // the loop as well, and is left for the index checks below to catch.
        for (;; k += c.step) {
            FailAtOperation(table, k);
            app.ReOrderingSMSDB(table, MSGCLASS_OUTBOX, 0);
            if (Content(true) != before) break;  // ran to its end before the k-th operation
        }
        // The last k was not reached, so its count is still running. Without this reset the
        // emptying and filling of the next case would hit it.
        FailAtOperation(table, 0);
        EXPECT_GT(k, 1) << "no operation failed";
        EXPECT_EQ(Content(false), messages) << "after the run that ended at " << k;
        for (const int storage : {STORAGE_ME, STORAGE_SM}) {
            std::vector<int> sent = Indexes(MSGCLASS_OUTBOX, storage);
            std::sort(sent.begin(), sent.end());
            ASSERT_EQ(sent.size(), std::size_t(c.perGroup));
            EXPECT_EQ(sent.front(), 1);
            EXPECT_EQ(sent.back(), c.perGroup);
        }
    }
}

TEST_F(SmsTableTest, RenumberingKilledAtAnyPointLosesNoMessage) {
    FillGroups(200);
    const auto before = Content(true);
    const auto messages = Content(false);
    table.Close();  // the child opens its own connection; none may cross the fork
    // Drafts of the handset from index 1: 200 rows change; the 201st operation never comes.
    for (const long k : {1L, 2L, 3L, 100L, 199L, 200L, 201L}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            MsgMdb::CSms own;
            // _exit skips the exit handlers and the rest of the test run that the child inherited.
            // Status 2 means the table did not open, and fails the parent's checks in either
            // branch.
            if (own.OpenPC() != S_OK) _exit(2);
            sqlite3_create_function(own.GetRowset().GetDatabase()->Handle(), "fault", 0, SQLITE_UTF8, nullptr,
                                    KillTheProcess, nullptr, nullptr);
            FailAtOperation(own, k);
            app.ReOrderingSMSDB(own, MSGCLASS_DRAFTS, 0);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Opening and reading the file lets SQLite undo the transaction that the killed child left
        // unfinished.
        ASSERT_EQ(table.OpenPC(), S_OK);
        // Drafts 0 to 199 become 1 to 200 with one update per row, and the other groups are
        // consecutive from 0 already. Even a kill at the 200th update comes before the commit, so
        // the old numbering must stand.
        if (k <= 200) {
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "operation " << k;
            ASSERT_EQ(Content(true), before) << "killed at operation " << k;
        } else {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            EXPECT_EQ(Content(false), messages);
            EXPECT_EQ(Indexes(MSGCLASS_DRAFTS, STORAGE_ME).front(), 1);
            EXPECT_EQ(Indexes(MSGCLASS_DRAFTS, STORAGE_ME).back(), 200);
        }
        table.Close();
    }
}

TEST_F(SmsTableTest, AddingFilesTheMessageAtTheFrontOfItsBox) {
    ASSERT_EQ(app.m_PhoneSms.OpenPhone(L"TX-100", L"SN-1"), S_OK);
    for (int i = 0; i < 49; ++i) app.WriteSmsToDB(Message(MSGCLASS_OUTBOX, i, STORAGE_SM), app.m_PhoneSms);
    // The replies answer the selection of the memory and then the count. The count's fields are
    // memory, received, drafts and sent, so this one reports 49 sent messages on the SIM.
    const auto answer = [this] {
        link->QueueReply("\r\nOK\r\n");
        link->QueueReply("\r\n#PSSEL: 1,0,0,49\r\n\r\nOK\r\n");
    };
    app.m_eTarget = TARGET_SM;
    CSmsItem item = Message(MSGCLASS_OUTBOX, 17, STORAGE_ME, L"new");
    item.SetStorageUnset(true);
    answer();
    // The class passed is the inbox, yet the message lands in the sent box, which is its own
    // class. The target picks the memory in place of the item's old storage, and the unset bit is
    // cleared.
    EXPECT_EQ(app.AddSMStoDB(app.m_PhoneSms, item, MSGCLASS_INBOX), 1);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"AT#PSMEM=1\r", "AT#PSSEL?\r"}));
    EXPECT_EQ(item.Index(), 0);
    EXPECT_EQ(item.Storage(), STORAGE_SM);
    EXPECT_FALSE(item.StorageUnset());
    const std::vector<CSmsItem> rows = RowsOf(app.m_PhoneSms);  // the table was opened again
    ASSERT_EQ(rows.size(), 50u);
    // The new row is written last and takes index 0, after the rows already there moved up: the
    // first one, once 0, is now 1.
    EXPECT_EQ(rows.back().m_strText, L"new");
    EXPECT_EQ(rows.back().Index(), 0);
    EXPECT_EQ(rows.front().Index(), 1);

    // Full: nothing changes.
    CSmsItem more = Message(MSGCLASS_OUTBOX, 3, STORAGE_ME, L"more");
    const CSmsItem unchanged = more;
    answer();
    // The SIM's sent box holds 50 rows by now. The refusal is a 0, and the item's key stays as
    // untouched as the table.
    EXPECT_EQ(app.AddSMStoDB(app.m_PhoneSms, more, MSGCLASS_OUTBOX), 0);
    EXPECT_EQ(more.m_dwKey, unchanged.m_dwKey);
    EXPECT_EQ(RowsOf(app.m_PhoneSms).size(), 50u);

    // A received message writes no row, and still counts as added.
    app.m_eTarget = TARGET_ME;
    CSmsItem received = Message(MSGCLASS_INBOX, 5, STORAGE_SM);
    answer();
    EXPECT_EQ(app.AddSMStoDB(app.m_PhoneSms, received, MSGCLASS_INBOX), 1);
    EXPECT_EQ(received.Storage(), STORAGE_ME);
    EXPECT_EQ(received.Index(), 5);
    EXPECT_EQ(RowsOf(app.m_PhoneSms).size(), 50u);
}

// The handset has taken the message: a selection or count that fails after it must not cost the
// mirror its copy; a link that fails is still reported, once the copy is filed.
TEST_F(SmsTableTest, AddingFilesTheMessageWhateverTheCountAfterItSays) {
    ASSERT_EQ(app.m_PhoneSms.OpenPhone(L"TX-100", L"SN-1"), S_OK);
    app.m_eTarget = TARGET_ME;
    // Both the selection and the count are refused. The count is still asked for after the first
    // refusal, and the message is filed all the same.
    link->QueueReply("\r\n+CMS ERROR: 500\r\n");
    link->QueueReply("\r\n+CMS ERROR: 500\r\n");
    CSmsItem refused = Message(MSGCLASS_DRAFTS, 4, STORAGE_ME, L"refused count");
    EXPECT_EQ(app.AddSMStoDB(app.m_PhoneSms, refused, MSGCLASS_DRAFTS), 1);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"AT#PSMEM=0\r", "AT#PSSEL?\r"}));

    // No reply is queued from here on, so the line drops during the add. A caller that catches the
    // exception must not file the message again, as its row is already there.
    link->HangUpWhenDry(true);
    CSmsItem cut = Message(MSGCLASS_DRAFTS, 4, STORAGE_ME, L"line gone");
    EXPECT_THROW(app.AddSMStoDB(app.m_PhoneSms, cut, MSGCLASS_DRAFTS), CConMgrError);
    std::vector<std::wstring> texts;
    for (const CSmsItem& m : RowsOf(app.m_PhoneSms)) texts.push_back(m.m_strText.str());
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"line gone", L"refused count"}));
}

TEST_F(SmsTableTest, ASentCopyMakesRoomInItsOwnMemoryOnly) {
    ASSERT_EQ(app.m_PhoneSms.OpenPhone(L"TX-100", L"SN-1"), S_OK);
    for (const int storage : {STORAGE_ME, STORAGE_SM})
        for (int i = 0; i < 2; ++i) app.WriteSmsToDB(Message(MSGCLASS_OUTBOX, i, storage), app.m_PhoneSms);
    link->QueueReply("\r\nOK\r\n");
    link->QueueReply("\r\n#PSSEL: 0,0,0,3\r\n\r\nOK\r\n");
    app.m_eTarget = TARGET_ME;
    CSmsItem copy = Message(MSGCLASS_OUTBOX, 0, STORAGE_ME, L"new");
    // Indexes 0 and 1 move to 1 and 2 to free index 0. ReOrderingSMSDB with 0 for the sent class
    // moves the groups of both memories, so an add has to be narrower than that.
    EXPECT_EQ(app.AddSMStoDB(app.m_PhoneSms, copy, MSGCLASS_OUTBOX), 1);
    std::vector<int> me, sm;
    for (const CSmsItem& m : RowsOf(app.m_PhoneSms)) (m.Storage() == STORAGE_SM ? sm : me).push_back(m.Index());
    std::sort(me.begin(), me.end());
    EXPECT_EQ(me, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(sm, (std::vector<int>{0, 1}));  // the SIM's sent box did not move
}

TEST_F(SmsTableTest, AddingThatTheTableRefusesChangesNothing) {
    ASSERT_EQ(app.m_PhoneSms.OpenPhone(L"TX-100", L"SN-1"), S_OK);
    for (int i = 0; i < 3; ++i) app.WriteSmsToDB(Message(MSGCLASS_DRAFTS, i), app.m_PhoneSms);
    RegisterFault(app.m_PhoneSms, FailTheStatement);
    FailAtOperation(app.m_PhoneSms, 4);  // the new row's insert, after the three renumbered rows
    link->QueueReply("\r\nOK\r\n");
    link->QueueReply("\r\n#PSSEL: 0,0,3,0\r\n\r\nOK\r\n");
    app.m_eTarget = TARGET_ME;
    CSmsItem item = Message(MSGCLASS_DRAFTS, 9, STORAGE_ME, L"new");
    // -1 sets a table failure apart from the 0 of a full box. The three updates had gone through
    // when the insert failed, so they have to be undone with it, or the rows would read 1, 2, 3.
    // The item keeps its index 9.
    EXPECT_EQ(app.AddSMStoDB(app.m_PhoneSms, item, MSGCLASS_DRAFTS), -1);
    EXPECT_EQ(item.Index(), 9);
    const std::vector<CSmsItem> rows = RowsOf(app.m_PhoneSms);
    ASSERT_EQ(rows.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rows[static_cast<std::size_t>(i)].Index(), i);  // the old numbering
}
