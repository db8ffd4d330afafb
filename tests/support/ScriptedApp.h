#pragma once
// The application object over a scripted link, with a chosen handset model and data directory.

#include "app/BaseApp.h"
#include "messages/SmsItem.h"
#include "organiser/OrgItem.h"
#include "phonebook/PboItem.h"
#include "conmgr/Transport.h"
#include "record/Outcome.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testing_support {

class ScriptedAppTest : public testing::Test {
protected:
    void UseModel(const wchar_t* model) { CurrentPhone().SetPhone(model, L"SN-1"); }
    void SetUp() override {
        CurrentPhone().Reset();
        UseModel(L"TX-100");
        conmgr::SetPhoneMode(0);
        conmgr::UseTransport(link);
        CM_InitConMgr(0, &CBaseApp::EndCheckProc, &CBaseApp::StatusProc, &CBaseApp::ChangeProc, 0);
    }
    void TearDown() override {
        CM_DeInitConMgr();
        CurrentPhone().Reset();
    }
    // The commands sent so far, as text.
    std::vector<std::string> Sent() const { return link->Commands(); }

    TempDir dir;
    ScopedEnv data{"ZEDUDUZA_DATA", dir.path()};
    std::shared_ptr<conmgr::ScriptedTransport> link = std::make_shared<conmgr::ScriptedTransport>();
    CBaseApp app;
};

// What a workflow told, in order.
class RecordingObserver final : public zdz::Observer {
public:
    void Range(long total) override { ranges.push_back(total); }
    void Complete() override { ++completes; }
    void Warning(const std::string& text) override { warnings.push_back(text); }
    std::vector<long> ranges;
    int completes = 0;
    std::vector<std::string> warnings;
};

}  // namespace testing_support
