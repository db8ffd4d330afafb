#pragma once
// Contacts as vCard 3.0 text, the form every address book exports and imports (RFC 2426, with
// the value escaping RFC 6350 keeps). Pure text in, records out: no file, no table, no clock.
//
// A contact as Write gives it (the handset keeps one name: it is the given name in N):
//   BEGIN:VCARD\r\n
//   VERSION:3.0\r\n
//   UID:350000000000001-contact-5e1f...\r\n
//   N:;Zoë Adler;;;\r\n
//   FN:Zoë Adler\r\n
//   TEL;TYPE=CELL:+49301000000\r\n
//   TEL;TYPE=VOICE;X-ZEDUDUZA-TYPE=0:0301234\r\n
//   EMAIL;TYPE=INTERNET:zoë.0@example.org\r\n
//   URL:https://example.org/~u0\r\n
//   NOTE:Met at the fair\, twice\r\n
//   X-ZEDUDUZA-INDEX:1\r\n
//   X-ZEDUDUZA-LOCATION:1\r\n
//   X-ZEDUDUZA-MEMORY:ME\r\n
//   END:VCARD\r\n

#include "phonebook/PboItem.h"

#include <string>
#include <string_view>
#include <vector>

namespace zdz::vcard {

// The TEL type of each PC type code (1 to 5). Both directions read this table; a TEL that
// names several of these types takes the first one listed here, so a work fax is a fax and
// "CELL,VOICE" is a mobile number. VOICE alone is the handset's "other" number.
struct TelKind {
    int pcType;
    const char* type;
};
inline constexpr TelKind kTelKinds[] = {{5, "FAX"}, {1, "CELL"}, {2, "HOME"}, {3, "WORK"}, {4, "VOICE"}};

// What a card carries beside the contact: its UID, and the memory it came from ("ME", "SM";
// empty for none). Either may be empty.
struct CardMark {
    std::string uid;
    std::string memory;
};

// One card per contact: UTF-8, CRLF line ends, lines folded at 75 octets. The type codes are
// read in the PC coding (1 to 5); a number whose code is outside it (a model that keeps no
// types gives 0) is a TYPE=VOICE number, the vCard default, with its code in X-ZEDUDUZA-TYPE.
// The record index and the location travel as X-ZEDUDUZA-INDEX and X-ZEDUDUZA-LOCATION; a
// number or e-mail that follows an empty one carries its position as X-ZEDUDUZA-SLOT. marks,
// when given, holds one per contact.
std::string Write(const std::vector<CPboItem>& contacts, const std::vector<CardMark>& marks = {});

// Every complete card in the text, in order, as a contact with its type codes in the PC
// coding (0 for a number of no known type and for every empty number) and every line break in
// a value as LF (a CR LF written becomes LF on the way back); marks, when given, gets one per
// contact. Whatever a card holds that the contact cannot keep (a sixth number, a third
// e-mail, an address, a card without END:VCARD, ...) and a card without a name is named in
// problems, one line each, starting with the card's number (text outside every card: with its
// lines). Time and memory grow with the text's length alone, however long one line is.
std::vector<CPboItem> Read(std::string_view text, std::vector<std::string>& problems, std::vector<CardMark>* marks = nullptr);

}  // namespace zdz::vcard
