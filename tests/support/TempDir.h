#pragma once
// A fresh directory under the system's temporary folder, removed with everything in it, and
// the test's small file and environment helpers.

#include <map>
#include <set>
#include <string>

namespace testing_support {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// The whole content of a file, byte for byte; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// The file made anew with text, byte for byte.
void WriteFile(const std::string& path, const std::string& text);
// Every file of a folder by its name, each with its bytes.
std::map<std::string, std::string> FolderBytes(const std::string& dir);
// What the folder to holds replaced by a copy of what from holds.
void CopyOver(const std::string& from, const std::string& to);

// The names of the handsets' mirror files (phone-*.db) in a data directory.
std::set<std::string> PhoneFiles(const std::string& dataDir);

// Sets an environment variable for the life of the object, restoring the old value after.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    bool m_had = false;
    std::string m_old;
};

}  // namespace testing_support
