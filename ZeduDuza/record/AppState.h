#pragma once
// What the application object and its family sessions share: the request the command line
// made, and what the last exchange with the handset gave. The application object is one; each
// family's session works on it through this part alone.

#include <zeduduza/record/Enums.h>
#include <zeduduza/record/ReadOutcome.h>

namespace zdz {

struct AppState {
    EOperationType m_eOperation = OP_LOAD;
    ETargetType m_eTarget = TARGET_NONE;
    ESmsBoxType m_eSmsBox = SMSBOX_INBOX;
    // What the last read of a slot or of a memory's information gave, beside its result.
    ReadOutcome m_eLastRead = ReadOutcome::Empty;
    // What the handset answered the last command that changes it (a write, a send, a delete).
    ChangeAnswer m_eLastChange = ChangeAnswer::Done;
};

// A family's part of start-up and of the tables, as the application object runs them in turn.
class FamilySession {
public:
    virtual ~FamilySession() = default;
    // The family's tables of the handset (model, serial) and of the PC; mirror: the first
    // phone mirror too.
    virtual void OpenTables(const wchar_t* model, const wchar_t* serial, bool mirror) = 0;
    virtual void CloseTables() = 0;
    // Start-up's steps once the handset is in PC-sync mode.
    virtual void Start() = 0;
    // A LOAD whose start-up failed empties the first phone mirror, whole or not at all.
    virtual void EmptyMirror() = 0;
};

}  // namespace zdz
