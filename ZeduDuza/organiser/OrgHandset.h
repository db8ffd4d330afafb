#pragma once
// The organiser's slot counts as the handset reports them, asked through the checked exchange.

#include "organiser/OrgWire.h"
#include "record/ReadOutcome.h"

#include <optional>

namespace zdz::org {

// "AT#PCPIT?": the counts, or nullopt when the handset refused or gave no answer to it
// (outcome says which).
std::optional<SlotCounts> AskSlotCounts(ReadOutcome& outcome);

}  // namespace zdz::org
