#pragma once
// The connection manager's client interface, as the library calls it.

#include <zeduduza/framework/Types.h>

// Every exchange's response buffer holds this many wide characters.
constexpr unsigned long CM_RESPONSE_CHARS = 81920;

// Error codes of the connection manager.
constexpr DWORD CM_ERR_NOT_STARTED = 0xE0000031;  // CM_Send before CM_InitConMgr
constexpr DWORD CM_ERR_NO_DEVICE = 0xE0000032;    // the handset's device is missing, cannot be opened or is in use
constexpr DWORD CM_ERR_HANGUP = 0xE0000033;       // the link hung up (handset unplugged)
constexpr DWORD CM_ERR_TIMEOUT = 0xE0000034;      // no complete reply within the timeout
constexpr DWORD CM_ERR_TOO_LONG = 0xE0000035;     // a reply that never ends within any sane size
constexpr DWORD CM_ERR_SETTINGS = 0xE0000036;     // a setting it cannot use (a number that is not one, a trace file it cannot open)
constexpr DWORD CM_ERR_IDENTITY = 0xE0000037;     // the handset answered but would not say its model or serial number
constexpr DWORD CM_ERR_OUT_OF_STEP = 0xE0000038;  // the handset's replies would not come back in step with the commands
constexpr DWORD CM_ERR_STOPPED = 0xE0000039;      // a stop was asked for (CM_RequestStop): the command was not sent

class CConMgrError {
public:
    CConMgrError() = default;
    CConMgrError(DWORD code, const wchar_t* description);

    DWORD m_dwErrCode = 0;
    wchar_t m_szErrDesc[2048] = {};
};

struct tagDEVICEINFO;

// Completion test: 0 when the bytes received so far are a complete response, 1 to await more.
// received has room for one byte beyond count.
using CM_EndCheckProc = int (*)(unsigned char* received, unsigned long count, int& flag1, int& flag2);
using CM_StatusProc = void (*)(unsigned long, unsigned long, unsigned long);
using CM_ChangeProc = void (*)(unsigned long, unsigned long, tagDEVICEINFO** const);

int CM_InitConMgr(int reserved, CM_EndCheckProc endCheck, CM_StatusProc status, CM_ChangeProc change, int flags);
// Sends one command and waits for its complete response; the response is a zero-terminated
// wide string of at most CM_RESPONSE_CHARS characters with the terminator. timeoutSeconds
// bounds the wait. Link failures are thrown as CConMgrError.
int CM_Send(const wchar_t* command, wchar_t* response, DWORD* received, int* status, int port, int retries,
            int timeoutSeconds, int kind, int reserved);
int CM_GetPhoneMode(int port, unsigned short* mode);

// Stopping at the person's request (Ctrl-C). Once asked, CM_Send throws CM_ERR_STOPPED
// instead of sending its command, so the work ends between two exchanges as after a hang-up;
// the exchange under way finishes. Async-signal-safe (a lock-free flag): a signal handler may
// call it. CM_CancelStop forgets the request.
void CM_RequestStop();
bool CM_StopRequested();
void CM_CancelStop();
// Exchanges that belong together (a write and the read-back that records it): while any hold
// is taken, a stop waits. Each CM_HoldStop is ended by one CM_ReleaseStop.
void CM_HoldStop();
void CM_ReleaseStop();
int CM_DeInitConMgr();

// Keeping replies in step with their commands. A reply that came late, or a stray line ahead
// of one, makes every later command read the answer to the one before.
// After a reply that may be a stray line ahead of the real one: drops whatever arrives until the
// line has been quiet for a few of the longest pauses inside a reply (as measured in this run),
// which the rest of a reply headed by a stray line does not outlast; returns the number of
// bytes dropped.
int CM_Settle(int port);
// Brings the line back in step: settles it, then a plain "AT" must be answered by "OK" alone
// with nothing after it. 1 when in step; 0 when a few tries did not get there. Link failures
// are thrown as CConMgrError.
int CM_Resync(int port);
