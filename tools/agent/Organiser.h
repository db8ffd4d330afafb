#pragma once
// The organiser family's pieces: its handset tasks, the JSON form of an item (what list
// prints, import and MODIFY take), and the codec of its tables.

#include "Family.h"

#include "organiser/OrgItem.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <vector>
#include <string>

namespace agent {

class AgentApp;

// Its handset operations after start-up, one a registered operation; the exit code.
int OrganiserLoad(AgentApp& app);
int OrganiserWrite(AgentApp& app);
int OrganiserModify(AgentApp& app);
int OrganiserDelete(AgentApp& app);
int OrganiserDeleteAll(AgentApp& app);
// sync: each kind (or --kind K) and the PC table kept equal both ways.
int OrganiserSync(AgentApp& app);

// An item as a JSON object keyed by the record's member names: the key as m_nIndex, m_eClass
// and m_nKind, date-times as ISO 8601 text (null, or "invalid"), the alarm as its PC code.
nlohmann::ordered_json OrgItemToJson(const COrgItem& item);
// Why a line cannot be an item ("" when it can): unknown keys, values of the wrong kind, text
// the table could not keep intact.
std::string CheckOrgItemJson(const nlohmann::json& line);
// A line CheckOrgItemJson accepted; members it lacks keep a new record's values.
COrgItem OrgItemFromJson(const nlohmann::json& line);

std::unique_ptr<TableCodec> MakeOrganiserCodec();
// The UID of each row of a table (the rows as list gives them), made where a row has none.
std::vector<std::string> OrganiserUids(const std::vector<nlohmann::ordered_json>& rows, TableKind table);

// Its files beside JSON lines, and its table on a terminal.
std::vector<FileFormat> OrganiserFormats();
TableView OrganiserView();

}  // namespace agent
