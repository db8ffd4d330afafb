#pragma once
// The simulated handset's contents, read from and saved to a JSON fixture.

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace emulator {

struct Contact {
    int index = 0;      // record index the handset reports in the first field
    std::string name;
    std::string numbers[5];
    int types[5] = {0, 1, 2, 3, 4};  // handset type codes
    std::string email1, email2, url, note;
};

struct PhonebookMemory {
    int slots = 0;
    int numberLen = 0, nameLen = 0, emailLen = 0, email2Len = 0, urlLen = 0, etcLen = 0;
    std::map<int, Contact> contacts;  // by location
};

struct Handset {
    std::string maker = "Tarlo";
    std::string model = "TX-100";
    std::string serial = "350000000000001";
    std::string pmode = "OK";  // the answer to the mode switch: OK, MENU, LOCK or ERROR
    PhonebookMemory me{500, 40, 30, 50, 50, 128, 100, {}};
    PhonebookMemory sm{250, 20, 14, 0, 0, 0, 0, {}};

    // Throws std::runtime_error with the file and the reason.
    static Handset Load(const std::string& path);
    static Handset FromJson(const nlohmann::json& doc);
    nlohmann::json ToJson() const;
    void Save(const std::string& path) const;

    // Long-record models take the longer phonebook records.
    bool LongRecord() const;
};

}  // namespace emulator
