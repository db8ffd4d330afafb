#pragma once
// A view over each family table that a person can read with sqlite3: the key split into named
// columns, codes by name, the e-mails apart and dates as ISO 8601 text. Opening a table makes
// its view (COpenableTable); the SQL is made here from the library's own code tables.
//
//   $ sqlite3 pim.db 'SELECT * FROM phonebook_view'
//   memory|entry|location|name|number1|number1_type|number2|number2_type|...|email1|email2|url|note
//   PC|5|15|Zoë|111|cell|222|home|...|a@example.org|b@example.org|http://u|Met at the fair
//
// No column is named with an SQL keyword, so every one can be selected by its bare name.

#include <string>

namespace rowset {
class Database;
}
namespace PimMdb {
class CPhonebookAccessor;
class COrganiserAccessor;
}  // namespace PimMdb
namespace MsgMdb {
class CSmsAccessor;
}

namespace zdz::views {

// Which database a table lives in: every row of the PC's own tables is the PC's, whatever its
// key says; a handset mirror's rows name their memory in their key.
enum class Place { Pc, Mirror };

// The view of a table: "Phonebook2" gives "phonebook2_view"; empty for a name that is not
// letters, digits and '_' alone (our own table names always are).
std::string ViewName(const std::string& table);

// The statement that makes the view of the family's table (CREATE VIEW, word for word as
// sqlite_master keeps it), made for PimMdb::CPhonebookAccessor, MsgMdb::CSmsAccessor and
// PimMdb::COrganiserAccessor; empty when the table name cannot name a view.
template <class TAccessor>
std::string ViewSql(const std::string& table, Place place);
template <>
std::string ViewSql<PimMdb::CPhonebookAccessor>(const std::string& table, Place place);
template <>
std::string ViewSql<MsgMdb::CSmsAccessor>(const std::string& table, Place place);
template <>
std::string ViewSql<PimMdb::COrganiserAccessor>(const std::string& table, Place place);

// Makes the view when the database has none of that name, and makes it again when the stored
// one is not the one ViewSql gives (an older version's); a view as ViewSql gives it is left
// alone, nothing written. False when it cannot be made or replaced (a read-only database, a
// full disk): an older view then stays as it was.
template <class TAccessor>
bool CreateView(rowset::Database& db, const std::string& table, Place place);
extern template bool CreateView<PimMdb::CPhonebookAccessor>(rowset::Database&, const std::string&, Place);
extern template bool CreateView<MsgMdb::CSmsAccessor>(rowset::Database&, const std::string&, Place);
extern template bool CreateView<PimMdb::COrganiserAccessor>(rowset::Database&, const std::string&, Place);

}  // namespace zdz::views
