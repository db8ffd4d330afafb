#include "record/ReadOutcome.h"

namespace zdz {

const char* Describe(ReadOutcome outcome) {
    switch (outcome) {
    case ReadOutcome::Entry: return "an entry";
    case ReadOutcome::Empty: return "empty";
    case ReadOutcome::Skipped: return "an entry of a kind not kept";
    case ReadOutcome::EmptyByError: return "empty (ERROR)";
    case ReadOutcome::Refused: return "refused";
    case ReadOutcome::Unreadable: return "an unreadable reply";
    case ReadOutcome::Truncated: return "a reply cut at the buffer";
    }
    return "?";
}

}  // namespace zdz
