/*
 * Joins the arguments into one wide text, drives an application object through start, work and
 * exit, and keeps a per-thread depth count for the component runtime.
 */
#include "framework/Application.h"

namespace framework {

CString CommandLineText(int argc, const char* const* argv) {
    CString text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) text += L' ';
        text += CString(FromUtf8(argv[i] ? argv[i] : ""));
    }
    return text;
}

int RunApplication(CApplication& app, int argc, const char* const* argv) {
    app.m_strCmdLine = CommandLineText(argc, argv);
    if (!app.InitInstance()) {
        app.ExitInstance();
        return 1;
    }
    // Stored before ExitInstance runs, because the base ExitInstance returns this field as the
    // exit code.
    app.m_nExitCode = app.Run();
    return app.ExitInstance();
}

}  // namespace framework

namespace {
thread_local int g_comDepth = 0;
}

HRESULT CoInitialize(void*) { return g_comDepth++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
    if (g_comDepth > 0) --g_comDepth;
}
