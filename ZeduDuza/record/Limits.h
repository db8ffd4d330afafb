#pragma once
// Field limits the handset reports, and the long-record handsets that take longer records.

#include <zeduduza/framework/CString.h>

namespace zdz {

// The leftmost characters within a handset limit; a limit the handset never reported (0 or
// less) cuts nothing, so that an unknown limit never empties a field on its way to the handset.
CString CutToLimit(const CString& text, int limit);
bool ExceedsLimit(const CString& text, int limit);

// How a family looks for "R204" in the model name: upper-cased first, or as it stands.
enum class ModelCase { Upper, AsIs };

// Long-record handsets: the model holds "R204" after its first character (looked for in the
// name as the caller's family does), or is "TX-310 NORTH_ALPHA" in any case. The phonebook,
// the countdown and the organiser tables upper-case the name first; the schedule does not.
bool IsLongRecordModel(const CString& model, ModelCase form = ModelCase::Upper);

}  // namespace zdz
