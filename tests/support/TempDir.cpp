/*
 * Gives a test its own directory, copies and reads folders, and sets environment variables for a
 * while. TempDir and ScopedEnv undo in their destructors what their constructors did, so the scope
 * they are declared in decides how long it lasts.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

TempDir::TempDir() {
    // mkdtemp writes the name it chose over the six X's, so it needs a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "zdz-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary directory");
    m_path = pattern;
}

TempDir::~TempDir() {
    // With an error code remove_all reports a failure without throwing, which a destructor must
    // not do.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::map<std::string, std::string> FolderBytes(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) files[entry.path().filename().string()] = ReadFile(entry.path().string());
    return files;
}

void CopyOver(const std::string& from, const std::string& to) {
    // The folder itself stays and only its entries go, so its path remains valid.
    for (const auto& entry : std::filesystem::directory_iterator(to)) std::filesystem::remove_all(entry.path());
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
}

std::set<std::string> PhoneFiles(const std::string& dataDir) {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dataDir))
        if (const auto name = entry.path().filename().string(); name.starts_with("phone-") && name.ends_with(".db"))
            files.insert(name);
    return files;
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : m_name(name) {
    // m_had tells a variable that was set to "" from one that was not set, which the destructor
    // removes again.
    if (const char* old = std::getenv(name)) { m_had = true; m_old = old; }
    ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (m_had) ::setenv(m_name.c_str(), m_old.c_str(), 1);
    else ::unsetenv(m_name.c_str());
}

}  // namespace testing_support
