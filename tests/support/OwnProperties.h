#pragma once
// A vCard or iCalendar text as another program reads it when our own X-ZEDUDUZA- properties
// and parameters mean nothing to it: they are taken out (with any standard property named in
// drop), each content line unfolded onto one line. A round trip through our extensions would
// hide what the standard properties get wrong.

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

inline std::string WithoutOwnProperties(const std::string& text, std::initializer_list<std::string_view> drop = {}) {
    constexpr std::string_view kOwn = "X-ZEDUDUZA-";
    const auto upper = [](std::string_view s) {
        std::string out(s);
        for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return out;
    };
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + start, end - start);
        if (!lines.empty() && !line.empty() && (line[0] == ' ' || line[0] == '\t')) lines.back().append(line.substr(1));
        else lines.emplace_back(line);
        start = end + 2;
    }
    std::string out;
    for (const std::string& line : lines) {
        const size_t nameEnd = std::min(line.find(';'), line.find(':'));
        const std::string name = upper(std::string_view(line).substr(0, nameEnd));
        if (name.rfind(kOwn, 0) == 0 || std::find(drop.begin(), drop.end(), name) != drop.end()) continue;
        // The parameters up to the colon that starts the value (none of ours is quoted).
        std::string kept = line.substr(0, nameEnd);
        size_t at = nameEnd;
        while (at < line.size() && line[at] == ';') {
            const size_t next = std::min(line.find(';', at + 1), line.find(':', at + 1));
            const std::string_view param = std::string_view(line).substr(at + 1, next - at - 1);
            if (upper(param).rfind(kOwn, 0) != 0) kept += ";" + std::string(param);
            at = next;
        }
        out += kept + (at < line.size() ? line.substr(at) : std::string()) + "\r\n";
    }
    return out;
}

}  // namespace testing_support
