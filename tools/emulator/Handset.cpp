#include "Handset.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>

namespace emulator {

namespace {

PhonebookMemory MemoryFrom(const nlohmann::json& j, PhonebookMemory m) {
    m.slots = j.value("slots", m.slots);
    m.numberLen = j.value("numberLen", m.numberLen);
    m.nameLen = j.value("nameLen", m.nameLen);
    m.emailLen = j.value("emailLen", m.emailLen);
    m.email2Len = j.value("email2Len", m.email2Len);
    m.urlLen = j.value("urlLen", m.urlLen);
    m.etcLen = j.value("etcLen", m.etcLen);
    if (j.contains("contacts")) {
        m.contacts.clear();
        for (const auto& c : j.at("contacts")) {
            Contact contact;
            const int location = c.at("location").get<int>();
            contact.index = c.value("index", location);
            contact.name = c.value("name", "");
            if (c.contains("number")) contact.numbers[0] = c.at("number").get<std::string>();
            if (c.contains("numbers")) {
                const auto& list = c.at("numbers");
                for (std::size_t k = 0; k < 5 && k < list.size(); ++k) {
                    contact.numbers[k] = list[k].value("number", "");
                    contact.types[k] = list[k].value("type", static_cast<int>(k));
                }
            }
            contact.email1 = c.value("email1", "");
            contact.email2 = c.value("email2", "");
            contact.url = c.value("url", "");
            contact.note = c.value("note", "");
            m.contacts[location] = contact;
        }
    }
    return m;
}

nlohmann::json MemoryJson(const PhonebookMemory& m, bool sim) {
    nlohmann::json j{{"slots", m.slots}, {"numberLen", m.numberLen}, {"nameLen", m.nameLen}};
    if (!sim) {
        j["emailLen"] = m.emailLen;
        j["email2Len"] = m.email2Len;
        j["urlLen"] = m.urlLen;
        j["etcLen"] = m.etcLen;
    }
    nlohmann::json contacts = nlohmann::json::array();
    for (const auto& [location, c] : m.contacts) {
        nlohmann::json e{{"location", location}, {"index", c.index}, {"name", c.name}};
        if (sim) {
            e["number"] = c.numbers[0];
        } else {
            nlohmann::json numbers = nlohmann::json::array();
            for (int k = 0; k < 5; ++k) numbers.push_back({{"number", c.numbers[k]}, {"type", c.types[k]}});
            e["numbers"] = numbers;
            e["email1"] = c.email1;
            e["email2"] = c.email2;
            e["url"] = c.url;
            e["note"] = c.note;
        }
        contacts.push_back(e);
    }
    j["contacts"] = contacts;
    return j;
}

}  // namespace

Handset Handset::FromJson(const nlohmann::json& doc) {
    Handset h;
    h.maker = doc.value("maker", h.maker);
    h.model = doc.value("model", h.model);
    h.serial = doc.value("serial", h.serial);
    h.pmode = doc.value("pmode", h.pmode);
    if (doc.contains("phonebook")) {
        const auto& pb = doc.at("phonebook");
        if (pb.contains("me")) h.me = MemoryFrom(pb.at("me"), h.me);
        if (pb.contains("sm")) h.sm = MemoryFrom(pb.at("sm"), h.sm);
    }
    return h;
}

Handset Handset::Load(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open fixture " + path);
    try {
        return FromJson(nlohmann::json::parse(in));
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error("cannot read fixture " + path + ": " + e.what());
    }
}

nlohmann::json Handset::ToJson() const {
    return {{"maker", maker}, {"model", model}, {"serial", serial}, {"pmode", pmode},
            {"phonebook", {{"me", MemoryJson(me, false)}, {"sm", MemoryJson(sm, true)}}}};
}

void Handset::Save(const std::string& path) const {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << ToJson().dump(2) << '\n';
        if (!out) throw std::runtime_error("cannot write fixture " + temporary);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) throw std::runtime_error("cannot replace fixture " + path);
}

bool Handset::LongRecord() const {
    std::string upper = model;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    const auto pos = upper.find("R204");
    return (pos != std::string::npos && pos > 0) || upper == "TX-310 NORTH_ALPHA";
}

}  // namespace emulator
