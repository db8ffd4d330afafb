/*
 * Builds the JSON that describes the organiser's entry form for one handset model, from the
 * library's tables. OrganiserForm walks the kinds, settles for each whether the model counts as
 * long-record, and hands that flag with the class to Field, which gives each form field an input
 * type, its choices and a limit text. Nothing is kept between calls: the result follows from the
 * model name, those tables and the app locale.
 */
#include "serve/OrganiserForm.h"

#include "organiser/ICal.h"
#include "organiser/OrgCodes.h"
#include "organiser/OrgForm.h"
#include "record/Limits.h"
#include "res/Strings.h"

#include <vllib/VLLib.h>

#include <string_view>

namespace agent::serve {

namespace {

nlohmann::json Choice(const nlohmann::json& value, const std::string& words) { return {{"value", value}, {"words", words}}; }

// The alarms the kind's coding carries to that family, in the order of the PC codes.
nlohmann::json AlarmChoices(OrgClass cls, bool longRecord) {
    nlohmann::json choices = nlohmann::json::array();
    const zdz::org::AlarmCoding* coding = zdz::org::AlarmCodingOf(cls, longRecord);
    // A kind without an alarm coding gets an empty list: its field stays a choice, with nothing to
    // pick.
    if (!coding) return choices;
    for (const zdz::org::PcAlarm& alarm : zdz::org::kPcAlarms)
        for (const zdz::org::CodePair& pair : coding->pairs)
            if (pair.pc == alarm.pc) {
                choices.push_back(Choice(alarm.pc, alarm.name));
                // Several pairs may share one PC code; stopping at the first match lists the alarm
                // once.
                break;
            }
    return choices;
}

nlohmann::json RepeatChoices(OrgClass cls) {
    // The -1 choice always leads the list and skips the RepeatTravels test that the rules below
    // must pass.
    nlohmann::json choices = nlohmann::json::array({Choice(-1, zdz::ical::RepeatWords(-1))});
    for (const zdz::ical::RepeatRule& rule : zdz::ical::kRepeatRules)
        if (zdz::org::RepeatTravels(cls, rule.pc)) choices.push_back(Choice(rule.pc, zdz::ical::RepeatWords(rule.pc)));
    return choices;
}

nlohmann::json CategoryChoices() {
    nlohmann::json choices = nlohmann::json::array();
    // A category has no code here: its text in the app's locale is both value and words.
    for (const CString& text : zdz::res::CategoryTexts(vllib::GetAppLocale())) choices.push_back(Choice(ToUtf8(text.str()), ToUtf8(text.str())));
    return choices;
}

nlohmann::json Field(const zdz::OrgFormField& f, OrgClass cls, bool longRecord) {
    const std::string_view key = f.key;
    nlohmann::json field = {{"key", f.key}, {"name", f.name}, {"input", "text"}, {"limit", ""}};
    // The key's prefix gives a first guess, "m_dtStart" a time and "m_nAlarm" a number; the exact
    // keys below then override it, so they must come after.
    if (key.starts_with("m_dt")) field["input"] = "time";
    else if (key.starts_with("m_n")) field["input"] = "number";
    if (key == "m_nAlarm") {
        field["input"] = "choice";
        field["choices"] = AlarmChoices(cls, longRecord);
    } else if (key == "m_nRepeat") {
        field["input"] = "choice";
        field["choices"] = RepeatChoices(cls);
    } else if (key == "m_strCategory") {
        field["input"] = "choice";
        field["choices"] = CategoryChoices();
    }
    // What the handset's write cannot carry, and the standard schedule's count a day.
    if (key == "m_strText")
        field["limit"] = cls == ORG_MEMO ? "no quotation mark" : "no quotation mark followed by a comma";
    else if (key == "m_strContact")
        field["limit"] = "no comma, no semicolon";
    else if (key == "m_dtStart" && cls == ORG_SCHEDULE && !longRecord)
        field["limit"] = "at most " + std::to_string(zdz::org::kScheduleDayLimit) + " entries on one day";
    return field;
}

}  // namespace

nlohmann::json OrganiserForm(const std::string& model) {
    const CString name(FromUtf8(model).c_str());
    nlohmann::json kinds = nlohmann::json::array();
    for (const zdz::org::KindInfo& kind : zdz::org::Kinds()) {
        // The schedule's commands look for the long-record mark in the name as it stands, the
        // others' in its upper case.
        const bool longRecord =
            !model.empty() && zdz::IsLongRecordModel(name, kind.cls == ORG_SCHEDULE ? zdz::ModelCase::AsIs : zdz::ModelCase::Upper);
        nlohmann::json fields = nlohmann::json::array();
        for (const zdz::OrgFormField& f : zdz::FormFields(kind.cls, longRecord)) fields.push_back(Field(f, kind.cls, longRecord));
        // A capacity of zero or less leaves the kind's limit text empty.
        const int capacity = zdz::org::CapacityOf(kind.cls, longRecord);
        kinds.push_back({{"kind", kind.word},
                         {"class", static_cast<int>(kind.cls)},
                         {"limit", capacity > 0 ? "the PC table holds at most " + std::to_string(capacity) + " " + kind.many : ""},
                         {"fields", fields}});
    }
    // An empty model goes out as null, and every kind above was then built as standard.
    return {{"model", model.empty() ? nlohmann::json(nullptr) : nlohmann::json(model)}, {"kinds", kinds}};
}

}  // namespace agent::serve
