// The phonebook agent end to end: the emulator on a pty, the agent's tasks, the tables.

#include "AgentApp.h"
#include "support/Handset.h"

#include <gtest/gtest.h>

#include <fstream>

using testing_support::HandsetFixture;

namespace {

class AgentTest : public testing::TestWithParam<bool> {
protected:
    AgentTest() : phone(testing_support::SampleHandset(GetParam())) {}

    int Agent(std::vector<const char*> args, agent::Options options = {}) {
        args.insert(args.begin(), "zeduduza-agent");
        CurrentPhone().Reset();
        agent::AgentApp app(EDITOR_PHONEBOOK, options);
        return framework::RunApplication(app, static_cast<int>(args.size()), args.data());
    }
    int Import(const std::string& lines) {
        const std::string path = phone.dataDir() + "/import.jsonl";
        std::ofstream(path) << lines;
        agent::Options o;
        o.input = path;
        CurrentPhone().Reset();
        return agent::ImportPhonebook(o);
    }
    // The first mirror's contacts of one storage, as the table reader gives them.
    std::vector<CPboItem> Mirror(MobileStorage storage) {
        CBaseApp app;
        CurrentPhone().Reset();
        bool ok = false;
        CurrentPhoneInfo info;
        CurrentPhone().GetPhoneInfo(ok, &info);
        EXPECT_EQ(app.m_PhonePbo.OpenPhone(info.m_strModel, info.m_strSerialNo), S_OK);
        std::vector<CPboItem> items;
        for (HRESULT hr = app.m_PhonePbo.MoveFirst(); hr == S_OK; hr = app.m_PhonePbo.MoveNext()) {
            if (static_cast<int>((static_cast<std::uint32_t>(app.m_PhonePbo.m_EntryId) >> 28) & 7) != storage) continue;
            CPboItem item;
            app.ReadPboFromDB(app.m_PhonePbo, item, EDB_PC, false);
            items.push_back(item);
        }
        return items;
    }
    static const CPboItem* Named(const std::vector<CPboItem>& items, const wchar_t* name) {
        for (const auto& i : items)
            if (i.m_strName == name) return &i;
        return nullptr;
    }

    HandsetFixture phone;
};

}  // namespace

TEST_P(AgentTest, LoadReadsBothMemoriesIntoTheMirror) {
    ASSERT_EQ(Agent({"/OP:LOAD", "/MEM:ALL"}), 0);
    const auto me = Mirror(STORAGE_ME);
    ASSERT_EQ(me.size(), 2u);
    const CPboItem* zoe = Named(me, L"Zoë Adler");
    ASSERT_NE(zoe, nullptr);
    EXPECT_EQ(zoe->m_strNumber1, L"+49301234");
    EXPECT_EQ(zoe->m_strNumber2, L"0171555");
    EXPECT_EQ(zoe->m_strEmail2, L"z@work.example");
    if (GetParam()) {   // long-record: the handset's types survive, in handset coding
        EXPECT_EQ(zoe->m_nNumberType1, 2);
        EXPECT_EQ(zoe->m_nNumberType2, 3);
    }
    const CPboItem* jurgen = Named(me, L"Jürgen Brandt");
    ASSERT_NE(jurgen, nullptr);
    EXPECT_EQ(jurgen->m_nIndex, 7);
    EXPECT_EQ(jurgen->m_strNumber3, L"0309876");
    const auto sm = Mirror(STORAGE_SM);
    ASSERT_EQ(sm.size(), 2u);
    EXPECT_NE(Named(sm, L"Søren D."), nullptr);

    // Reading stops once the memory has given all it holds.
    const auto commands = phone.server().Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "AT#PBOKR=5"), 0);

    // A second LOAD of one memory replaces that memory's rows only.
    ASSERT_EQ(Agent({"/OP:LOAD", "/MEM:ME"}), 0);
    EXPECT_EQ(Mirror(STORAGE_ME).size(), 2u);
    EXPECT_EQ(Mirror(STORAGE_SM).size(), 2u);
}

TEST_P(AgentTest, AWrittenContactLoadsBackTheSame) {
    ASSERT_EQ(Import(R"({"m_strName":"Neu Kontakt","m_strNumber1":"+4930999","m_nNumberType1":2,"m_strNumber2":"0171222","m_nNumberType2":5,"m_strEmail1":"neu@example.org","m_strEmail2":"b@example.org","m_strUrl":"http://n.example","m_strNote":"two\rlines"}
{"m_strName":"Ömer","m_strNumber3":"0612"}
)"), 0);
    ASSERT_EQ(Agent({"/OP:WRITE", "/MEM:ME"}), 0);
    const emulator::PhonebookState h = phone.server().Snapshot<emulator::PhonebookState>();
    ASSERT_EQ(h.me.contacts.size(), 4u);
    EXPECT_EQ(h.me.contacts.at(1).name, "Zo\xC3\xAB Adler");          // used locations untouched
    EXPECT_EQ(h.me.contacts.at(4).name, "J\xC3\xBCrgen Brandt");
    ASSERT_EQ(Agent({"/OP:LOAD", "/MEM:ME"}), 0);
    const auto me = Mirror(STORAGE_ME);
    const CPboItem* neu = Named(me, L"Neu Kontakt");
    ASSERT_NE(neu, nullptr);
    EXPECT_EQ(neu->m_strNumber1, L"+4930999");
    EXPECT_EQ(neu->m_strNumber2, L"0171222");
    EXPECT_EQ(neu->m_strEmail1, L"neu@example.org");
    EXPECT_EQ(neu->m_strEmail2, L"b@example.org");
    EXPECT_EQ(neu->m_strUrl, L"http://n.example");
    EXPECT_EQ(neu->m_strNote, L"twolines");
    if (GetParam()) {
        EXPECT_EQ(neu->m_nNumberType1, 1);   // PC 2 and 5 as handset codes 1 and 3
        EXPECT_EQ(neu->m_nNumberType2, 3);
    }
    EXPECT_NE(Named(me, L"Ömer"), nullptr);
    EXPECT_EQ(me.size(), 4u);

    // The SIM keeps a name and one number.
    ASSERT_EQ(Agent({"/OP:WRITE", "/MEM:SM"}), 0);
    ASSERT_EQ(Agent({"/OP:LOAD", "/MEM:SM"}), 0);
    const auto sm = Mirror(STORAGE_SM);
    const CPboItem* neuSim = Named(sm, L"Neu Kontakt");
    ASSERT_NE(neuSim, nullptr);
    EXPECT_EQ(neuSim->m_strNumber1, L"+4930999");
    const CPboItem* omer = Named(sm, L"Ömer");
    ASSERT_NE(omer, nullptr);
    EXPECT_EQ(omer->m_strNumber1, L"0612");
    EXPECT_EQ(sm.size(), 4u);
}

TEST_P(AgentTest, ADuplicateCheckingHandsetGetsNoContactTwice) {
    ASSERT_EQ(Import(R"({"m_strName":"Twice","m_strNumber1":"","m_strNumber2":"0301","m_strNumber3":"0302"})" "\n"), 0);
    for (const char* memory : {"/MEM:ME", "/MEM:SM"}) {
        ASSERT_EQ(Agent({"/OP:WRITE", memory}), 0);
        ASSERT_EQ(Agent({"/OP:WRITE", memory}), 0);
    }
    const emulator::PhonebookState h = phone.server().Snapshot<emulator::PhonebookState>();
    const auto count = [](const emulator::PhonebookMemory& m) {
        return std::count_if(m.contacts.begin(), m.contacts.end(), [](const auto& c) { return c.second.name == "Twice"; });
    };
    const long expected = GetParam() ? 1 : 2;   // only the long-record sample model checks
    EXPECT_EQ(count(h.me), expected);
    EXPECT_EQ(count(h.sm), expected);
}

TEST_P(AgentTest, WriteStopsWhenTheMemoryIsFull) {
    std::string lines;
    for (int i = 0; i < 12; ++i) lines += R"({"m_strName":"C)" + std::to_string(i) + R"(","m_strNumber1":")" + std::to_string(100 + i) + "\"}\n";
    ASSERT_EQ(Import(lines), 0);
    EXPECT_EQ(Agent({"/OP:WRITE", "/MEM:SM"}), 3);   // 10 locations, 2 used
    EXPECT_EQ(phone.server().Snapshot<emulator::PhonebookState>().sm.contacts.size(), 10u);
    EXPECT_EQ(phone.server().Snapshot<emulator::PhonebookState>().sm.contacts.at(0).name, "S\xC3\xB8ren D.");
}

TEST_P(AgentTest, DeleteOneAndDeleteAll) {
    ASSERT_EQ(Agent({"/OP:LOAD", "/MEM:ALL"}), 0);
    agent::Options o;
    o.index = 7;
    ASSERT_EQ(Agent({"/OP:DELETE", "/MEM:ME"}, o), 0);
    EXPECT_EQ(phone.server().Snapshot<emulator::PhonebookState>().me.contacts.count(4), 0u);
    EXPECT_EQ(Mirror(STORAGE_ME).size(), 1u);
    o.index = 99;
    EXPECT_EQ(Agent({"/OP:DELETE", "/MEM:ME"}, o), 3);
    ASSERT_EQ(Agent({"/OP:DELETEALL", "/MEM:SM"}), 0);
    EXPECT_TRUE(phone.server().Snapshot<emulator::PhonebookState>().sm.contacts.empty());
    EXPECT_TRUE(Mirror(STORAGE_SM).empty());
    EXPECT_EQ(Mirror(STORAGE_ME).size(), 1u);
    EXPECT_EQ(Agent({"/OP:DELETE"}), 2);   // no memory given
}

TEST_P(AgentTest, ImportReportsBadLinesAndKeepsTheGoodOnes) {
    EXPECT_EQ(Import("{\"m_strName\":\"A\",\"m_strNumber1\":\"1\"}\nnot json\n[1,2]\n\n{\"m_strName\":\"B\",\"m_strNumber1\":\"2\"}\n"), 4);
    CBaseApp app;
    ASSERT_EQ(app.m_PCPbo.OpenPC(), S_OK);
    int rows = 0;
    for (HRESULT hr = app.m_PCPbo.MoveFirst(); hr == S_OK; hr = app.m_PCPbo.MoveNext()) ++rows;
    EXPECT_EQ(rows, 2);
}

INSTANTIATE_TEST_SUITE_P(Models, AgentTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "LongRecord" : "Standard"; });
