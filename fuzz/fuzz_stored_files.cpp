// The files start-up reads back: the restriction store, the last handset and the profile.

#include "vlcomn/StoredFiles.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    std::int32_t fields[kRestrictPboFields] = {};
    if (vlcomn::ParseRestrictionRecord(text, fields)) {
        std::int32_t back[kRestrictPboFields] = {};
        if (!vlcomn::ParseRestrictionRecord(vlcomn::FormatRestrictionRecord(fields), back) ||
            std::memcmp(fields, back, sizeof fields) != 0)
            __builtin_trap();
    }

    CString model, serial, maker;
    if (vlcomn::ParseLastPhone(text, model, serial, maker)) {
        if (model.IsEmpty() || serial.IsEmpty()) __builtin_trap();
        CString m2, s2, k2;
        if (!vlcomn::ParseLastPhone(vlcomn::FormatLastPhone(model, serial, maker), m2, s2, k2)) __builtin_trap();
    }

    // One model per input, chosen by its length: the record looked up varies, one parse each.
    static const char* const kModels[] = {"TX-100", "TX-310 NORTH_ALPHA", ""};
    {
        const char* name = kModels[size % 3];
        CCapabilities caps;
        caps.m_nEmailCount = 2;
        std::string error;
        const bool applied = vlcomn::ApplyProfile(text, name, caps, error);
        if (applied != error.empty()) __builtin_trap();
        if (caps.m_nEmailCount < 0 || caps.m_nPostalCount < 0) __builtin_trap();
    }
    return 0;
}
