#pragma once
// One archived message per file, UID.eml: an Internet message (RFC 5322 with a MIME text body)
// that a mail program opens as it is. A received message from +4930123456:
//
//   From: +4930123456\r\n
//   Date: Tue, 22 Dec 2026 09:00:00 -0000\r\n
//   Message-ID: <0f3a...c9@zeduduza>\r\n
//   MIME-Version: 1.0\r\n
//   Content-Type: text/plain; charset=utf-8\r\n
//   Content-Transfer-Encoding: 8bit\r\n
//   X-ZeduDuza-Box: received\r\n
//   X-ZeduDuza-Memory: ME\r\n
//   \r\n
//   Hallo, bist du heute Abend da?\r\n
//
// From is the message's callback number (a received one's sender), To its destinations in
// order, separated by commas (a draft's, a sent one's); a number of other characters than
// letters, digits and +*#()./- goes as an encoded word (=?utf-8?B?...?=). Date is the
// handset's clock time to the second; -0000 says that its zone is not known. The box is
// received, drafts or sent, the memory ME or SM. Each line break of the text is a line break of
// the body, and the body's last line break is none of the text. The body is UTF-8 as it is
// (8bit) where that keeps it intact and readable; quoted-printable otherwise: a text with a
// carriage return, a NUL or another control character, a line longer than 998 bytes, a line
// starting with "From " or a dot, or a space at a line's end.
//
// Reading takes what another program wrote: LF or CRLF line ends, folded header lines, a
// leading "From " envelope line, base64, quoted-printable, 7bit or 8bit bodies, encoded words
// in From and To, a number in <...>, headers it does not know (left in the file, which the
// archive never rewrites). A file without a box header is a received message; without a
// memory header, of the handset memory; without a Date, of no time. A file that is not one
// text/plain message in UTF-8 (or US-ASCII), or whose headers or body cannot be decoded
// whole, is refused with why, never read in part.

#include "db/FolderSide.h"
#include "messages/SmsItem.h"

#include <optional>
#include <string>
#include <string_view>

namespace zdz {

class MessageFile final : public FolderFormat<CSmsItem> {
public:
    std::string Extension() const override { return ".eml"; }
    // The message with its box, memory, numbers, time and text; uid: its Message-ID's left
    // part ("" when it has none).
    std::optional<CSmsItem> Read(std::string_view text, std::string& uid, std::string& why) const override;
    std::string Write(const CSmsItem& item, const std::string& uid) const override;
    bool Held(std::string_view name) const override;
    // Why the message cannot go into a file intact, in the person's words ("its text ..."); ""
    // when it can. The file Write gives is read back and compared, so nothing is written that
    // would read back otherwise.
    std::string Refusal(const CSmsItem& item) const;
};

}  // namespace zdz
