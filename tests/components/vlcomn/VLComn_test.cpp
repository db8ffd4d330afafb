#include "platform/VLComn.h"
#include "support/Handset.h"

#include <gtest/gtest.h>

#include <fstream>

using testing_support::ScopedEnv;
using testing_support::TempDir;

TEST(CurrentPhone, AsksTheHandsetOnceAndRemembersIt) {
    testing_support::HandsetFixture phone(testing_support::SampleHandset(true));
    bool ok = false;
    CurrentPhoneInfo info;
    CurrentPhone().GetPhoneInfo(ok, &info);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(CurrentPhone().IsOnline());
    EXPECT_EQ(info.m_strModel, L"TX-310 NORTH_ALPHA");
    EXPECT_EQ(info.m_strSerialNo, L"350000000000001");
    EXPECT_EQ(info.m_strMaker, L"Tarlo");
    EXPECT_TRUE(CurrentPhone().PboUseDynamicFields());
    const std::size_t asked = phone.server().Commands().size();
    CurrentPhone().GetPhoneInfo(ok, &info);
    EXPECT_EQ(phone.server().Commands().size(), asked);

    // Without a handset, the tables are those of the last one seen.
    phone.server().HangUp();
    CurrentPhone().Reset();
    CurrentPhone().GetPhoneInfo(ok, &info);
    EXPECT_FALSE(ok);
    EXPECT_EQ(info.m_strModel, L"TX-310 NORTH_ALPHA");
    EXPECT_TRUE(CurrentPhone().PboUseDynamicFields());
    CurrentPhone().Reset();
}

TEST(CurrentPhone, IdentityFromTheSettings) {
    TempDir dir;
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
    CurrentPhone().GetPhoneInfo(ok, &info);
    EXPECT_FALSE(ok);
    EXPECT_EQ(info.m_strModel, L"unknown");
    CurrentPhone().Reset();
}

TEST(CapabilitiesOf, BuiltInRecordsAndTheProfileFile) {
    EXPECT_FALSE(CapabilitiesOf(L"TX-100").m_bPboUseDynamicFields);
    EXPECT_TRUE(CapabilitiesOf(L"tx-310 north_alpha").m_bPboUseDynamicFields);
    EXPECT_EQ(CapabilitiesOf(L"unheard-of").m_nEmailCount, 2);
    TempDir dir;
    const std::string path = dir.path() + "/profile.json";
    std::ofstream(path) << R"({"TX-100": {"PboUseDynamicFields": true, "UseHebrew": true, "GetEmailCount": 1,
                                          "SIMUse": 300, "OrgGetSupported": [true, false, true]}})";
    ScopedEnv profile("ZEDUDUZA_PROFILE", path);
    const CCapabilities caps = CapabilitiesOf(L"TX-100");
    EXPECT_TRUE(caps.m_bPboUseDynamicFields);
    EXPECT_TRUE(caps.m_bUseHebrew);
    EXPECT_EQ(caps.m_nEmailCount, 1);
    EXPECT_TRUE(caps.m_bOrgSupported[2]);
    EXPECT_FALSE(caps.m_bOrgSupported[1]);
    EXPECT_FALSE(CapabilitiesOf(L"TX-200").m_bPboUseDynamicFields);
    std::ofstream(path) << "{ not json";
    EXPECT_FALSE(CapabilitiesOf(L"TX-100").m_bPboUseDynamicFields);  // a broken file is ignored, with a message
}

TEST(SmallValueClasses, CompareAndCopy) {
    const CDeviceInfo a(1, L"TX-100", L"SN"), b(2, L"TX-100", L"SN"), c(1, L"TX-100", L"other");
    EXPECT_TRUE(a == b);   // the port does not count
    EXPECT_TRUE(a != c);
    EXPECT_EQ(a.GetSN(), L"SN");
    CLaunchMon m;
    m.m_nField[1] = 1;
    CLaunchMon copy;
    copy = m;
    EXPECT_TRUE(copy.IsLoaded());
    CPCSuiteApp app;
    app.SetActiveType(PCSUITE_PBO_SM);
    EXPECT_EQ(app.GetActiveType(), PCSUITE_PBO_SM);
    CWnd window;
    window.m_hWnd = reinterpret_cast<HWND>(0x10);
    RegisterChangeNotify(&window);
    EXPECT_EQ(CurrentPhone().GetChangeNotifyWindow(), window.m_hWnd);
    RegisterCallbackWindow(nullptr);
    EXPECT_EQ(CDeviceMonitor::GetCallbackWindow(), nullptr);
    CurrentPhone().Reset();
}
