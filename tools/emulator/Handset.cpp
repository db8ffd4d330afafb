#include "Handset.h"

#include "Registry.h"

#include "files/PrivateFiles.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace emulator {

namespace {

// The handset's own keys at the fixture's top level, beside the families' sections.
const char* const kHandsetKeys[] = {"maker", "model", "serial", "pmode", "emptyAnswer"};

bool IsHandsetKey(const std::string& key) {
    return std::find(std::begin(kHandsetKeys), std::end(kHandsetKeys), key) != std::end(kHandsetKeys);
}

// By the enum's order.
constexpr std::string_view kEmptyAnswerNames[] = {"ok", "fields", "error"};

}  // namespace

bool IsPmodeAnswer(std::string_view word) {
    return std::find(std::begin(kPmodeAnswers), std::end(kPmodeAnswers), word) != std::end(kPmodeAnswers);
}

// The position of the name is the enum's value: "fields" is found at 1 and becomes
// EmptyAnswer::Fields, so the name table and the enum must change together. An unknown word leaves
// out as it was.
bool ParseEmptyAnswer(std::string_view word, EmptyAnswer& out) {
    const auto it = std::find(std::begin(kEmptyAnswerNames), std::end(kEmptyAnswerNames), word);
    if (it == std::end(kEmptyAnswerNames)) return false;
    out = static_cast<EmptyAnswer>(it - std::begin(kEmptyAnswerNames));
    return true;
}

std::string_view NameOf(EmptyAnswer answer) { return kEmptyAnswerNames[static_cast<std::size_t>(answer)]; }

bool AnswerEmpty(const Handset& handset, const std::string& blank, Response& response) {
    switch (handset.emptyAnswer) {
    case EmptyAnswer::Ok: break;
    case EmptyAnswer::Fields: response.body = "\r\n" + blank + "\r\n"; break;
    case EmptyAnswer::Error: response.final = Response::Final::Error; break;
    }
    return true;
}

Handset::Handset() {
    for (const FamilyEntry& family : Families())
        if (family.makeState) m_states.emplace(family.section, family.makeState());
}

Handset::Handset(const Handset& other)
    : maker(other.maker), model(other.model), serial(other.serial), pmode(other.pmode), emptyAnswer(other.emptyAnswer),
      m_unknown(other.m_unknown) {
    // The map owns its states through unique_ptr, so a copy has to clone each one.
    for (const auto& [section, state] : other.m_states) m_states.emplace(section, state->Clone());
}

Handset& Handset::operator=(const Handset& other) {
    if (this != &other) {
        // The copy is finished before the move assignment touches this handset, so a Clone that
        // throws leaves the old content in place.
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
    // Starts from the defaults: an absent key keeps its default, and an absent section leaves that
    // family's state as constructed.
    h.maker = doc.value("maker", h.maker);
    h.model = doc.value("model", h.model);
    h.serial = doc.value("serial", h.serial);
    h.pmode = doc.value("pmode", h.pmode);
    if (!IsPmodeAnswer(h.pmode)) throw std::runtime_error("pmode must be OK, MENU, LOCK or ERROR, not " + h.pmode);
    const std::string empty = doc.value("emptyAnswer", std::string(NameOf(h.emptyAnswer)));
    if (!ParseEmptyAnswer(empty, h.emptyAnswer)) throw std::runtime_error("emptyAnswer must be ok, fields or error, not " + empty);
    for (const auto& [key, value] : doc.items()) {
        if (IsHandsetKey(key)) continue;
        const auto state = h.m_states.find(key);
        if (state == h.m_states.end()) {
            h.m_unknown[key] = value;
            continue;
        }
        try {
            state->second->FromJson(value);
        } catch (const std::exception& e) {
            // Load adds its own prefix, so a message reads "cannot read fixture a.json: section
            // messages: busyQueries must not be negative".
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
    // Left out when Ok, so that a handset saved without a dialect reads as the shipped fixtures.
    if (emptyAnswer != EmptyAnswer::Ok) doc["emptyAnswer"] = std::string(NameOf(emptyAnswer));
    // The lookup with at() relies on the constructor having made a state for the same registry
    // entries.
    for (const FamilyEntry& family : Families())  // in the registry's order, as the shipped fixtures are
        if (family.makeState) doc[family.section] = m_states.at(family.section)->ToJson();
    for (const auto& [key, value] : m_unknown.items()) doc[key] = value;
    return doc;
}

void Handset::Save(const std::string& path) const {
    try {
        files::WriteWhole(path, ToJson().dump(1) + '\n');
    } catch (const std::system_error& e) {
        throw std::runtime_error(std::string("cannot save the fixture: ") + e.what());
    }
}

bool Handset::LongRecord() const {
    std::string upper = model;
    // The cast to unsigned char matters, because toupper is undefined for negative char values.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    // The mark counts only after at least one other character: "TX-R204" finds it at 3 and is
    // long-record, "R204" alone finds it at 0 and is not. The other model has to match in full, in
    // either case.
    const auto pos = upper.find("R204");
    return (pos != std::string::npos && pos > 0) || upper == "TX-310 NORTH_ALPHA";
}

}  // namespace emulator
