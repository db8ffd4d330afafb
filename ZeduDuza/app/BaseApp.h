#pragma once
// The application object of every data agent: start-up, the handset link and every operation.

#include "app/Enums.h"
#include "framework/Application.h"
#include "framework/COleDateTime.h"
#include "framework/CString.h"
#include "framework/Types.h"
#include "platform/NClientDll.h"
#include "registry/Registry.h"

class CBaseApp : public framework::CApplication {
public:
    CBaseApp();
    ~CBaseApp() override;

    // --- AT channel ---
    // Sends a command with the caller's arguments; 0 when the reply is an error answer.
    int SendATCmd(const wchar_t* command, wchar_t* response, unsigned long* received, int* status, int port,
                  int retries, int timeoutSeconds, int kind);
    static int EndCheckProc(unsigned char* received, unsigned long count, int& flag1, int& flag2);
    static void StatusProc(unsigned long, unsigned long, unsigned long);
    static void ChangeProc(unsigned long, unsigned long, tagDEVICEINFO** const);
    bool GetRegistry(HKEY key, CString name, int& value);

    // --- tokens and times ---
    const wchar_t* GetToken(const wchar_t* text, const wchar_t* delimiter, CString& token);
    const wchar_t* GetToken(const wchar_t* text, const wchar_t* delimiter, int* value);
    const wchar_t* GetToken(const wchar_t* text, const wchar_t* delimiter, unsigned long* value);
    void TimePhone2Pc(CString phoneText, COleDateTime& result);
    void TimePc2Phone(COleDateTime value, CString& phoneText);
    CString MakeCreatedTime();

    // --- mode and frames ---
    EPhoneStatus ModeChange(sync_mode_enum_type mode);
    // frame must have room for the stuffed frame: twice the payload plus four bytes.
    int EncodeCRC(unsigned char* frame, unsigned long& length);
    // frame must have room for one more byte.
    void EncodeEndChar(unsigned char* frame, unsigned long& length);
    bool UpdatePhone();

    static bool m_bMoreInput;
    static bool m_bIsDMmode;
};
