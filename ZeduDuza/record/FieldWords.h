#pragma once
// Each field of a record in the person's words, by the key that names it in a JSON line (the
// record's member): what every report, error and refusal calls it, the library's and the
// programs' alike, so that no message names a member.

#include <cstddef>
#include <string_view>

namespace zdz {

struct FieldWords {
    const char* key;    // "m_strEmail2"
    const char* words;  // "second e-mail"
};

inline constexpr FieldWords kContactWords[] = {
    {"memory", "memory"},
    {"uid", "UID"},
    {"m_nIndex", "index"},
    {"m_nDialIndex", "location"},
    {"m_strNumber1", "number 1"},
    {"m_strNumber2", "number 2"},
    {"m_strNumber3", "number 3"},
    {"m_strNumber4", "number 4"},
    {"m_strNumber5", "number 5"},
    {"m_strName", "name"},
    {"m_strEmail1", "e-mail"},
    {"m_strEmail2", "second e-mail"},
    {"m_strNote", "note"},
    {"m_strUrl", "web address"},
    {"m_nNumberType0", "number type 0"},
    {"m_nNumberType1", "number 1's type"},
    {"m_nNumberType2", "number 2's type"},
    {"m_nNumberType3", "number 3's type"},
    {"m_nNumberType4", "number 4's type"},
    {"m_nNumberType5", "number 5's type"},
};

inline constexpr FieldWords kOrganiserWords[] = {
    {"memory", "memory"},
    {"uid", "UID"},
    {"m_nIndex", "index"},
    {"m_eClass", "class"},
    {"m_nKind", "kind"},
    {"m_strCategory", "category"},
    {"m_strText", "text"},
    {"m_strText2", "second text"},
    {"m_strContact", "contact"},
    {"m_dtStart", "start"},
    {"m_dtEnd", "end"},
    {"m_dtAlarm", "alarm"},
    {"m_nAlarm", "alarm setting"},
    {"m_dwTag", "tag"},
    {"m_nMelody", "melody"},
    {"m_nRepeat", "repeat"},
    {"m_dtRepeatEnd", "repeat end"},
    {"m_nTaskParam", "task setting"},
    {"m_nTaskParam2", "second task setting"},
};

inline constexpr FieldWords kMessageWords[] = {
    {"memory", "memory"},
    {"m_nIndex", "index"},
    {"m_eClass", "box"},
    {"m_eStorage", "storage"},
    {"m_bStorageUnset", "storage unset mark"},
    {"m_nKeyBits", "key bits"},
    {"m_strRecipient", "destinations"},
    {"m_strCallback", "callback number"},
    {"m_strText", "text"},
    {"m_dtTime", "time"},
    {"m_bMark1", "mark 1"},
    {"m_bMark2", "mark 2"},
    {"m_nExtra", "extra value"},
};

// The words of a key in its family's table, or null where the table lacks it.
template <std::size_t N>
constexpr const char* FindWords(const FieldWords (&table)[N], std::string_view key) {
    for (const FieldWords& f : table)
        if (key == f.key) return f.words;
    return nullptr;
}

// The words of a key the table holds, found as the program is built: a key it lacks does not build.
template <std::size_t N>
consteval const char* KeyWords(const FieldWords (&table)[N], std::string_view key) {
    const char* words = FindWords(table, key);
    if (!words) throw "no words for this key";
    return words;
}

}  // namespace zdz
