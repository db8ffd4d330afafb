#include "Handset.h"

#include "Registry.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <utility>

namespace emulator {

namespace {

const char* const kIdentityKeys[] = {"maker", "model", "serial", "pmode"};

bool IsIdentityKey(const std::string& key) {
    return std::find(std::begin(kIdentityKeys), std::end(kIdentityKeys), key) != std::end(kIdentityKeys);
}

}  // namespace

bool IsPmodeAnswer(std::string_view word) {
    return std::find(std::begin(kPmodeAnswers), std::end(kPmodeAnswers), word) != std::end(kPmodeAnswers);
}

Handset::Handset() {
    for (const FamilyEntry& family : Families())
        if (family.makeState) m_states.emplace(family.section, family.makeState());
}

Handset::Handset(const Handset& other)
    : maker(other.maker), model(other.model), serial(other.serial), pmode(other.pmode), m_unknown(other.m_unknown) {
    for (const auto& [section, state] : other.m_states) m_states.emplace(section, state->Clone());
}

Handset& Handset::operator=(const Handset& other) {
    if (this != &other) {
        Handset copy(other);
        *this = std::move(copy);
    }
    return *this;
}

FamilyState& Handset::StateFor(std::string_view section) {
    return const_cast<FamilyState&>(std::as_const(*this).StateFor(section));
}

const FamilyState& Handset::StateFor(std::string_view section) const {
    const auto it = m_states.find(section);
    if (it == m_states.end()) throw std::logic_error("emulator: no family keeps the section " + std::string(section));
    return *it->second;
}

Handset Handset::FromJson(const Json& doc) {
    if (!doc.is_object()) throw std::runtime_error("the fixture is not a JSON object");
    Handset h;
    h.maker = doc.value("maker", h.maker);
    h.model = doc.value("model", h.model);
    h.serial = doc.value("serial", h.serial);
    h.pmode = doc.value("pmode", h.pmode);
    if (!IsPmodeAnswer(h.pmode)) throw std::runtime_error("pmode must be OK, MENU, LOCK or ERROR, not " + h.pmode);
    for (const auto& [key, value] : doc.items()) {
        if (IsIdentityKey(key)) continue;
        const auto state = h.m_states.find(key);
        if (state == h.m_states.end()) {
            h.m_unknown[key] = value;
            continue;
        }
        try {
            state->second->FromJson(value);
        } catch (const std::exception& e) {
            throw std::runtime_error("section " + key + ": " + e.what());
        }
    }
    return h;
}

Handset Handset::Load(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open fixture " + path);
    try {
        return FromJson(Json::parse(in));
    } catch (const std::exception& e) {
        throw std::runtime_error("cannot read fixture " + path + ": " + e.what());
    }
}

Json Handset::ToJson() const {
    Json doc{{"maker", maker}, {"model", model}, {"serial", serial}, {"pmode", pmode}};
    for (const FamilyEntry& family : Families())  // in the registry's order, as the shipped fixtures are
        if (family.makeState) doc[family.section] = m_states.at(family.section)->ToJson();
    for (const auto& [key, value] : m_unknown.items()) doc[key] = value;
    return doc;
}

void Handset::Save(const std::string& path) const {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << ToJson().dump(1) << '\n';
        out.flush();
        if (!out) {
            std::remove(temporary.c_str());
            throw std::runtime_error("cannot write fixture " + temporary);
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw std::runtime_error("cannot replace fixture " + path);
    }
}

bool Handset::LongRecord() const {
    std::string upper = model;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    const auto pos = upper.find("R204");
    return (pos != std::string::npos && pos > 0) || upper == "TX-310 NORTH_ALPHA";
}

}  // namespace emulator
