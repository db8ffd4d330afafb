#pragma once
// A folder of one file per entry as the PC side of a sync, as address-book and calendar
// programs keep them (UID.vcf, UID.ics); a family brings only how its entry reads from a file
// and is written into one (a FolderFormat).
//
// The files. Every file of the folder whose name ends in the family's extension (and does not
// start with a dot) is an entry, unless it holds an entry of another kind than the sync's
// (FolderFormat::Holds); other files are left alone. A file is taken as it is: its
// name and its UID stay. One that cannot be read, or holds no entry whole, is named and left
// alone: never rewritten, never deleted, and its pair (if any) kept as it was. A new entry
// from the handset becomes a new file named by a fresh UID.
//
// Rewriting a file. Only the properties the handset holds are changed: the file's own lines
// of every other property (and every parameter on them) are kept byte for byte, folds and
// line ends included; of the held ones, each group of one property name the handset did not
// change is kept byte for byte too (the file read back gives the same entry either way).
// Every file is written to a temporary name and renamed over the old one; a temporary that a
// run cut short left behind is removed by the next run that changes the folder.
//
// The indexes. The engine knows an entry by a number: a file name gets the next number above
// every one given so far the first time a sync sees it, and keeps it for good (the SyncFiles
// rows of the sync state, per handset and per folder), so that a file keeps its pair from one
// sync to the next; a file of the same name that comes back takes its old number again.
//
// The transaction. The files are written and removed before the sync state commits: a file
// written whose pairs did not commit is paired by the next sync as an entry equal on both
// sides, and a file removed was one the handset deleted, so nothing is lost either way.

#include "db/PcTransaction.h"
#include <zeduduza/db/SyncEngine.h>

#include <rowset/Transaction.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace rowset {
class Database;
}

namespace zdz {

template <class Item>
class FolderFormat {
public:
    virtual ~FolderFormat() = default;
    // The files' extension, with its dot: ".vcf".
    virtual std::string Extension() const = 0;
    // The entry a file holds, with its UID; nullopt with why when it holds none whole.
    virtual std::optional<Item> Read(std::string_view text, std::string& uid, std::string& why) const = 0;
    // A whole file for the entry.
    virtual std::string Write(const Item& item, const std::string& uid) const = 0;
    // Whether a property (its name in capitals, without a group) is one the handset holds.
    virtual bool Held(std::string_view name) const = 0;
    // Whether a property Write gives is no part of a new file (the mirror's own marks).
    virtual bool Dropped(std::string_view) const { return false; }
    // Whether an entry read is one this sync keeps: a calendar folder holds every kind of
    // item, and another kind's file is left alone (neither read nor unreadable).
    virtual bool Holds(const Item&) const { return true; }
};

namespace folder {

// A file's text cut into the entry's properties (a nested component, such as an alarm, is one
// of them, named by its component), and what comes before and after them.
struct Unit {
    std::string name;
    std::string raw;  // its lines as the file holds them
};
struct Cut {
    std::string head, tail;
    std::vector<Unit> units;
    bool whole = false;  // an entry's component was found and closed
};
Cut CutText(std::string_view text);

// old with the held properties of fresh, those of a name in keptOld kept as old holds them.
std::string Compose(const Cut& old, const Cut& fresh, const std::function<bool(std::string_view)>& held,
                    const std::set<std::string>& keptOld);

// The text of a new file: fresh without what is dropped.
std::string Fresh(std::string_view fresh, const std::function<bool(std::string_view)>& dropped);

// old rewritten with fresh's held properties, each held group of old kept where reads still
// gives the entry with it.
std::string Rewrite(std::string_view old, std::string_view fresh, const std::function<bool(std::string_view)>& held,
                    const std::function<bool(const std::string&)>& reads);

// A fresh UID: 32 random hexadecimal digits.
std::string NewUid();

// The files of dir whose names end in extension, by name; why set when the folder cannot be read.
std::vector<std::string> List(const std::string& dir, const std::string& extension, std::string& why);
// The temporary files a write of a file of extension in dir left behind when it was cut short
// (its name, ".part-" and six characters), by name: no other program's files.
std::vector<std::string> Leftovers(const std::string& dir, const std::string& extension);
// A file's whole text; nullopt with why.
std::optional<std::string> Load(const std::string& path, std::string& why);
// Writes the file whole (temporary name, then rename); false with why.
bool Store(const std::string& path, std::string_view text, std::string& why);
bool Erase(const std::string& path, std::string& why);

}  // namespace folder

template <class Item>
class FolderSide;

template <class Item>
class FolderTransaction final : public SyncPcTransaction {
public:
    FolderTransaction(FolderSide<Item>& side, std::shared_ptr<rowset::Database> db) : m_side(side), m_transaction(std::move(db)) {}
    bool Active() const { return m_transaction.IsActive(); }
    std::string LastError() const override { return m_transaction.LastError(); }
    int LastCode() const override { return m_transaction.LastCode(); }
    bool Commit() override { return m_side.Carry(m_transaction); }

private:
    FolderSide<Item>& m_side;
    rowset::Transaction m_transaction;
};

template <class Item>
class FolderSide final : public SyncPcSide<Item> {
public:
    // dir: the folder; db: the PC database the sync state is kept in.
    FolderSide(const FolderFormat<Item>& format, const SyncForm<Item>& form, std::string dir, std::shared_ptr<rowset::Database> db,
               const std::string& family, const std::string& serial)
        : m_format(format), m_form(form), m_dir(std::move(dir)), m_db(db), m_state(db, family, serial, Side(m_dir)) {}

    // The sync state's word for a folder: "dir:" and its absolute path.
    static std::string Side(const std::string& dir) {
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(dir, ec);
        return "dir:" + (ec ? dir : absolute.lexically_normal().string());
    }

    Error Entries(std::map<int, Item>& entries) override {
        const auto known = m_state.Files();
        if (!known) return Failure("cannot read the sync state: " + m_state.LastError());
        m_names = *known;
        for (const auto& [name, index] : m_names) m_highest = std::max(m_highest, index);
        std::string why;
        const std::vector<std::string> names = folder::List(m_dir, m_format.Extension(), why);
        if (!why.empty()) return Failure(why);
        for (const std::string& name : names) {
            const std::string path = Path(name);
            const auto text = folder::Load(path, why);
            std::string uid;
            const std::optional<Item> item = text ? m_format.Read(*text, uid, why) : std::nullopt;
            const auto index = m_names.find(name);
            if (!item) {
                m_unreadable.push_back("cannot read " + path + ": " + why + "; left as it is");
                if (index != m_names.end()) m_unread.insert(index->second);
                continue;
            }
            if (!m_format.Holds(*item)) continue;
            const int given = index != m_names.end() ? index->second : Give(name);
            entries[given] = *item;
            m_files[given] = {name, *text, uid};
        }
        return {};
    }
    std::set<int> Unread() const override { return m_unread; }
    // The files that could not be read, each named with why.
    const std::vector<std::string>& Unreadable() const { return m_unreadable; }
    SyncState& State() override { return m_state; }
    std::unique_ptr<SyncPcTransaction> Begin() override {
        return BeginPcTransaction<FolderTransaction<Item>>(m_error, m_code, *this, m_db);
    }
    bool Create(const Item& item, int& index) override {
        std::string uid = folder::NewUid();
        while (m_names.count(uid + m_format.Extension()) || std::filesystem::exists(Path(uid + m_format.Extension())))
            uid = folder::NewUid();
        const std::string name = uid + m_format.Extension();
        index = Give(name);
        const std::string text = folder::Fresh(m_format.Write(item, uid), [this](std::string_view p) { return m_format.Dropped(p); });
        m_files[index] = {name, text, uid};
        m_writes.push_back({name, text});
        return true;
    }
    bool Update(int index, const Item&, const Item& item) override {
        const auto file = m_files.find(index);
        if (file == m_files.end()) return Fail("no file has index " + std::to_string(index));
        const std::string wanted = m_form.Print(item);
        const auto reads = [&](const std::string& text) {
            std::string uid, why;
            const std::optional<Item> back = m_format.Read(text, uid, why);
            return back && m_form.Print(*back) == wanted;
        };
        file->second.text = folder::Rewrite(file->second.text, m_format.Write(item, file->second.uid),
                                            [this](std::string_view p) { return m_format.Held(p); }, reads);
        m_writes.push_back({file->second.name, file->second.text});
        return true;
    }
    bool Remove(int index, const Item&) override {
        const auto file = m_files.find(index);
        if (file == m_files.end()) return Fail("no file has index " + std::to_string(index));
        m_removals.push_back(file->second.name);
        return true;
    }
    std::string LastError() const override { return !m_error.empty() ? m_error : m_state.LastError(); }
    int LastCode() const override { return m_code; }

    // The transaction's end: the names given, the files, then the sync state.
    bool Carry(rowset::Transaction& transaction) {
        for (const auto& [name, index] : m_given)
            if (!m_state.PutFile(name, index)) return Fail(m_state.LastError());
        std::string why;
        for (const auto& [name, text] : m_writes)
            if (!folder::Store(Path(name), text, why)) return Fail(why);
        for (const std::string& name : m_removals)
            if (!folder::Erase(Path(name), why)) return Fail(why);
        // A run killed while it wrote a file left its temporary beside it.
        for (const std::string& name : folder::Leftovers(m_dir, m_format.Extension()))
            if (!folder::Erase(Path(name), why)) return Fail(why);
        if (transaction.Commit() != S_OK) {
            m_code = transaction.LastCode();
            return Fail(transaction.LastError());
        }
        return true;
    }

private:
    struct File {
        std::string name, text, uid;
    };
    std::string Path(const std::string& name) const { return (std::filesystem::path(m_dir) / name).string(); }
    int Give(const std::string& name) {
        m_names[name] = ++m_highest;
        m_given[name] = m_highest;
        return m_highest;
    }
    bool Fail(std::string why) {
        m_error = std::move(why);
        return false;
    }
    static Error Failure(std::string cause) {
        Error e;
        e.fault = Fault::Table;
        e.cause = std::move(cause);
        return e;
    }

    const FolderFormat<Item>& m_format;
    const SyncForm<Item>& m_form;
    std::string m_dir;
    std::shared_ptr<rowset::Database> m_db;
    SyncState m_state;
    std::map<std::string, int> m_names, m_given;
    int m_highest = 0;
    std::map<int, File> m_files;
    std::set<int> m_unread;
    std::vector<std::string> m_unreadable;
    std::vector<std::pair<std::string, std::string>> m_writes;
    std::vector<std::string> m_removals;
    std::string m_error;
    int m_code = 0;
};

}  // namespace zdz
