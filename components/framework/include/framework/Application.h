#pragma once
// The application base class and the runner that drives it as the framework would.

#include <zeduduza/framework/CString.h>
#include <zeduduza/framework/Types.h>

namespace framework {

class CApplication {
public:
    CApplication() = default;
    virtual ~CApplication() = default;

    // Nonzero to go on; on 0 the runner goes straight to ExitInstance.
    virtual int InitInstance() { return 1; }
    // The application's work after a successful start; its result is the exit code.
    virtual int Run() { return 0; }
    virtual int ExitInstance() { return m_nExitCode; }

    void SetRegistryKey(const wchar_t* key) { m_strRegistryKey = key ? key : L""; }
    const CString& GetRegistryKey() const { return m_strRegistryKey; }

    // The arguments without the program name, separated by one space.
    CString m_strCmdLine;
    int m_nExitCode = 0;

private:
    CString m_strRegistryKey;
};

// Builds the command-line text from argv, runs InitInstance, Run (when started) and
// ExitInstance. Returns Run's result, or 1 when start-up failed.
int RunApplication(CApplication& app, int argc, const char* const* argv);
CString CommandLineText(int argc, const char* const* argv);

}  // namespace framework

// Component runtime of the thread; counted, so that pairs nest.
HRESULT CoInitialize(void* reserved);
void CoUninitialize();
