#pragma once
// The organiser's correspondences, each written once as data and read in both directions:
// the kinds and their commands, the four alarm codings, the repeat codes of long-record
// handsets, and how many items of a class a table (and a handset) holds.

#include <zeduduza/framework/CString.h>
#include <zeduduza/organiser/OrgItem.h>

#include <array>
#include <optional>
#include <span>

namespace zdz {
class OrganiserSession;
}

namespace zdz::org {

struct SlotCounts;

// The four category texts of the application's locale, numbers 0 to 3.
using CategoryTexts = std::array<CString, 4>;

// A kind with commands of its own: its read and write command names, the walk that probes
// it, the word the agent's command line uses for it, its words in messages, its slot count,
// the session's members that read, write and delete one of its items, and its write
// command's formatter. Every place that acts on a kind goes through this table.
struct KindInfo {
    OrgClass cls;
    const wchar_t* read;   // "AT#PISHR": read with "=%d\r"
    const wchar_t* write;  // "AT#PISHW": write; with the slot number alone, delete
    pim_operate_type walk;
    const char* word;
    const char* place;     // where its items live: "slot 3 of the to-do list"
    const char* one;       // "to-do entry"
    const char* many;      // "to-do entries"
    int SlotCounts::*slots;  // its count in the information reply
    bool (OrganiserSession::*reader)(COrgItem&);
    bool (OrganiserSession::*writer)(COrgItem&);
    bool (OrganiserSession::*remover)(COrgItem&);
    // The write command, or none when a field cannot travel intact (OrgWire.h's writers).
    std::optional<CString> (*format)(const COrgItem& item, bool longRecord, const CString& created,
                                     const CategoryTexts& categories);

    const char* Items(int n) const { return n == 1 ? one : many; }
};
std::span<const KindInfo> Kinds();
// Null for a class without commands (anniversary, alarm, anything else).
const KindInfo* KindOf(OrgClass cls);
const KindInfo* KindOf(pim_operate_type walk);
const KindInfo* KindNamed(const char* word);

// Every class by its word: the kinds' --kind words, and the two classes without commands.
struct ClassWord {
    OrgClass cls;
    const char* word;
};
std::span<const ClassWord> ClassWords();
// The class's word, or null for a value that is no class.
const char* WordOf(int cls);

// A handset alarm code and the PC code a record carries for it.
struct CodePair {
    int handset;
    int pc;
};

// What a code that a coding does not list turns into.
enum class Unlisted { Zero, Same, One };

struct AlarmCoding {
    std::span<const CodePair> pairs;
    Unlisted reading;  // a handset code not listed
    Unlisted writing;  // a PC code not listed
};

extern const AlarmCoding kLongRecordAlarm;       // long-record schedule and countdown
extern const AlarmCoding kStandardScheduleAlarm; // standard schedule
extern const AlarmCoding kTaskAlarm;             // to-do, every handset
extern const AlarmCoding kStandardCountdownAlarm;// standard countdown: alarm on (1) or off (0)

// The coding an item of the class travels in to a handset of that family; null for a class
// whose write sends no alarm (memo, a class without commands).
const AlarmCoding* AlarmCodingOf(OrgClass cls, bool longRecord);

int AlarmToPc(const AlarmCoding& coding, int handset);
int AlarmToHandset(const AlarmCoding& coding, int pc);

// Two standard models whose schedule alarm code 3 means no alarm.
bool ReadsAlarmThreeAsNone(const CString& model);

// Long-record repeat codes, by class: a handset code not listed reads as -1 (none), a PC
// code not listed (or a class not listed) is sent as 0.
int RepeatToPc(OrgClass cls, int handset);
int RepeatToHandset(OrgClass cls, int pc);
// Whether a PC repeat code travels for the class (a handset code stands for it).
bool RepeatTravels(OrgClass cls, int pc);

// What each PC alarm code means, for calendars and for people: 2 to 7 are the standard
// schedule's lead times (its handset codes 3, 5, 10, 30, 60 and 120 minutes), 11 rings at the
// item's own alarm time, 8 to 10 are the long-record handsets' own choices 2 to 4, which only
// the handset defines. minutesBefore is 0 where the code gives no lead of its own.
struct PcAlarm {
    int pc;
    int minutesBefore;
    const char* name;
};
inline constexpr PcAlarm kPcAlarms[] = {
    {0, 0, "none"},           {1, 0, "on"},            {2, 3, "3 min before"},   {3, 5, "5 min before"},
    {4, 10, "10 min before"}, {5, 30, "30 min before"}, {6, 60, "1 hour before"}, {7, 120, "2 hours before"},
    {8, 0, "long-record 2"},  {9, 0, "long-record 3"}, {10, 0, "long-record 4"}, {11, 0, "at alarm time"},
};
// The code of an alarm at a time of its own.
inline constexpr int kAlarmAtItsTime = 11;
// Whether an item keeps an alarm time of its own beside it (the tables keep it, a sync
// compares it), rather than its start's: any alarm of a long-record handset, a standard
// handset's alarm at its own time.
inline constexpr bool KeepsAlarmTime(int pcAlarm, bool longRecord) { return longRecord ? pcAlarm != 0 : pcAlarm == kAlarmAtItsTime; }

// How many items of a class one table holds; -1 for a class without a limit.
int CapacityOf(OrgClass cls, bool longRecord);
// A standard handset's schedule holds at most this many entries on one day.
inline constexpr int kScheduleDayLimit = 9;
// The memo has no count in the information reply: always slots 0 to 9.
inline constexpr int kMemoSlots = 10;
// The table's free-slot search looks at slot numbers 0 to 199.
inline constexpr int kTableSlots = 200;

}  // namespace zdz::org
