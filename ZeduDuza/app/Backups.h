#pragma once
// A whole handset's backup as a folder: each family's file and a manifest, written last, so
// that a folder with a manifest holds a whole backup. The folders a backup makes, the one a
// restore takes, and the list of those in a directory; what goes wrong comes back in words.
//
//   DIR/<model>-<serial>-<UTC time>[-N]/contacts.vcf, messages.jsonl, organiser.ics,
//   manifest.json: {"model", "serial", "time": "2027-01-04T10:02:00Z", "counts", "files"}

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zdz {

struct BackupFile {
    const char* family;
    const char* file;
};
inline constexpr BackupFile kBackupFiles[] = {{"phonebook", "contacts.vcf"}, {"messages", "messages.jsonl"}, {"organiser", "organiser.ics"}};
inline constexpr const char* kBackupManifest = "manifest.json";

// The family's file in a backup ("contacts.vcf"); "" for a family a backup does not hold.
const char* BackupFileOf(std::string_view family);

struct BackupManifest {
    std::string model, serial, time;                        // time in UTC, as BackupTime gives it
    std::vector<std::pair<std::string, long long>> counts;  // entries by family, in kBackupFiles' order
};

// The manifest's text, each family counted beside its file's name.
std::string ManifestText(const BackupManifest& manifest);
// The manifest in folder; none, with why ("DIR holds no backup: cannot open manifest.json: No
// such file or directory", "DIR/manifest.json is not a backup's manifest").
std::optional<BackupManifest> ReadManifest(const std::string& folder, std::string& why);

// "2027-01-04T10:02:00Z": when a backup was made, in UTC.
std::string BackupTime(std::time_t when);
// The name of a backup's folder: "Z7-0042-20270104T100200", a model or serial that would make
// it a path or no name a listing shows ('/', a control character) with '_' for those, each cut
// to 64 bytes at a character's end; "handset" and "unknown" for none.
std::string BackupName(const std::string& model, const std::string& serial, std::time_t when);

// The folder a backup writes: made here, so never one that was there, and removed with what
// it holds unless the backup in it is kept whole.
class NewBackupFolder {
public:
    NewBackupFolder() = default;
    NewBackupFolder(const NewBackupFolder&) = delete;
    NewBackupFolder& operator=(const NewBackupFolder&) = delete;
    ~NewBackupFolder();

    // Makes directory (when missing) and in it name, or name-2, name-3, ... when that is
    // taken; "" when made, else why not ("cannot make the folder ...: Permission denied").
    std::string Make(const std::string& directory, const std::string& name);
    void Keep() { m_kept = true; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    bool m_kept = false;
};

// The backup a restore is given: the folder itself when it holds backup files of its own (a
// whole backup or a broken one, which its manifest then tells), else the one backup folder in
// it (named in inside), or none when it holds several (listed in inside, sorted).
struct BackupChoice {
    std::string folder;
    std::vector<std::string> inside;
};
BackupChoice ChooseBackup(const std::string& given);

// A whole backup in a directory, as its manifest names it.
struct BackupListed {
    std::string name;  // the folder's name in the directory
    BackupManifest manifest;
};
// The whole backups (a folder, not a link, with a manifest) in directory, newest first; none
// when it holds none or is missing.
std::vector<BackupListed> ListBackups(const std::string& directory);

}  // namespace zdz
