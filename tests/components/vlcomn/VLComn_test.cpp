/*
 * Tests how a handset is identified and what is kept about it between runs. A reply is parsed into
 * a value, a refusal or nothing; the resulting model selects a capability record, built in or
 * changed by a JSON profile, and the identity is stored in the data directory so that a later
 * start without a handset can fall back on it. CurrentPhone() keeps its state across calls and
 * tests, which is why tests that use it directly reset it or set up a fresh fixture.
 */
#include "app/BaseApp.h"
#include "conmgr/Transport.h"
#include "platform/VLComn.h"
#include "settings/Settings.h"
#include "support/Handset.h"
#include "vlcomn/StoredFiles.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <sstream>
#include <vector>

using testing_support::HandsetFixture;
using testing_support::ReadFile;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using vlcomn::IdentityAnswer;

namespace {

// Sorted because readdir promises no order and the result is compared with a literal list. Names
// that begin with a dot are left out, and a directory that cannot be opened gives an empty list.
std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') names.emplace_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(ParseIdentityAnswer, WireAnswers) {
    using Kind = IdentityAnswer::Kind;
    struct Case { const wchar_t* reply; Kind kind; const wchar_t* value; };
    // The echo, unsolicited notices and noise do not count as the value; the line that is left
    // loses its prefix, the blank after it and the quotes. NO CARRIER ahead of the OK neither ends
    // the reply nor makes it a refusal, and a quoted empty value is Empty, not a Value without
    // characters.
    const Case cases[] = {
        {L"\r\n350000000000001\r\n\r\nOK\r\n", Kind::Value, L"350000000000001"},
        {L"\r\n+CGSN: \"350000000000001\"\r\n\r\nOK\r\n", Kind::Value, L"350000000000001"},
        {L"\r\n+CGSN:350000000000001\r\nOK\r\n", Kind::Value, L"350000000000001"},
        {L"AT+CGSN\r\r\n350000000000001\r\n\r\nOK\r\n", Kind::Value, L"350000000000001"},  // echo
        {L"RING\r\n\r\n350000000000001\r\n\r\nOK\r\n", Kind::Value, L"350000000000001"},
        {L"\r\n+CRING: VOICE\r\n\r\n+CLIP: \"0301\",129\r\n350000000000001\r\nOK\r\n", Kind::Value, L"350000000000001"},
        {L"\r\n+CMTI: \"SM\",3\r\n+CREG: 1\r\n+CGREG: 1\r\n^BOOT:1,0\r\n350000000000001\r\nOK\r\n", Kind::Value, L"350000000000001"},
        {L"\r\n350000000000001\r\n\r\nNO CARRIER\r\n\r\nOK\r\n", Kind::Value, L"350000000000001"},
        {L"\x01\xFF\xFE\r\n350000000000001\r\nOK\r\n", Kind::Value, L"350000000000001"},  // line noise
        {L"\r\nERROR\r\n", Kind::Refused, L""},
        {L"RING\r\n\r\nERROR\r\n", Kind::Refused, L""},
        {L"\r\n+CME ERROR: 10\r\n", Kind::Refused, L""},
        {L"\r\nERROR-FREE 2\r\n\r\nOK\r\n", Kind::Value, L"ERROR-FREE 2"},  // a name, not the final result
        {L"\r\nOK\r\n", Kind::Empty, L""},
        {L"RING\r\n\r\nOK\r\n", Kind::Empty, L""},
        {L"\r\n+CGSN: \"\"\r\n\r\nOK\r\n", Kind::Empty, L""},
        {L"AT+CGSN\r\r\nOK\r\n", Kind::Empty, L""},
        {L"", Kind::Empty, L""},
    };
    for (const auto& c : cases) {
        const IdentityAnswer a = vlcomn::ParseIdentityAnswer(c.reply, L"AT+CGSN\r", L"+CGSN:");
        EXPECT_EQ(a.kind, c.kind) << testing::PrintToString(std::wstring(c.reply));
        EXPECT_EQ(a.value, c.value) << testing::PrintToString(std::wstring(c.reply));
    }
    // A model name with blanks inside keeps them.
    EXPECT_EQ(vlcomn::ParseIdentityAnswer(L"\r\n+CGMM: \"TX-310 NORTH_ALPHA\"\r\nOK\r\n", L"AT+CGMM", L"+CGMM:").value,
              L"TX-310 NORTH_ALPHA");
}

TEST(StoredFiles, RestrictionRecord) {
    std::int32_t fields[kRestrictPboFields] = {};
    // The values run from -20 to 130, so both signs make the round trip; the next two lines add
    // the limits of 32 bits.
    for (int i = 0; i < kRestrictPboFields; ++i) fields[i] = i * 10 - 20;
    fields[3] = INT32_MAX;
    fields[4] = INT32_MIN;
    const std::string text = vlcomn::FormatRestrictionRecord(fields);
    std::int32_t back[kRestrictPboFields] = {};
    ASSERT_TRUE(vlcomn::ParseRestrictionRecord(text, back));
    EXPECT_TRUE(std::equal(std::begin(fields), std::end(fields), std::begin(back)));

    // A record is exactly sixteen numbers. Fifteen or seventeen fail, and so does a sixteenth that
    // is not a number, has letters stuck to it or, as 2147483648, is one past INT32_MAX. The last
    // string is built with an explicit length of 4 so that the NUL byte after the line end stays
    // in it.
    const std::string fifteen = "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15";
    for (const std::string& bad : {std::string(), fifteen, fifteen + " x", fifteen + " 16 17", fifteen + " 2147483648",
                                  fifteen + " 16junk", std::string("40\n\0\n", 4)}) {
        // A failed parse must leave the output alone. The lists that begin with 1 would replace
        // this 7 if numbers were stored while they are being read.
        std::int32_t untouched[kRestrictPboFields] = {7};
        EXPECT_FALSE(vlcomn::ParseRestrictionRecord(bad, untouched)) << testing::PrintToString(bad);
        EXPECT_EQ(untouched[0], 7);
    }
    // Line ends after the sixteenth number are accepted, and a negative number is as good as any
    // other.
    EXPECT_TRUE(vlcomn::ParseRestrictionRecord(fifteen + " -16\n\n", back));
    EXPECT_EQ(back[15], -16);
}

TEST(StoredFiles, LastPhone) {
    CString model, serial, maker;
    ASSERT_TRUE(vlcomn::ParseLastPhone(vlcomn::FormatLastPhone(L"TX-310 NORTH_ALPHA", L"35", L"Tårlo"), model, serial, maker));
    EXPECT_EQ(model, L"TX-310 NORTH_ALPHA");
    EXPECT_EQ(serial, L"35");
    EXPECT_EQ(maker, L"Tårlo");
    // The maker may be missing and then comes back empty, replacing the one left by the call
    // above. Model and serial are required, and the list below shows that an empty serial is
    // refused too.
    EXPECT_TRUE(vlcomn::ParseLastPhone(R"({"model": "TX-100", "serial": "1"})", model, serial, maker));
    EXPECT_EQ(maker, L"");
    for (const char* bad : {"", "[]", "{", R"({"model": "TX-100"})", R"({"model": "TX-100", "serial": ""})",
                            R"({"model": 5, "serial": "1"})", R"({"model": "TX-100", "serial": "1", "maker": []})",
                            "\"TX-100\""}) {
        // Some of the bad texts hold a perfectly good model and fail at a later field, so the
        // outputs may be set only once the whole text has been checked.
        CString m = L"kept";
        EXPECT_FALSE(vlcomn::ParseLastPhone(bad, m, serial, maker)) << bad;
        EXPECT_EQ(m, L"kept");
    }
}

TEST(StoredFiles, ProfileRecords) {
    CCapabilities caps;
    std::string error;
    ASSERT_TRUE(vlcomn::ApplyProfile(R"({"TX-100": {"PboUseDynamicFields": true, "UseHebrew": true, "GetEmailCount": 1,
                                        "SIMUse": 255, "OrgGetSupported": [true, false, true]}})",
                                     "TX-100", caps, error));
    EXPECT_TRUE(caps.m_bPboUseDynamicFields);
    EXPECT_TRUE(caps.m_bUseHebrew);
    EXPECT_EQ(caps.m_nEmailCount, 1);
    EXPECT_EQ(caps.m_uSIMUse, 255);
    EXPECT_TRUE(caps.m_bOrgSupported[2]);
    EXPECT_FALSE(caps.m_bOrgSupported[1]);
    // The same record goes through both calls. A profile without an entry for the model succeeds
    // and changes nothing, so UseHebrew stays true from the first call.
    EXPECT_TRUE(vlcomn::ApplyProfile(R"({"TX-200": {"UseHebrew": false}})", "TX-100", caps, error));  // not this model
    EXPECT_TRUE(caps.m_bUseHebrew);

    struct Case { const char* json; const char* why; };
    // Each reason is matched as part of the error text. The two huge counts fail differently:
    // 1e300 is written as a floating-point number and so is not a whole number, while
    // 18446744073709551615 is whole, 2^64 - 1, but out of range. The eight flags are one more than
    // the seven allowed, and a misspelt capability is an error rather than being skipped.
    const Case bad[] = {
        {"{ not json", "not a JSON object"},
        {"[1, 2]", "not a JSON object"},
        {R"({"TX-100": true})", "is not an object"},
        {R"({"TX-100": {"UseHebrew": 1}})", "UseHebrew is not true or false"},
        {R"({"TX-100": {"SIMUse": 300}})", "SIMUse is out of range"},
        {R"({"TX-100": {"GetEmailCount": -1}})", "out of range"},
        {R"({"TX-100": {"GetEmailCount": 1e300}})", "not a whole number"},
        {R"({"TX-100": {"GetEmailCount": 18446744073709551615}})", "out of range"},
        {R"({"TX-100": {"OrgGetSupported": [true, true, true, true, true, true, true, true]}})", "at most 7"},
        {R"({"TX-100": {"OrgGetSupported": [1]}})", "not true or false"},
        {R"({"TX-100": {"PboUseDynamicField": true}})", "unknown capability PboUseDynamicField"},
    };
    for (const auto& c : bad) {
        CCapabilities before;
        // No profile in the list holds a 9, so a refused count that was stored all the same would
        // show.
        before.m_nEmailCount = 9;
        CCapabilities after = before;
        error.clear();
        EXPECT_FALSE(vlcomn::ApplyProfile(c.json, "TX-100", after, error)) << c.json;
        EXPECT_NE(error.find(c.why), std::string::npos) << c.json << ": " << error;
        EXPECT_EQ(after.m_nEmailCount, 9) << c.json;
        EXPECT_FALSE(after.m_bUseHebrew) << c.json;
    }
}

TEST(CapabilitiesOf, BuiltInRecordsAndTheProfileFile) {
    EXPECT_FALSE(CapabilitiesOf(L"TX-100").m_bPboUseDynamicFields);
    EXPECT_TRUE(CapabilitiesOf(L"tx-310 north_alpha").m_bPboUseDynamicFields);
    // A model without a record of its own gets default capabilities, with two e-mail fields.
    EXPECT_EQ(CapabilitiesOf(L"unheard-of").m_nEmailCount, 2);
    TempDir dir;
    const std::string path = dir.path() + "/profile.json";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before CapabilitiesOf reads it.
    std::ofstream(path) << R"({"TX-100": {"PboUseDynamicFields": true, "GetEmailCount": 1}})";
    ScopedEnv profile("ZEDUDUZA_PROFILE", path);
    std::string ignored;
    EXPECT_TRUE(CapabilitiesOf(L"TX-100", &ignored).m_bPboUseDynamicFields);
    EXPECT_EQ(CapabilitiesOf(L"TX-100").m_nEmailCount, 1);
    EXPECT_FALSE(CapabilitiesOf(L"TX-200").m_bPboUseDynamicFields);
    EXPECT_EQ(ignored, "");
    // Same path, new content: the file has to be read again for the next call, since a copy kept
    // from the calls above would still turn dynamic fields on.
    std::ofstream(path) << "{ not json";
    // A broken file is ignored, and why is returned, never written anywhere.
    EXPECT_FALSE(CapabilitiesOf(L"TX-100", &ignored).m_bPboUseDynamicFields);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the note begins with this text.
    EXPECT_EQ(ignored.rfind("ignoring profile file " + path + ": ", 0), 0u) << ignored;
    ignored.clear();
    ScopedEnv missing("ZEDUDUZA_PROFILE", dir.path() + "/none.json");
    EXPECT_EQ(CapabilitiesOf(L"TX-100", &ignored).m_nEmailCount, 2);
    EXPECT_EQ(ignored, "ignoring profile file " + dir.path() + "/none.json: cannot read it");
}

// The current handset's notes reach the function the program names, and only when there is one.
TEST(CapabilitiesOf, TheCurrentHandsetHandsItsNoteToTheProgram) {
    // The lambda below captures nothing, so the list it writes to needs static storage. That also
    // means it outlives the test, and it is emptied first in case the test is repeated in one
    // process.
    static std::vector<std::string> notes;
    notes.clear();
    TempDir dir;
    const std::string path = dir.path() + "/profile.json";
    std::ofstream(path) << "[1, 2]";
    ScopedEnv profile("ZEDUDUZA_PROFILE", path);
    CurrentPhone().SetPhone(L"TX-100", L"1");  // no function named: the note goes nowhere
    SetPhoneNotices([](const std::string& text) { notes.push_back(text); });
    CurrentPhone().SetPhone(L"TX-100", L"1");
    // Taken away before the reset, so that later changes of handset do not add to this list.
    SetPhoneNotices(nullptr);
    CurrentPhone().Reset();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].rfind("ignoring profile file " + path + ": ", 0), 0u) << notes[0];
}

TEST(CurrentPhone, AsksTheHandsetOnceAndRemembersIt) {
    HandsetFixture phone(testing_support::SampleHandset(true));
    bool ok = false;
    CurrentPhoneInfo info;
    CurrentPhone().GetPhoneInfo(ok, &info);
    EXPECT_TRUE(ok);
    EXPECT_EQ(info.m_strModel, L"TX-310 NORTH_ALPHA");
    EXPECT_EQ(info.m_strSerialNo, L"350000000000001");
    EXPECT_EQ(info.m_strMaker, L"Tarlo");
    EXPECT_TRUE(CurrentPhone().PboUseDynamicFields());
    // Counted after the first identification. The next two calls must be answered from memory, so
    // the handset sees no further command.
    const std::size_t asked = phone.server().Commands().size();
    CurrentPhone().GetPhoneInfo(ok, &info);
    CurrentPhone().Identify();
    EXPECT_EQ(phone.server().Commands().size(), asked);

    // Without a handset, the tables are those of the last one seen.
    phone.server().HangUp();
    // The reset drops the identity held in memory but not the stored one. With the line hung up
    // the model has to come from storage, and ok turns false to tell the caller that no handset
    // confirmed it.
    CurrentPhone().Reset();
    CurrentPhone().GetPhoneInfo(ok, &info);
    EXPECT_FALSE(ok);
    EXPECT_EQ(info.m_strModel, L"TX-310 NORTH_ALPHA");
    EXPECT_TRUE(CurrentPhone().PboUseDynamicFields());
    CurrentPhone().Reset();
}

TEST(CurrentPhone, IdentityFromTheSettings) {
    TempDir dir;
    // A model and serial from the settings are a full identity: ok comes back true although the
    // port names a device that is not there.
    ScopedEnv data("ZEDUDUZA_DATA", dir.path()), model("ZEDUDUZA_MODEL", "TX-200"), serial("ZEDUDUZA_SERIAL", "42");
    ScopedEnv port("ZEDUDUZA_PORT", dir.path() + "/none");
    CurrentPhone().Reset();
    bool ok = false;
    CurrentPhoneInfo info;
    CurrentPhone().GetPhoneInfo(ok, &info);
    EXPECT_TRUE(ok);
    EXPECT_EQ(info.m_strModel, L"TX-200");
    EXPECT_EQ(info.m_strSerialNo, L"42");
    EXPECT_TRUE(CurrentPhone().PboUseCheckWriteDuplication());
    CurrentPhone().Reset();

    // No handset, no setting, nothing remembered: an unknown phone.
    ScopedEnv noModel("ZEDUDUZA_MODEL", "");
    // An empty model variable counts as not set, and the serial, still 42, is not enough by
    // itself. The answer also shows that an identity from the settings is not stored as the last
    // handset, or TX-200 would come back here.
    CurrentPhone().GetPhoneInfo(ok, &info);
    EXPECT_FALSE(ok);
    EXPECT_EQ(info.m_strModel, L"unknown");
    CurrentPhone().Reset();
}

// A handset that will not say who it is: start-up fails with the reason, opens no table and
// keeps the last handset remembered.
TEST(CurrentPhone, AnIdentityThatIsNotGivenStopsStartUp) {
    struct Case { const char* fail; const char* garbage; int cme; const wchar_t* error; };
    const Case cases[] = {
        {"AT+CGSN", "", -1, L"could not identify the handset: AT+CGSN refused"},
        {"AT+CGMM", "", 10, L"could not identify the handset: AT+CGMM refused"},
        // An unsolicited line ahead of the refusal.
        {"AT+CGSN", "RING\r\n", -1, L"could not identify the handset: AT+CGSN refused"},
    };
    for (const auto& c : cases) {
        emulator::Faults f;
        f.failPrefix = c.fail;
        f.failCme = c.cme;
        f.garbage = c.garbage;
        f.garbageAt = {c.fail, 1};
        HandsetFixture phone(testing_support::SampleHandset(false), f);
        const std::string remembered = R"({"model": "TX-200", "serial": "77", "maker": "Tarlo"})";
        // The remembered handset is a different model, so falling back on it after a refusal would
        // be noticed. A handset that answers with a refusal is an error, unlike one that is not
        // there.
        std::ofstream(phone.dataDir() + "/last-phone.json") << remembered;
        CBaseApp app;
        app.m_eEditorType = EDITOR_PHONEBOOK;
        app.m_strCmdLine = L"/OP:LOAD /MEM:ME";
        EXPECT_EQ(app.InitInstance(), 0) << c.fail;
        // No RunApplication is at work here, so the exit step is called by hand. The error text is
        // read after it and has to survive it.
        app.ExitInstance();
        EXPECT_EQ(conmgr::LastErrorText(), c.error);
        EXPECT_EQ(FilesIn(phone.dataDir()), std::vector<std::string>{"last-phone.json"}) << c.fail;
        EXPECT_EQ(ReadFile(phone.dataDir() + "/last-phone.json"), remembered);
        // Nothing but the identification reached the handset.
        for (const auto& sent : phone.server().Commands()) EXPECT_EQ(sent.rfind("AT#", 0), std::string::npos) << sent;
    }
}

// A "RING" ahead of each identity answer in turn: the answer is the line after it.
TEST(CurrentPhone, UnsolicitedLinesDoNotNameTheHandset) {
    for (const char* command : {"AT+CGMI", "AT+CGMM", "AT+CGSN"}) {
        emulator::Faults f;
        f.garbage = "RING\r\n";
        f.garbageAt = {command, 1};
        HandsetFixture phone(testing_support::SampleHandset(false), f);
        CurrentPhone().Identify();
        EXPECT_EQ(CurrentPhone().GetModel(), L"TX-100") << command;
        bool ok = false;
        CurrentPhoneInfo info;
        CurrentPhone().GetPhoneInfo(ok, &info);
        EXPECT_EQ(info.m_strSerialNo, L"350000000000001") << command;
        EXPECT_EQ(info.m_strMaker, L"Tarlo") << command;
        // The serial must reach the stored file as well, since a later start without a handset
        // reads the identity from there.
        EXPECT_NE(ReadFile(phone.dataDir() + "/last-phone.json").find("350000000000001"), std::string::npos) << command;
    }
}

TEST(CurrentPhone, AModelNameHoldingTheWordErrorIsAName) {
    emulator::Handset h = testing_support::SampleHandset(false);
    // Looking for the word anywhere in the reply would take this name for a refusal. The serial is
    // checked too, to show that identification went on past the model.
    h.model = "ERROR-FREE 2";
    HandsetFixture phone(h);
    CurrentPhone().Identify();
    EXPECT_EQ(CurrentPhone().GetModel(), L"ERROR-FREE 2");
    bool ok = false;
    CurrentPhoneInfo info;
    CurrentPhone().GetPhoneInfo(ok, &info);
    EXPECT_EQ(info.m_strSerialNo, L"350000000000001");
}

TEST(CurrentPhone, ADeadPortFailsWithinTheStartTimeout) {
    emulator::Faults f;
    // Every AT command begins with this prefix, so the handset stays silent from the very first
    // one, ATE0.
    f.silentPrefix = "AT";
    HandsetFixture phone(testing_support::SampleHandset(false), f);
    // The general timeout is emptied so that a value from the surrounding environment cannot set
    // the wait instead of the 150 ms.
    ScopedEnv start("ZEDUDUZA_START_TIMEOUT_MS", "150"), cap("ZEDUDUZA_TIMEOUT_MS", "");
    try {
        CurrentPhone().Identify();
        FAIL() << "no error";
    } catch (const CConMgrError& e) {
        EXPECT_EQ(e.m_dwErrCode, CM_ERR_TIMEOUT);
        EXPECT_EQ(std::wstring(e.m_szErrDesc), FromUtf8("no answer from " + phone.server().SlavePath() + " within 150 ms"));
    }
    EXPECT_EQ(phone.server().Commands(), std::vector<std::string>{"ATE0"});  // no second try
    EXPECT_FALSE(CurrentPhone().IsOnline());
}

TEST(CRestrictPhonebook, StoredPerMemoryAndReadBack) {
    TempDir dir;
    ScopedEnv data("ZEDUDUZA_DATA", dir.path());
    // The limits file is named after the model and serial as well as the memory, so a handset has
    // to be set before anything is stored or loaded.
    CurrentPhone().SetPhone(L"TX-100", L"1");
    CRestrictPhonebook sm;
    sm.At(RESTRICT_PBO_NUMBER_LEN) = 20;
    sm.At(RESTRICT_PBO_NAME_LEN) = 14;
    ASSERT_TRUE(sm.Store(STORAGE_SM));
    CRestrictPhonebook back, me;
    ASSERT_TRUE(back.Load(STORAGE_SM));
    // Limits stored for STORAGE_SM are loaded into the SIM fields: the 20 written at
    // RESTRICT_PBO_NUMBER_LEN is read back at RESTRICT_PBO_SIM_NUMBER_LEN, and the 14 for the name
    // moves in the same way.
    EXPECT_EQ(back.At(RESTRICT_PBO_SIM_NUMBER_LEN), 20);
    EXPECT_EQ(back.At(RESTRICT_PBO_SIM_NAME_LEN), 14);
    EXPECT_FALSE(me.Load(STORAGE_ME));  // nothing stored for the handset memory
    // Three numbers where a record needs sixteen, under the exact name that Load looks for.
    std::ofstream(dir.path() + "/phone-TX-100-1-limits-ME.txt") << "40 0 0\n";
    EXPECT_FALSE(me.Load(STORAGE_ME));  // a cut record is no record
    CurrentPhone().Reset();
}

TEST(SmallValueClasses, CompareAndCopy) {
    const CDeviceInfo a(1, L"TX-100", L"SN"), b(2, L"TX-100", L"SN"), c(1, L"TX-100", L"other");
    EXPECT_TRUE(a == b);   // the port does not count
    EXPECT_TRUE(a != c);
    CLaunchMon m;
    m.m_nField[1] = 1;
    // Built first and assigned afterwards, so that the assignment operator is tested and not the
    // copy constructor.
    CLaunchMon copy;
    copy = m;
    EXPECT_TRUE(copy.IsLoaded());
    CWnd window;
    window.m_hWnd = reinterpret_cast<HWND>(0x10);
    RegisterChangeNotify(&window);
    EXPECT_EQ(CurrentPhone().GetChangeNotifyWindow(), window.m_hWnd);
    RegisterCallbackWindow(nullptr);
    EXPECT_EQ(CDeviceMonitor::GetCallbackWindow(), nullptr);
    CurrentPhone().Reset();
}

TEST(DataDirectory, MustBeGivenWhenNothingSaysWhere) {
    // An empty variable counts as not set, so with these three emptied there is no place left to
    // derive a directory from.
    ScopedEnv data("ZEDUDUZA_DATA", ""), xdg("XDG_DATA_HOME", ""), home("HOME", "");
    try {
        settings::DataDirectory();
        FAIL() << "a data directory out of nowhere";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("set ZEDUDUZA_DATA"), std::string::npos);
    }
    // Remembering a handset then stores nothing, and says nothing is remembered.
    CurrentPhone().Reset();
    CRestrictPhonebook limits;
    // DataDirectory() throws in this environment, but that exception must not come out of
    // SetPhone, Store or Load; the limits calls report it as false.
    CurrentPhone().SetPhone(L"TX-100", L"1");
    EXPECT_FALSE(limits.Store(STORAGE_ME));
    EXPECT_FALSE(limits.Load(STORAGE_ME));
    CurrentPhone().Reset();
}
