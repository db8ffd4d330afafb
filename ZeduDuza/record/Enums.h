#pragma once
// Enumerations of the agent and of the link, with the values stored and compared.

enum EPhoneEditorType { EDITOR_NONE = 0, EDITOR_PHONEBOOK = 1, EDITOR_ORGANISER = 2, EDITOR_MESSAGE = 4 };

enum EOperationType {
    OP_LOAD = 0,
    OP_DELETE = 1,
    OP_DELETEALL = 2,
    OP_WRITE = 3,
    OP_MODIFY = 4,
    OP_SEND = 5,
    OP_MOVE = 6,
};

enum ETargetType { TARGET_SM = 2, TARGET_ME = 4, TARGET_ALL = 6, TARGET_PC = 7, TARGET_NONE = 8 };

enum ESmsBoxType { SMSBOX_INBOX = 0, SMSBOX_DRAFTS = 1, SMSBOX_OUTBOX = 2, SMSBOX_OTHER = 3 };

// The words of the suite's switches ("/OP:LOAD", "/MEM:ALL", "/TSMS:INBOX") and the values they
// stand for, in the order they are listed to a person. The library takes the longest word that
// begins the text after the switch (so "/OP:DELETEALL" is never DELETE); the agent, a whole word.
template <class T>
struct SwitchWord {
    const char* text;
    T value;
};
inline constexpr SwitchWord<EOperationType> kOperationWords[] = {
    {"LOAD", OP_LOAD},     {"DELETE", OP_DELETE}, {"DELETEALL", OP_DELETEALL}, {"WRITE", OP_WRITE},
    {"MODIFY", OP_MODIFY}, {"SEND", OP_SEND},     {"MOVE", OP_MOVE}};
inline constexpr SwitchWord<ETargetType> kMemoryWords[] = {
    {"ME", TARGET_ME}, {"SM", TARGET_SM}, {"ALL", TARGET_ALL}, {"PC", TARGET_PC}};
inline constexpr SwitchWord<ESmsBoxType> kBoxWords[] = {
    {"INBOX", SMSBOX_INBOX}, {"DRAFTS", SMSBOX_DRAFTS}, {"OUTBOX", SMSBOX_OUTBOX}};

// The handset's answer to the mode switch.
enum EPhoneStatus { PHONE_STATUS_LOCK = 0, PHONE_STATUS_MENU = 1, PHONE_STATUS_ERROR = 2, PHONE_STATUS_OK = 3 };

// The negative codes start-up sends as "VLComnStep" when it fails: the handset is showing a
// menu, there is no handset at the device, the handset does not answer.
enum EStartStep : int { START_STEP_MENU = -23, START_STEP_NO_DEVICE = -12, START_STEP_TIMEOUT = -3 };

// The mode asked of the handset, sent as its number. The underlying type is fixed so that a
// mode other than PC-sync, which the agents may pass, is a defined value of the enumeration.
enum sync_mode_enum_type : int { SYNC_MODE_PC = 1 };
