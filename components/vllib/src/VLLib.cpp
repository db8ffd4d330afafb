#include "vllib/VLLib.h"

#include "framework/CString.h"
#include "settings/Settings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <unistd.h>

namespace vllib {

namespace {

constexpr std::size_t kMaxPart = 48;

// Keeps what is safe and readable in a file name; says whether anything had to change.
std::string SafePart(const std::wstring& text, bool& changed) {
    std::string out;
    for (const wchar_t c : text) {
        const bool plain = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                           c == L'-' || c == L'_' || c == L'.';
        if (plain) out += static_cast<char>(c);
        else { out += '_'; changed = true; }
    }
    if (out.size() > kMaxPart) { out.resize(kMaxPart); changed = true; }
    if (!out.empty() && out[0] == '.') { out[0] = '_'; changed = true; }  // no hidden files, no ".."
    if (out.empty()) { out = "unknown"; changed = true; }
    return out;
}

std::uint32_t Fnv1a(const std::wstring& a, const std::wstring& b) {
    std::uint32_t h = 2166136261u;
    const auto mix = [&h](const std::wstring& s) {
        for (const wchar_t c : s) {
            for (int k = 0; k < 4; ++k) { h ^= (static_cast<std::uint32_t>(c) >> (8 * k)) & 0xFF; h *= 16777619u; }
        }
        h ^= 0xFF; h *= 16777619u;  // the boundary between the two strings counts
    };
    mix(a);
    mix(b);
    return h;
}

// What this process opened: the data directory, found once for the settings that name it,
// and one connection per database file, so that every table of a database shares it (one
// transaction covers them all; two tables never wait on each other's write lock). A forked
// child starts afresh: a connection must not cross a fork.
struct Opened {
    pid_t pid = 0;
    std::string settingsKey;  // the settings the directory was found for
    std::string directory;
    std::map<std::string, std::weak_ptr<rowset::Database>> databases;
};

Opened& OpenedHere() {
    static Opened opened;
    if (opened.pid != ::getpid()) opened = Opened{::getpid(), {}, {}, {}};
    return opened;
}

std::string SettingsKey() {
    std::string key;
    for (const char* name : {"ZEDUDUZA_DATA", "XDG_DATA_HOME", "HOME"}) key += settings::GetOr(name, "") + '\0';
    return key;
}

// Throws std::runtime_error when the directory cannot be made.
const std::string& Directory() {
    Opened& opened = OpenedHere();
    std::string key = SettingsKey();
    if (opened.directory.empty() || opened.settingsKey != key) {
        opened.directory = settings::DataDirectory();
        opened.settingsKey = std::move(key);
    }
    return opened.directory;
}

std::shared_ptr<rowset::Database> OpenPath(const std::string& file, rowset::Durability durability, std::string& error) {
    try {
        // A directory removed since it was found is looked for (and made) once more.
        for (int attempt = 0;; ++attempt) {
            const std::string path = Directory() + "/" + file;
            auto& slot = OpenedHere().databases[path];
            if (auto db = slot.lock()) return db;
            auto db = rowset::Database::Open(path, error, durability);
            slot = db;
            if (db || attempt > 0) return db;
            OpenedHere().directory.clear();
        }
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
}

}  // namespace

std::string MirrorFileName(const std::wstring& first, const std::wstring& second) {
    bool changed = false;
    std::string name = "phone-" + SafePart(first, changed) + "-" + SafePart(second, changed);
    if (changed) {
        char hash[16];
        std::snprintf(hash, sizeof hash, "-%08x", Fnv1a(first, second));
        name += hash;
    }
    return name + ".db";
}

std::shared_ptr<rowset::Database> OpenPhoneDatabase(const std::wstring& first, const std::wstring& second, std::string& error) {
    // A mirror is a cache of the handset, made again by the next LOAD.
    return OpenPath(MirrorFileName(first, second), rowset::Durability::Normal, error);
}

static const char* PcFile(PcStore store) {
    switch (store) {
    case PcStore::Pim: return "pim.db";
    case PcStore::Messages: return "messages.db";
    case PcStore::Settings: return "settings.db";
    }
    return "pim.db";
}

std::string PcDatabasePath(PcStore store) { return Directory() + "/" + PcFile(store); }

std::shared_ptr<rowset::Database> OpenPcDatabase(PcStore store, std::string& error) {
    return OpenPath(PcFile(store), rowset::Durability::Full, error);
}

unsigned long GetAppLocale() {
    // ZEDUDUZA_LOCALE names the locale outright: a locale id ("1081", "0x439") or a name ("hi_IN").
    std::string lang = settings::GetOr("ZEDUDUZA_LOCALE", "");
    if (!lang.empty() && lang[0] >= '0' && lang[0] <= '9') {
        char* end = nullptr;
        const unsigned long lcid = std::strtoul(lang.c_str(), &end, 0);
        if (end && *end == '\0' && lcid > 0 && lcid <= 0xFFFF) return lcid;
    }
    if (lang.empty()) lang = settings::Get("LC_ALL").value_or(settings::GetOr("LANG", ""));
    struct { const char* prefix; unsigned long lcid; } const table[] = {
        {"en_GB", 0x0809}, {"en", 0x0409}, {"de", 0x0407}, {"fr", 0x040C}, {"it", 0x0410}, {"es", 0x0C0A},
        {"nl", 0x0413}, {"pt_BR", 0x0416}, {"pt", 0x0816}, {"sv", 0x041D}, {"ru", 0x0419}, {"he", 0x040D},
        {"ko", 0x0412}, {"ja", 0x0411}, {"zh_TW", 0x0404}, {"zh", 0x0804}, {"pl", 0x0415}, {"cs", 0x0405},
        {"tr", 0x041F}, {"el", 0x0408}, {"hi", 0x0439},
    };
    for (const auto& t : table)
        if (lang.rfind(t.prefix, 0) == 0) return t.lcid;
    return 0x0409;
}

}  // namespace vllib

CStrLength::CStrLength(StrType type, unsigned int length) : m_eType(type), m_uLength(length) {}
