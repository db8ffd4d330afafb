#pragma once
// The phonebook's commands and replies as text: every command the phonebook sends is formatted
// here and every reply it reads is cut here. Nothing here touches the link, a table or the
// clock; the callers pass the model family and the creation time in.

#include "framework/CString.h"
#include "phonebook/PboItem.h"
#include "record/ReadOutcome.h"

namespace zdz::pbo {

// ---- reading one location ----
CString ReadCommand(bool sim, int location);
// A read reply of the handset memory, cut into the record. longRecord: the type fields count.
ReadOutcome ParseMemoryReply(CPboItem& item, const wchar_t* reply, bool longRecord);
// A read reply of the SIM.
ReadOutcome ParseSimReply(CPboItem& item, const wchar_t* reply);

// ---- memory information ----
// Both fill info only from a reply that holds the answer; false for a refusal, a reply
// without the answer's fields, or a negative count.
bool ParseMemoryInfo(const wchar_t* reply, SPboInfo& info);
bool ParseSimInfo(const wchar_t* reply, SPboInfo& info);

// ---- writing and deleting ----
CString SeriesCommand(bool start);
CString MemoryWriteCommand(const CPboItem& item, bool longRecord, const CString& created);
CString SimWriteCommand(const CPboItem& item);
CString DeleteCommand(bool sim, int index);

// The first field of the contact that would not reach the handset intact, as a person calls
// it ("name", "number 2", ...), or null when every field can travel. A quoted field must
// not hold a quote before a comma nor end in a quote (the handset would end the field there
// and read the rest as the command's own fields); an unquoted number holds dialling characters
// alone (IsDiallingNumber). sim: only the fields the SIM command carries.
const char* UntravellableField(const CPboItem& item, bool sim);

}  // namespace zdz::pbo
