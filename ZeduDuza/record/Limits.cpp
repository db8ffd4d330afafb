/*
 * Plain tests on a text and a number: a limit of 0 or less switches off both the cut and the
 * length test.
 */
#include "record/Limits.h"

namespace zdz {

CString CutToLimit(const CString& text, int limit) { return limit > 0 ? text.Left(limit) : text; }
bool ExceedsLimit(const CString& text, int limit) { return limit > 0 && text.GetLength() > limit; }

bool IsLongRecordModel(const CString& model, ModelCase form) {
    CString name(model);
    if (form == ModelCase::Upper) name.MakeUpper();
    return name.Find(L"R204") > 0 || model.CompareNoCase(L"TX-310 NORTH_ALPHA") == 0;
}

}  // namespace zdz
