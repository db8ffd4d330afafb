#pragma once
// One connection to a database file: WAL journal, a busy timeout, cached statements.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace rowset {

// How far a commit is kept when the power fails. Full: the commit returned is on disk. Normal,
// for a database that is a cache of something else (a handset's mirror): a power cut may roll
// back the last commits, the file stays sound, and a commit costs no sync of its own.
enum class Durability { Full, Normal };

class Database {
public:
    // nullptr and a reason ("cannot open /x/pim.db: unable to open database file") on failure.
    static std::shared_ptr<Database> Open(const std::string& path, std::string& error,
                                          Durability durability = Durability::Full);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    struct StatementDeleter { void operator()(sqlite3_stmt* s) const; };
    using OwnedStatement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

    // A prepared statement, kept for reuse; null on failure (see LastError).
    sqlite3_stmt* Prepare(const std::string& sql);
    // A prepared statement that the caller owns (a cursor keeps one across its moves).
    OwnedStatement PrepareOwned(const std::string& sql);
    // Runs a statement to its end; one that changes the database counts as a change of every table.
    bool Execute(const std::string& sql);

    // Tables are counted by slot: TableSlot gives the same slot for the same name.
    static constexpr std::size_t kEveryTable = static_cast<std::size_t>(-1);
    std::size_t TableSlot(const std::string& table);

    // Call before any change on this connection, naming the table changed (kEveryTable for
    // a schema change, BEGIN, COMMIT or ROLLBACK). A read left stepping (a walk between two
    // moves) would otherwise hold an old snapshot, and a change outside a transaction could
    // then fail at once with SQLITE_BUSY instead of waiting: outside a transaction every
    // such read is reset; inside one (the write lock held, the snapshot current) only the
    // reads of the table changed. Changes(slot) counts up so that its cursors seek again.
    void BeforeChange(std::size_t slot);
    std::uint64_t Changes(std::size_t slot) const { return m_changes[slot]; }
    // A read of a table left stepping, for BeforeChange to reset; forgotten before it is finalized.
    void NoteReadLeftStepping(sqlite3_stmt* stmt, std::size_t slot);
    void ForgetRead(sqlite3_stmt* stmt);
    std::string LastError() const;
    // The SQLite code (extended) of the last call that failed on this connection.
    int LastCode() const;
    const std::string& Path() const { return m_path; }
    sqlite3* Handle() const { return m_db; }
    Durability GetDurability() const { return m_durability; }

    // While it lives, the commits on its database are Full, whatever the database was opened
    // with: for a table that is no cache kept in a database that is one.
    class FullCommits {
    public:
        explicit FullCommits(Database& db);
        ~FullCommits();
        FullCommits(const FullCommits&) = delete;
        FullCommits& operator=(const FullCommits&) = delete;

    private:
        Database& m_db;
        bool m_changed;
    };

private:
    Database(sqlite3* db, std::string path, Durability durability)
        : m_db(db), m_path(std::move(path)), m_durability(durability) {}

    sqlite3* m_db;
    std::string m_path;
    Durability m_durability;
    std::unordered_map<std::string, OwnedStatement> m_statements;
    std::vector<std::string> m_tables;       // by slot
    std::vector<std::uint64_t> m_changes;    // by slot
    struct SteppingRead {
        sqlite3_stmt* stmt;
        std::size_t slot;
    };
    std::vector<SteppingRead> m_readsLeftStepping;
};

}  // namespace rowset
