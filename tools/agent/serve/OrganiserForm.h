#pragma once
// The organiser's PC-entry form as the page draws it, from the library's own tables.

#include <nlohmann/json.hpp>

#include <string>

namespace agent::serve {

// For each kind with commands of its own: its word and class, the PC table's limit for it,
// and the fields its write sends to a handset of model's family (a standard one when model is
// empty: none seen yet), each with its name as the sync tells it, the key of the JSON line
// import takes, what it takes ("text", "time", "number" or "choice", its choices the library's
// codes with their words) and the limit beside it ("" when none).
nlohmann::json OrganiserForm(const std::string& model);

}  // namespace agent::serve
