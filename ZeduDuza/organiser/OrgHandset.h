#pragma once
// The organiser's slot counts as the handset reports them, asked through the checked exchange.

#include "organiser/OrgWire.h"
#include "organiser/OrgItem.h"
#include "record/ReadOutcome.h"

#include <optional>

namespace zdz::org {

// "AT#PCPIT?": the counts, or nullopt when the handset refused or gave no answer to it
// (outcome says which).
std::optional<SlotCounts> AskSlotCounts(ReadOutcome& outcome);

// The item as the connected handset keeps it once written: its write command for this model
// read back by the reader of its kind (a category outside the four, a repeat or an alarm the
// model cannot express come back as the handset holds them). A memo's time is the stamp of
// the write, never the item's. The item itself when it cannot travel.
COrgItem AsHandsetKeeps(const COrgItem& item);

}  // namespace zdz::org
