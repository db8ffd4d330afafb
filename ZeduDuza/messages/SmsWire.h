#pragma once
// The messages' commands and replies as text: every command the message operations send is
// formatted here and every reply they read is cut here. Nothing here touches the link, a table
// or the clock.

#include "framework/CString.h"
#include "messages/SmsItem.h"
#include "record/ReadOutcome.h"

#include <optional>

namespace zdz::sms {

// ---- the message memory ----
CString InfoCommand();
// Fills slots 2, 0 and 4 from the answer's fields 2, 3 and 4, each only when found; the other
// slots stay. Entry when all three were read, Refused for an error answer (nothing filled),
// Unreadable for an answer that lacks a field or gives a negative count.
ReadOutcome ParseInfo(const wchar_t* reply, SSmsInfo& info);

// ---- reading one position of a box ----
// No command for a class other than received, drafts and sent.
std::optional<CString> ReadCommand(int cls, int index);
// A read reply, cut into the record by the layout of the record's class. Entry when the reply
// held a message to its last field; Empty for a bare OK; Refused for an error answer (record
// untouched); Unreadable for anything else, the fields found stored.
ReadOutcome ParseReadReply(CSmsItem& item, const wchar_t* reply);

// ---- writing, sending, deleting ----
// The text as it must travel: a carriage return would end the command on the handset, so each
// CR LF and each lone CR becomes LF.
CString TextForWire(const CString& text);

// A text's size as the handset counts it when it sends: in the 7-bit alphabet when every
// character is in it (an extension character such as '{' or the euro sign takes two places),
// else in 16-bit units (a character beyond the first plane takes two). One part holds 160 or
// 70 places; a longer text goes in parts of 153 or 67, and the pair that makes one character
// is never split between two parts.
struct TextCount {
    int characters = 0;  // the text's characters, after TextForWire
    int places = 0;      // septets or 16-bit units
    int parts = 0;       // 0 for an empty text: nothing to send
    int perPart = 160;   // what one part holds at this size
    int left = 160;      // places still free in the last part
    bool wide = false;   // 16-bit units: a character outside the 7-bit alphabet
};
TextCount CountText(const CString& text);
// The first field of the message that would shift the command's fields, as a person calls it
// ("destination 4", "callback number", "text"), or null when all travel. A number holds
// dialling characters alone (IsDiallingNumber); the quoted text must not hold a quote followed
// by a comma nor end in a quote (either would end the text and make the rest the command's own).
const char* UntravellableField(const CSmsItem& item);
// The draft and the send command, the text as given (pass it through TextForWire first).
CString WriteCommand(const CSmsItem& item);
CString SendCommand(const CSmsItem& item);
CString SendStateCommand();
ESendingStatus ParseSendState(const wchar_t* reply);
CString StopCommand();
// No command for received messages (the handset cannot delete them) nor for other classes.
std::optional<CString> DeleteCommand(int cls, int index);

}  // namespace zdz::sms
