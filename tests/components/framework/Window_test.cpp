/*
 * Covers the message and application layer: registered names map to stable ids, a sent message
 * runs the owning window's handler before the call returns, and RunApplication takes an
 * application through start, run and exit, with the program's arguments joined into its command
 * line.
 */
#include "framework/Application.h"
#include "framework/Window.h"

#include <gtest/gtest.h>

TEST(RegisterWindowMessageW, TheSameNameGivesTheSameId) {
    const UINT step = RegisterWindowMessageW(L"VLComnStep");
    EXPECT_GE(step, 0xC000u);
    EXPECT_EQ(RegisterWindowMessageW(L"VLComnStep"), step);
    // Names match without regard to case.
    EXPECT_EQ(RegisterWindowMessageW(L"vlcomnstep"), step);
    EXPECT_NE(RegisterWindowMessageW(L"VLComnRange"), step);
    EXPECT_EQ(RegisterWindowMessageW(L""), 0u);
}

TEST(SendMessageW, ReachesTheOwnersHandlerAtOnce) {
    std::vector<LPARAM> got;
    LRESULT answer = 0;
    {
        framework::MessageWindow window([&got](UINT, WPARAM, LPARAM l) { got.push_back(l); return LRESULT{7}; });
        answer = SendMessageW(window.GetSafeHwnd(), 0xC001, 0, -23);
        EXPECT_EQ(got, std::vector<LPARAM>{-23});
    }
    EXPECT_EQ(answer, 7);
    EXPECT_EQ(SendMessageW(reinterpret_cast<HWND>(0x1A2), 0xC001, 0, 0), 0);  // nobody owns it
}

namespace {

// Logs the order of the framework's calls. The start value is what InitInstance returns: nonzero
// lets Run follow, 0 skips it, and ExitInstance is called either way.
class Recorder : public framework::CApplication {
public:
    explicit Recorder(int start) : m_start(start) {}
    int InitInstance() override { log += "init;"; return m_start; }
    int Run() override { log += "run;"; return 5; }
    int ExitInstance() override { log += "exit;"; return CApplication::ExitInstance(); }
    std::string log;

private:
    int m_start;
};

}  // namespace

TEST(RunApplication, RunsLikeTheFramework) {
    const char* argv[] = {"agent", "/OP:LOAD", "/MEM:M\xC3\xA9"};
    Recorder ok(1);
    EXPECT_EQ(framework::RunApplication(ok, 3, argv), 5);
    EXPECT_EQ(ok.log, "init;run;exit;");
    EXPECT_EQ(ok.m_strCmdLine, L"/OP:LOAD /MEM:Mé");
    Recorder failed(0);
    // An argument count of 1 covers the program name alone, so the command line stays empty
    // although argv holds more.
    EXPECT_EQ(framework::RunApplication(failed, 1, argv), 1);
    EXPECT_EQ(failed.log, "init;exit;");
    EXPECT_EQ(failed.m_strCmdLine, L"");
}
