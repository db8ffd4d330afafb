#pragma once
// The database library: where the suite's databases live and how they are opened.
//
// In the data directory (ZEDUDUZA_DATA), each file and table made when a table first opens it:
//   pim.db          PC tables Phonebook, Organiser
//   messages.db     PC table Sms
//   settings.db     for an agent's own tables (no table class opens it)
//   phone-<first>-<second>.db   one per handset: the phone mirrors Phonebook, Phonebook2,
//                   Organiser, Organiser2, Sms, Sms2 (the names of CurrentPhoneInfo, made safe)
//
// The directory is found once (again when the settings naming it change), and each database
// file has one connection in a process, shared by every table opened on it.

#include <zeduduza/rowset/Database.h>

#include <memory>
#include <string>

namespace vllib {

enum class PcStore { Pim, Messages, Settings };

// The file name of a handset's mirror database. The two strings come from the handset: the
// name keeps their plain letters, digits, '-', '_' and '.', replaces everything else and
// adds a short hash when anything was replaced, so that it never leaves the data directory.
std::string MirrorFileName(const std::wstring& first, const std::wstring& second);

std::shared_ptr<rowset::Database> OpenPhoneDatabase(const std::wstring& first, const std::wstring& second, std::string& error);
std::shared_ptr<rowset::Database> OpenPcDatabase(PcStore store, std::string& error);
std::string PcDatabasePath(PcStore store);

// The application's locale id: ZEDUDUZA_LOCALE (an id or a locale name), else LC_ALL, else
// LANG; a Hindi locale is 1081 (0x0439); 0x0409 when none is known.
unsigned long GetAppLocale();

}  // namespace vllib

enum StrType { STR_TYPE_NONE = 0 };

// A text kind and its length; the library only ever builds it with 0 and 0.
class CStrLength {
public:
    CStrLength() : CStrLength(STR_TYPE_NONE, 0) {}
    CStrLength(StrType type, unsigned int length);
    CStrLength& operator=(const CStrLength& other) = default;

    StrType m_eType;
    unsigned int m_uLength;
};
