#include "app/Backups.h"

#include "files/PrivateFiles.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>

namespace zdz {

namespace {

namespace fs = std::filesystem;

std::string UtcText(std::time_t when, const char* format) {
    std::tm utc{};
    ::gmtime_r(&when, &utc);
    char text[32];
    std::strftime(text, sizeof text, format, &utc);
    return text;
}

std::string NamePart(const std::string& text, const char* none) {
    std::string part;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        part += c == '/' || byte < 0x20 || byte == 0x7F ? '_' : c;
    }
    constexpr std::size_t kLongest = 64;
    if (part.size() > kLongest) {
        std::size_t cut = kLongest;
        while (cut > 0 && (static_cast<unsigned char>(part[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
        part.resize(cut);
    }
    return part.empty() ? none : part;
}

bool IsBackup(const fs::path& folder) {
    std::error_code ec;
    return fs::is_regular_file(folder / kBackupManifest, ec);
}

// A manifest's fields; model must be a text where strict (a restore's check), else a field
// that is none reads as empty (a listing shows what there is).
std::optional<BackupManifest> ParseManifest(const std::string& text, bool strict) {
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(text, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    const auto textOf = [&json](const char* key) {
        const auto at = json.find(key);
        return at != json.end() && at->is_string() ? at->get<std::string>() : std::string();
    };
    if (strict && !(json.contains("model") && json["model"].is_string())) return std::nullopt;
    BackupManifest manifest{textOf("model"), textOf("serial"), textOf("time"), {}};
    if (const auto counts = json.find("counts"); counts != json.end() && counts->is_object())
        for (const auto& [family, count] : counts->items())
            if (count.is_number_integer()) manifest.counts.emplace_back(family, count.get<long long>());
    return manifest;
}

std::optional<std::string> ReadWhole(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace

const char* BackupFileOf(std::string_view family) {
    for (const BackupFile& f : kBackupFiles)
        if (family == f.family) return f.file;
    return "";
}

std::string ManifestText(const BackupManifest& manifest) {
    nlohmann::ordered_json json;
    json["model"] = manifest.model;
    json["serial"] = manifest.serial;
    json["time"] = manifest.time;
    nlohmann::ordered_json counts = nlohmann::ordered_json::object(), files = nlohmann::ordered_json::object();
    for (const auto& [family, count] : manifest.counts) {
        counts[family] = count;
        files[family] = BackupFileOf(family);
    }
    json["counts"] = counts;
    json["files"] = files;
    return json.dump(2) + "\n";
}

std::optional<BackupManifest> ReadManifest(const std::string& folder, std::string& why) {
    const fs::path path = fs::path(folder) / kBackupManifest;
    const auto text = ReadWhole(path);
    if (!text) {
        why = folder + " holds no backup: cannot open " + kBackupManifest + ": " + std::strerror(errno);
        return std::nullopt;
    }
    auto manifest = ParseManifest(*text, true);
    if (!manifest) why = path.string() + " is not a backup's manifest";
    return manifest;
}

std::string BackupTime(std::time_t when) { return UtcText(when, "%Y-%m-%dT%H:%M:%SZ"); }

std::string BackupName(const std::string& model, const std::string& serial, std::time_t when) {
    return NamePart(model, "handset") + "-" + NamePart(serial, "unknown") + "-" + UtcText(when, "%Y%m%dT%H%M%S");
}

NewBackupFolder::~NewBackupFolder() {
    std::error_code ec;
    if (!m_path.empty() && !m_kept) fs::remove_all(m_path, ec);
}

std::string NewBackupFolder::Make(const std::string& directory, const std::string& name) {
    // A backup holds every contact and message: its folders are the person's alone.
    try {
        files::MakeDirectories(directory);
    } catch (const std::system_error& e) {
        return "cannot make the directory " + directory + ": " + e.code().message();
    } catch (const std::runtime_error&) {
        return "cannot make the directory " + directory + ": a file of that name is in the way";
    }
    // mkdir is the test: another backup of the same second takes the next suffix.
    for (int n = 1; n <= 9999; ++n) {
        const std::string path = (fs::path(directory) / (n == 1 ? name : name + "-" + std::to_string(n))).string();
        if (::mkdir(path.c_str(), 0700) == 0) {
            m_path = path;
            return "";
        }
        if (errno != EEXIST) return "cannot make the folder " + path + ": " + std::strerror(errno);
    }
    return "cannot make a folder for the backup in " + directory + ": " + name + " and 9998 more are taken";
}

BackupChoice ChooseBackup(const std::string& given) {
    std::error_code ec;
    bool own = IsBackup(given);
    for (const BackupFile& f : kBackupFiles) own = own || fs::exists(fs::path(given) / f.file, ec);
    if (own || !fs::is_directory(given, ec)) return {given, {}};
    BackupChoice choice;
    for (fs::directory_iterator it(given, ec), end; !ec && it != end; it.increment(ec))
        if (IsBackup(it->path())) choice.inside.push_back(it->path().string());
    std::sort(choice.inside.begin(), choice.inside.end());
    if (choice.inside.empty()) choice.folder = given;
    else if (choice.inside.size() == 1) choice.folder = choice.inside.front();
    return choice;
}

std::vector<BackupListed> ListBackups(const std::string& directory) {
    std::vector<BackupListed> found;
    std::error_code ec;
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_directory(ec) || it->is_symlink(ec) || !IsBackup(it->path())) continue;
        const auto text = ReadWhole(it->path() / kBackupManifest);
        auto manifest = text ? ParseManifest(*text, false) : std::nullopt;
        if (manifest) found.push_back({it->path().filename().string(), std::move(*manifest)});
    }
    std::sort(found.begin(), found.end(), [](const BackupListed& a, const BackupListed& b) {
        return a.manifest.time != b.manifest.time ? a.manifest.time > b.manifest.time : a.name > b.name;
    });
    return found;
}

}  // namespace zdz
