// The organiser's workflows over a scripted handset: what each sends, what the mirror and the
// PC table hold afterwards, and the error values of the failures that matter.

#include "organiser/OrganiserWorkflows.h"
#include "support/ScriptedApp.h"

#include <string>
#include <vector>

using testing_support::ScriptedAppTest;

namespace {

// The final lines that end a scripted reply. Each queued string answers one command, so a reply
// with data carries its own OK, and these stand alone for a command that returns no data.
constexpr const char* kOk = "\r\nOK\r\n";
// As the answer to a slot read, this means that the slot is empty: a load goes on to the next
// slot.
constexpr const char* kError = "\r\nERROR\r\n";
// Unlike a plain ERROR, this is a refusal even when it answers a slot read: the load stops with a
// Handset fault.
constexpr const char* kBusy = "\r\n+CME ERROR: 515\r\n";

// Three to-do slots; no schedule or countdown slots.
std::string Info(int tasks) { return "\r\n#PCPIT: 0,0,0,0,0,0,0,0," + std::to_string(tasks) + "\r\n\r\nOK\r\n"; }
std::string Task(int slot, const char* text) {
    return "\r\n#PITDR: " + std::to_string(slot) + ",3,20070310T000000,20070301T120000,0,\"" + text + "\",2\r\n\r\nOK\r\n";
}

// Every test gets a new fixture, so tables, queued replies and warnings do not carry over from one
// test to the next. Within one test they do, and several tests build on that.
class OrganiserWorkflowsTest : public ScriptedAppTest {
protected:
    void SetUp() override {
        ScriptedAppTest::SetUp();
        // Both tables have to be open before a test touches them. A fatal failure in SetUp keeps
        // the test body from running.
        ASSERT_EQ(app.m_PhoneOrg.OpenPhone(L"TX-100", L"SN-1"), S_OK);
        ASSERT_EQ(app.m_PCOrg.OpenPC(), S_OK);
    }
    // The slot goes into the key together with the kind, so a to-do item and a memo may both have
    // slot 1. Index() gives the slot back.
    static COrgItem Item(int slot, OrgClass cls, const wchar_t* text) {
        COrgItem item;
        item.m_ID = COrgItem::MakeKey(slot, cls, 1);
        item.m_strText = text;
        item.m_dtStart = COleDateTime(2007, 3, 10, 0, 0, 0);
        return item;
    }
    std::vector<std::wstring> Texts(PimMdb::COrganiser& table) {
        zdz::Error error;
        std::vector<std::wstring> texts;
        const auto rows = workflows.Rows(table, error);
        EXPECT_TRUE(rows) << error.cause;
        // A failed read has already been recorded above; the empty fallback lets the loop run
        // without a value to take.
        for (const COrgItem& row : rows.value_or(std::vector<COrgItem>{})) texts.push_back(row.m_strText.str());
        return texts;
    }
    // Slots 0 and 2 of three hold "A" and "C" in the handset and the mirror.
    void Loaded() {
        for (const std::string& r : {Info(3), Task(0, "A"), std::string(kError), Task(2, "C")}) link->QueueReply(r);
        ASSERT_FALSE(workflows.Load({zdz::org::KindOf(ORG_TASK)}).error);
        // Drops the commands of this load, so that Sent() later lists just what the test itself
        // caused.
        link->ClearCommands();
    }

    // Declared ahead of the workflows, which are built with it: members are initialised in the
    // order of declaration.
    testing_support::RecordingObserver told;
    zdz::OrganiserWorkflows workflows{app.Organiser(), told};
    const zdz::org::KindInfo& task = *zdz::org::KindOf(ORG_TASK);
};

}  // namespace

TEST_F(OrganiserWorkflowsTest, LoadReplacesTheMirrorOrLeavesItAsItWas) {
    // The handset reports slot 1 as empty, so this row has to disappear with the load instead of
    // surviving beside the new ones.
    app.WriteOrgToDB(Item(1, ORG_TASK, L"stale"), app.m_PhoneOrg);
    app.WriteOrgToDB(Item(4, ORG_MEMO, L"memo"), app.m_PhoneOrg);  // another kind: kept
    for (const std::string& r : {Info(3), Task(0, "A"), std::string(kError), Task(2, "C")}) link->QueueReply(r);
    const zdz::OrgLoad load = workflows.Load({&task});
    ASSERT_FALSE(load.error) << load.error.cause;
    ASSERT_EQ(load.kinds.size(), 1u);
    EXPECT_EQ(load.kinds[0].slots, 3);
    EXPECT_EQ(load.kinds[0].items.size(), 2u);
    // Three slots reported means reads of 0, 1 and 2; the ERROR for slot 1 does not end the run.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"AT#PCPIT?\r", "AT#PITDR=0\r", "AT#PITDR=1\r", "AT#PITDR=2\r"}));
    EXPECT_EQ(Texts(app.m_PhoneOrg), (std::vector<std::wstring>{L"memo", L"A", L"C"}));
    EXPECT_EQ(told.ranges, std::vector<long>{3});

    struct Case {
        std::vector<std::string> replies;
        int entry;
        const char* cause;
    };
    // A refusal before any slot is read has entry -1; one during the reads carries the slot, here
    // 1. In the second case "X" was already read from slot 0, yet the mirror must still show "A".
    const Case cases[] = {
        {{kBusy}, -1, "the handset refused the organiser information (AT#PCPIT?)"},
        {{Info(3), Task(0, "X"), kBusy}, 1, "the handset refused the read of slot 1 of the to-do list; the mirror is left as it was"},
    };
    for (const Case& c : cases) {
        for (const std::string& r : c.replies) link->QueueReply(r);
        const zdz::OrgLoad failed = workflows.Load({&task});
        EXPECT_EQ(failed.error.fault, zdz::Fault::Handset) << c.cause;
        EXPECT_EQ(failed.error.family, zdz::Family::Organiser);
        EXPECT_EQ(failed.error.operation, OP_LOAD);
        EXPECT_EQ(failed.error.entry, c.entry) << c.cause;
        EXPECT_EQ(failed.error.cause, c.cause);
        EXPECT_EQ(Texts(app.m_PhoneOrg), (std::vector<std::wstring>{L"memo", L"A", L"C"})) << c.cause;
    }
}

TEST_F(OrganiserWorkflowsTest, WriteTakesTheLowestFreeSlotReadTwiceAndReadsTheItemBack) {
    app.WriteOrgToDB(Item(5, ORG_TASK, L"New"), app.m_PCOrg);
    app.WriteOrgToDB(Item(6, ORG_TASK, L"Left out"), app.m_PCOrg);
    // Seven replies for seven commands: four for the load, one for the second look at slot 1, two
    // for the write and its read-back. The order must match the order of sending.
    for (const std::string& r : {Info(3), Task(0, "A"), std::string(kError), Task(2, "C"),  // the load
                                 std::string(kError),                                        // slot 1 once more
                                 std::string(kOk), Task(1, "New")})                          // the write and its read-back
        link->QueueReply(r);
    int stored = 0;
    zdz::OrgWriteOptions options;
    // Chooses by the index in the PC table. An item passed over here does not count as skipped,
    // which stays 0 below.
    options.takes = [](int index) { return index == 5; };
    // The given item still has its PC index 5, while the kept one has the handset slot 1: a write
    // does not carry the index over.
    options.stored = [&stored](const COrgItem& given, const COrgItem& kept) {
        ++stored;
        EXPECT_EQ(given.Index(), 5);
        EXPECT_EQ(kept.Index(), 1);
    };
    const zdz::OrgWrite write = workflows.Write(options);
    EXPECT_FALSE(write.error) << write.error.cause;
    EXPECT_TRUE(write.tried);
    EXPECT_EQ(write.written, 1);
    EXPECT_EQ(write.skipped, 0);
    EXPECT_EQ(stored, 1);
    ASSERT_EQ(write.items.size(), 1u);
    EXPECT_EQ(write.items[0].slot, 1);
    EXPECT_TRUE(write.items[0].confirmed);
    const std::vector<std::string> sent = Sent();
    ASSERT_EQ(sent.size(), 7u);
    // Entries 0 to 3 are the load, so the second read of slot 1 is entry 4 and comes before the
    // write.
    EXPECT_EQ(sent[4], "AT#PITDR=1\r");
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test; the item's fields after the slot are not compared.
    EXPECT_EQ(sent[5].rfind("AT#PITDW=1,", 0), 0u) << sent[5];
    EXPECT_EQ(sent[6], "AT#PITDR=1\r");
    // "New" comes last although its slot lies between those of "A" and "C", so the rows are not
    // expected in slot order.
    EXPECT_EQ(Texts(app.m_PhoneOrg), (std::vector<std::wstring>{L"A", L"C", L"New"}));
}

TEST_F(OrganiserWorkflowsTest, WriteToAFullKindOrAnItemFoundInTheFreeSlot) {
    app.WriteOrgToDB(Item(5, ORG_TASK, L"New"), app.m_PCOrg);
    // Every slot holds an item: nothing is sent after the load.
    for (const std::string& r : {Info(2), Task(0, "A"), Task(1, "B")}) link->QueueReply(r);
    const zdz::OrgWrite full = workflows.Write();
    EXPECT_EQ(full.error.fault, zdz::Fault::Full);
    EXPECT_EQ(full.error.cause, "no slot of the to-do list is free");
    EXPECT_EQ(full.skipped, 1);
    ASSERT_EQ(full.refused.size(), 1u);
    EXPECT_EQ(told.warnings, std::vector<std::string>{"item 5 \"New\" not written: no slot of the to-do list is free"});
    // One question for the ranges and two slot reads: with no free slot there is neither a second
    // look nor a write.
    EXPECT_EQ(Sent().size(), 3u);

    // The slot the load saw empty holds an item when read once more: kept, and the next taken.
    link->ClearCommands();
    // The observer collects warnings across calls, so those of the first write would otherwise be
    // compared again below.
    told.warnings.clear();
    for (const std::string& r : {Info(3), Task(0, "A"), std::string(kError), std::string(kError),  // the load
                                 Task(1, "Late"),                                                  // slot 1 once more
                                 std::string(kError),                                              // slot 2 once more
                                 std::string(kOk), Task(2, "New")})
        link->QueueReply(r);
    // The PC table still holds item 5, as the first write only skipped it, so the same item is
    // tried again.
    const zdz::OrgWrite moved = workflows.Write();
    EXPECT_FALSE(moved.error) << moved.error.cause;
    ASSERT_EQ(moved.items.size(), 1u);
    EXPECT_EQ(moved.items[0].slot, 2);
    EXPECT_EQ(told.warnings, std::vector<std::string>{"warning: slot 1 of the to-do list read as empty, but holds \"Late\"; it is kept"});
    // "Late" enters the mirror too, although the load had seen its slot as empty.
    EXPECT_EQ(Texts(app.m_PhoneOrg), (std::vector<std::wstring>{L"A", L"Late", L"New"}));
}

TEST_F(OrganiserWorkflowsTest, DeleteOneSlot) {
    Loaded();
    struct Case {
        int slot;
        std::vector<std::string> replies;
        zdz::Fault fault;
        const char* cause;
        std::vector<std::wstring> mirror;
    };
    // The cases run in order on one mirror, each starting from what the one before left: the third
    // drops "C", so the last removes "A" and leaves nothing. Slot 3 is turned down from the
    // reported range alone, without a slot read.
    const Case cases[] = {
        {3, {Info(3)}, zdz::Fault::Missing, "the to-do list has slots 0 to 2; there is no slot 3", {L"A", L"C"}},
        {2, {Info(3), Task(2, "C"), kBusy}, zdz::Fault::Handset, "the handset refused to delete slot 2 of the to-do list", {L"A", L"C"}},
        // The handset holds nothing there: the mirror's row goes too.
        {2, {Info(3), kError}, zdz::Fault::Missing, "slot 2 of the to-do list holds nothing; nothing deleted", {L"A"}},
        {0, {Info(3), Task(0, "A"), kOk}, zdz::Fault::None, "", {}},
    };
    for (const Case& c : cases) {
        for (const std::string& r : c.replies) link->QueueReply(r);
        const zdz::OrgChange change = workflows.Delete(task, c.slot);
        EXPECT_EQ(change.error.fault, c.fault) << c.cause;
        EXPECT_EQ(change.error.cause, c.cause);
        // Only a deletion in the handset counts as a change; dropping the mirror's row for an
        // empty slot does not.
        EXPECT_EQ(change.changed, c.fault == zdz::Fault::None) << c.cause;
        EXPECT_EQ(Texts(app.m_PhoneOrg), c.mirror) << c.cause;
    }
}

TEST_F(OrganiserWorkflowsTest, ModifyNeedsASlotThatHoldsAnItem) {
    Loaded();
    link->QueueReply(Info(3));
    link->QueueReply(kError);
    // The slot argument decides where the item goes; the index 9 inside the item plays no part.
    const zdz::OrgChange empty = workflows.Modify(task, 1, Item(9, ORG_TASK, L"B"));
    EXPECT_EQ(empty.error.fault, zdz::Fault::Missing);
    EXPECT_EQ(empty.error.cause, "slot 1 of the to-do list holds nothing (WRITE adds items)");
    // The read finds the slot empty, so no write command follows.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"AT#PCPIT?\r", "AT#PITDR=1\r"}));

    // Ranges, read of the slot, write: no read-back is queued here, so the mirror's "C2" comes
    // from the given item and not from a reply.
    for (const std::string& r : {Info(3), Task(2, "C"), std::string(kOk)}) link->QueueReply(r);
    const zdz::OrgChange done = workflows.Modify(task, 2, Item(9, ORG_TASK, L"C2"));
    EXPECT_FALSE(done.error) << done.error.cause;
    EXPECT_TRUE(done.changed);
    EXPECT_EQ(Texts(app.m_PhoneOrg), (std::vector<std::wstring>{L"A", L"C2"}));
}

TEST_F(OrganiserWorkflowsTest, DeleteAllKeepsWhatTheHandsetRefused) {
    // The workflow loads the list itself, which takes the first four replies. The last two answer
    // the deletes of slots 0 and 2; the empty slot 1 gets none.
    for (const std::string& r : {Info(3), Task(0, "A"), std::string(kError), Task(2, "C"), std::string(kOk), std::string(kBusy)})
        link->QueueReply(r);
    const zdz::OrgDeleteAll all = workflows.DeleteAll({&task});
    // A partial failure sets the error and still reports what was deleted, so both parts of the
    // result have to be read.
    EXPECT_EQ(all.error.fault, zdz::Fault::Handset);
    EXPECT_EQ(all.error.cause, "the handset refused to delete 1 item");
    EXPECT_EQ(all.refused, 1);
    ASSERT_EQ(all.deleted.size(), 1u);
    EXPECT_EQ(all.deleted[0].second, 1);
    EXPECT_EQ(Texts(app.m_PhoneOrg), std::vector<std::wstring>{L"C"});
}

TEST_F(OrganiserWorkflowsTest, PcTableDeletes) {
    for (const COrgItem& item : {Item(1, ORG_TASK, L"t1"), Item(1, ORG_MEMO, L"m1"), Item(2, ORG_TASK, L"t2")})
        app.WriteOrgToDB(item, app.m_PCOrg);
    const zdz::org::KindInfo* memo = zdz::org::KindOf(ORG_MEMO);
    // Index 1 exists as a to-do item and as a memo; naming the kind keeps "t1" in the table.
    const zdz::OrgPcDelete one = workflows.DeleteFromPc(1, memo);
    EXPECT_FALSE(one.error) << one.error.cause;
    EXPECT_EQ(one.deleted, 1);
    EXPECT_EQ(Texts(app.m_PCOrg), (std::vector<std::wstring>{L"t1", L"t2"}));

    const zdz::OrgPcDelete missing = workflows.DeleteFromPc(7);
    EXPECT_EQ(missing.error.fault, zdz::Fault::Missing);
    EXPECT_EQ(missing.error.entry, 7);
    EXPECT_EQ(missing.deleted, 0);

    // No index means the whole table: the two to-do items that are left.
    const zdz::OrgPcDelete all = workflows.DeleteFromPc(std::nullopt);
    EXPECT_FALSE(all.error) << all.error.cause;
    EXPECT_EQ(all.deleted, 2);
    EXPECT_TRUE(Texts(app.m_PCOrg).empty());
    EXPECT_EQ(workflows.DeleteFromPc(std::nullopt).error.fault, zdz::Fault::Missing);  // nothing left
    // Deletes from the PC table send nothing to the handset.
    EXPECT_TRUE(Sent().empty());
}
