#pragma once
// An organiser item as one iCalendar file of a calendar folder (UID.ics): a VCALENDAR with the
// item's one component, as the organiser's iCalendar writer gives it (organiser/ICal.h). It
// lives beside the calls that load the iCalendar module, so that the shared library needs no
// calendar library: a program that syncs a folder hands it to the sync (OrgSyncOptions).

#include "db/FolderSide.h"
#include "organiser/OrgItem.h"

namespace zdz {

class CalendarFile final : public FolderFormat<COrgItem> {
public:
    std::string Extension() const override { return ".ics"; }
    // The one item of the file; what the handset does not keep is no reason to refuse it (it
    // stays in the file).
    std::optional<COrgItem> Read(std::string_view text, std::string& uid, std::string& why) const override;
    std::string Write(const COrgItem& item, const std::string& uid) const override;
    // The properties the writer gives from what the handset keeps of an item, its own codes
    // among them; DESCRIPTION, LOCATION, ATTENDEE, other X- properties and the time zones
    // stay as the file has them.
    bool Held(std::string_view name) const override;
};

// The one format, shared by every sync of a run: it holds nothing of its own.
const CalendarFile& CalendarFiles();

}  // namespace zdz
