#pragma once
// The texts the common library reads: the handset's identification answers and the files it
// reads back at start-up. Pure functions of text, apart from any link or file.

#include "framework/CString.h"
#include "platform/VLComn.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vlcomn {

// What an identification command (AT+CGMI, AT+CGMM, AT+CGSN) answered.
struct IdentityAnswer {
    enum class Kind { Value, Refused, Empty };
    Kind kind = Kind::Empty;
    std::wstring value;  // with Kind::Value: the text, without prefix, quotes and blanks
};

// "\r\nTX-310\r\n\r\nOK\r\n" and "\r\n+CGMM: \"TX-310\"\r\n\r\nOK\r\n" give TX-310;
// "RING\r\n\r\nTX-310\r\n\r\nOK\r\n" too: unsolicited lines (RING, +CRING:, +CMTI:, +CLIP:,
// +CREG:, +CGREG:, ^..., NO CARRIER), other lines beginning with '+', lines holding control
// characters and the command's own echo ("AT+CGMM") are not the answer. When several lines
// are left, the answer is the last of them before the final OK. "\r\nERROR\r\n" and
// "\r\n+CME ERROR: 10\r\n" are Refused; "\r\nOK\r\n" is Empty.
IdentityAnswer ParseIdentityAnswer(std::wstring_view reply, std::wstring_view command, std::wstring_view prefix);

// A stored restriction record: sixteen whole numbers of 32 bits, separated by white space
// ("40\n0\n0\n50\n..."). False, fields untouched, for anything else.
bool ParseRestrictionRecord(std::string_view text, std::int32_t (&fields)[kRestrictPboFields]);
std::string FormatRestrictionRecord(const std::int32_t (&fields)[kRestrictPboFields]);

// The last handset seen: {"model": "TX-100", "serial": "3500...", "maker": "Tarlo"}. False
// when the text is not such an object, or model or serial is missing or empty.
bool ParseLastPhone(std::string_view json, CString& model, CString& serial, CString& maker);
std::string FormatLastPhone(const CString& model, const CString& serial, const CString& maker);

// Applies the record of one model from a profile file's text:
// {"TX-100": {"PboUseDynamicFields": true, "GetEmailCount": 1, "OrgGetSupported": [true]}}.
// False, caps untouched and error set, when the text is not a profile (not JSON, a field of the
// wrong type, a count out of its range); true when it is, whether or not it names the model.
bool ApplyProfile(std::string_view json, const std::string& model, CCapabilities& caps, std::string& error);

}  // namespace vlcomn
