#pragma once
// The organiser's wire text: every command formatted and every reply parsed as pure
// functions of text. The creation stamp, the model family and the category texts of the
// locale come in as arguments, so that a test needs neither a link nor a clock.

#include "framework/CString.h"
#include "organiser/OrgCodes.h"
#include "organiser/OrgItem.h"

#include <array>
#include <optional>

namespace zdz::org {

// Slot counts of the information reply; the memo's are fixed.
struct SlotCounts {
    int schedule = 0;
    int countdown = 0;
    int task = 0;
    int memo = kMemoSlots;
    // The count of a kind with commands; 0 for any other class.
    int Of(OrgClass cls) const;
};

// "AT#PCPIT?\r", and its reply "\r\n#PCPIT: 1,2,20,4,5,6,20,8,20\r\n\r\nOK\r\n": the third,
// seventh and ninth numbers count schedule, countdown and to-do slots. Missing counts are 0;
// counts are kept to the slot numbers a command can address (0 to 65536 slots).
inline constexpr const wchar_t* kOrgInfoCommand = L"AT#PCPIT?\r";
SlotCounts ParseOrgInfo(const wchar_t* reply);

// "AT#PISHR=4\r" and the like; empty for a class without commands.
CString FormatRead(OrgClass cls, int index);
// The write command with the slot number alone: "AT#PISHW=4\r".
CString FormatDelete(OrgClass cls, int index);

// The readers fill item only when the reply holds the header and a slot number (true);
// otherwise item is left as it was. Fields missing after the slot number leave a text
// empty and a number as it was.

// Standard schedule:
// "\r\n#PISHR: 4,20070305T080000,20070305T090000,20070301T120000,30,0,\"Meet\",1,77,20070305T073000\r\n\r\nOK\r\n"
bool ParseSchedule(const wchar_t* reply, const CategoryTexts& categories, bool alarmThreeIsNone, COrgItem& item);
// Long-record schedule, the last field 1 for an anniversary:
// "\r\n#PISHR: 4,20070305T080000,20070305T090000,20070301T120000,3,0,\"Meet\",20070305T073000,1,20071231T000000,2,0,1\r\n\r\nOK\r\n"
bool ParseScheduleLong(const wchar_t* reply, COrgItem& item);
// Standard countdown: "\r\n#PIDYR: 2,20071224T000000,20070301T120000,0,\"Xmas\",1\r\n\r\nOK\r\n"
// Long-record: "\r\n#PIDYR: 2,20071224T000000,20071224T000000,0,\"Xmas\",3,20071225T000000,20071225T000000,2\r\n..."
bool ParseCountdown(const wchar_t* reply, bool longRecord, COrgItem& item);
// To-do: "\r\n#PITDR: 1,3,20070310T000000,20070301T120000,0,\"Tax\",2\r\n\r\nOK\r\n"
bool ParseTask(const wchar_t* reply, COrgItem& item);
// Memo, the text up to its closing quotation mark: "\r\n#PIMMR: 0,20070301T120000,0,\"a, b\"\r\n\r\nOK\r\n"
bool ParseMemo(const wchar_t* reply, COrgItem& item);

// The writers return no command when a field cannot travel intact: a contact holding a
// carriage return or a comma, a text holding its closing delimiter (a quotation mark followed
// by a comma; for a memo any quotation mark). Carriage returns are dropped from texts, since
// one would end the command on the handset. A date-time that is not valid is sent empty.
std::optional<CString> FormatScheduleWrite(const COrgItem& item, bool longRecord, const CString& created,
                                           const CategoryTexts& categories);
std::optional<CString> FormatCountdownWrite(const COrgItem& item, bool longRecord, const CString& created);
std::optional<CString> FormatTaskWrite(const COrgItem& item, const CString& created);
std::optional<CString> FormatMemoWrite(const COrgItem& item, const CString& created);

// The category number a text stands for in the locale's set, compared exactly; 0 when none.
int CategoryNumber(const CString& text, const CategoryTexts& categories);

}  // namespace zdz::org
