// The messages' other forms: a plain transcript, and the table list prints on a terminal.

#include "Messages.h"

#include <iterator>
#include <string>

namespace agent {

namespace {

// The box of each class (m_eClass 0 to 2), as --box names it.
constexpr const char* kBoxNames[] = {"inbox", "drafts", "outbox"};

std::string Box(const nlohmann::ordered_json& row) {
    if (const Integer cls = IntegerAt(row, "m_eClass", 0, 2)) return kBoxNames[*cls];
    const auto cls = row.find("m_eClass");
    return cls == row.end() ? "" : cls->dump();
}

// "2007-03-05T08:30:00" as "2007-03-05 08:30:00".
std::string Date(const nlohmann::ordered_json& row) {
    std::string text = row.value("m_dtTime", std::string());
    if (text.size() > 10 && text[10] == 'T') text[10] = ' ';
    return text;
}

// A received message's sender; the destinations of any other.
std::string Party(const nlohmann::ordered_json& row) {
    if (IntegerAt(row, "m_eClass", 0, 2).value == 0) return row.value("m_strCallback", std::string());
    std::string to;
    if (const auto r = row.find("m_strRecipient"); r != row.end() && r->is_array())
        for (const auto& n : *r)
            if (n.is_string() && !n.get<std::string>().empty()) to += (to.empty() ? "" : ", ") + n.get<std::string>();
    return to;
}

std::vector<std::string> Cells(const nlohmann::ordered_json& row) {
    const std::string date = Date(row);
    return {row.value("memory", std::string()), Box(row), IndexCell(row), date.substr(0, 16),
            Party(row), row.value("m_strText", std::string())};
}

// One block a message, a blank line between:
//   ME inbox 1
//   date: 2007-03-05 08:30:00
//   from: +49301234
//   Bis morgen!
std::string WriteTranscript(const std::vector<nlohmann::ordered_json>& rows) {
    std::string text;
    for (const auto& row : rows) {
        if (!text.empty()) text += '\n';
        text += row.value("memory", std::string()) + " " + Box(row) + " " + IndexCell(row) + "\n";
        text += "date: " + Date(row) + "\n";
        text += std::string(IntegerAt(row, "m_eClass", 0, 2).value == 0 ? "from: " : "to: ") + Party(row) + "\n";
        std::string body = row.value("m_strText", std::string());
        for (std::size_t at = body.find('\r'); at != std::string::npos; at = body.find('\r', at)) body.erase(at, 1);
        text += body + "\n";
    }
    return text;
}

}  // namespace

std::vector<FileFormat> MessagesFormats() { return {{"txt", "message", &WriteTranscript}}; }

std::vector<std::string> MessageBoxes() { return {std::begin(kBoxNames), std::end(kBoxNames)}; }

TableView MessagesView() { return {{"memory", "box", "index", "date", "from/to", "text"}, 5, &Cells}; }

}  // namespace agent
