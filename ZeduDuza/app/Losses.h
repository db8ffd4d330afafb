#pragma once
// What a handset did not keep of an entry as it was given: each field in the person's words
// ("note cut to 100 characters", "category 'Arbeit' is not one of the handset's four, stored
// as 'Personal'"), found by comparing the entry sent with the handset's own copy read back.
// A field that differs only by its stored form (a line end, trailing blanks, the contact's
// prefix, a second's rounding) is no loss.

#include <zeduduza/app/Report.h>
#include <zeduduza/messages/SmsItem.h>
#include <zeduduza/organiser/OrgItem.h>
#include <zeduduza/phonebook/PboItem.h>

#include <string>
#include <vector>

namespace zdz {

// sim: the SIM keeps a name and one number. typed: the model keeps the numbers' types (both
// records' types in the PC coding, 0 for none given).
std::vector<std::string> ContactLosses(const CPboItem& given, const CPboItem& kept, bool sim, bool typed);
std::vector<std::string> OrgLosses(const COrgItem& given, const COrgItem& kept);
std::vector<std::string> MessageLosses(const CSmsItem& given, const CSmsItem& kept);

// Each loss to report, the entry named by its name or text ("Zoë Adler"). True when there was
// anything to say.
bool ReportLosses(Report& report, const CString& entry, const std::vector<std::string>& losses);

}  // namespace zdz
