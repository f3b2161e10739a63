// The registry in SQLite: tables keys (id, parent, name, fold, written), vals (key, name, fold,
// type, data, stamp, written) and meta (the stamp floor). Names are stored as UTF-8, with
// unpaired surrogates kept as their three-byte forms, so that any UTF-16 name comes back
// unchanged.
//
// A value write is one statement that touches the value's row alone, so that it commits one
// page as the plain statement would: the value keeps its own write time (a key's last write is
// the latest of its own and its values'), and its stamp goes up by one from its last. A new
// value starts above the floor, which a delete raises to the stamps it removes, so that a name
// written again after a delete never repeats a stamp a watcher has seen.
#include "platform/win/RegistryStore.h"

#include "platform/win/Debug.h"
#include "platform/win/Errors.h"
#include "platform/win/Text.h"
#include "platform/win/Time.h"
#include "platform/win/Utf.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sqlite3.h>

namespace platform::win {

namespace {

// A write waits this long for another process's write to finish before it fails.
constexpr int kBusyTimeoutMs = 30000;

std::string EncodeName(std::u16string_view name) { return ToUtf8(name, LoneSurrogates::Keep); }

// Lenient: bytes that are not UTF-8 (a database edited by hand) become U+FFFD.
std::u16string DecodeName(const unsigned char* bytes, std::size_t size)
{
    return FromUtf8(
        std::string_view(reinterpret_cast<const char*>(bytes), size), LoneSurrogates::Keep);
}

// Counts 100-nanosecond ticks since 1601, as FILETIME does: one second is 1,000,000 microseconds,
// hence 10,000,000 ticks, and the epoch constant moves the start from 1970.
std::int64_t FileTimeNow()
{
    using namespace std::chrono;
    auto ticks = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() * 10;
    return ticks + static_cast<std::int64_t>(kFileTimeUnixEpoch);
}

// Every statement can be run again on an existing store without changing it. AUTOINCREMENT keeps
// the id of a deleted key from being given out again, so a handle holding that id finds no key
// instead of a stranger's. The unique (parent, fold) and (key, fold) pairs make names differing
// only in case one entry.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS keys (id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "parent INTEGER NOT NULL, name TEXT NOT NULL, fold TEXT NOT NULL, written INTEGER NOT "
    "NULL, "
    "UNIQUE (parent, fold))",
    "CREATE TABLE IF NOT EXISTS vals (key INTEGER NOT NULL, name TEXT NOT NULL, "
    "fold TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, stamp INTEGER NOT NULL, "
    "written INTEGER NOT NULL DEFAULT 0, UNIQUE (key, fold))",
    "CREATE TABLE IF NOT EXISTS meta (name TEXT PRIMARY KEY, value INTEGER NOT NULL)",
    "INSERT OR IGNORE INTO keys (id, parent, name, fold, written) VALUES "
    "(1, 0, 'HKEY_CLASSES_ROOT', 'HKEY_CLASSES_ROOT', 0), "
    "(2, 0, 'HKEY_CURRENT_USER', 'HKEY_CURRENT_USER', 0), "
    "(3, 0, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE', 0), "
    "(4, 0, 'HKEY_USERS', 'HKEY_USERS', 0)",
    "INSERT OR IGNORE INTO meta (name, value) VALUES ('stamp', 0)",
};

// Both delete the subtree of key ?1.
const char kDeleteSubtreeValues[] = "WITH RECURSIVE tree (id) AS (SELECT ?1 UNION ALL "
                                    "SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) "
                                    "DELETE FROM vals WHERE key IN (SELECT id FROM tree)";
// The tree is found through the rows of keys, so this runs after the other two subtree statements;
// before them, it would leave the values of the sub-keys unreachable.
const char kDeleteSubtreeKeys[] = "WITH RECURSIVE tree (id) AS (SELECT ?1 UNION ALL "
                                  "SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) "
                                  "DELETE FROM keys WHERE id IN (SELECT id FROM tree)";
// Raises the stamp floor to the stamps of the values of the subtree of key ?1.
const char kRaiseFloorForSubtree[]
    = "WITH RECURSIVE tree (id) AS (SELECT ?1 UNION ALL "
      "SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) "
      "UPDATE meta SET value = max(value, (SELECT coalesce(max(stamp), 0) FROM vals "
      "WHERE key IN (SELECT id FROM tree))) WHERE name = 'stamp'";
// A key's last write: its own (made, a value deleted) or its latest value's.
const char kLastWrite[] = "max(keys.written, coalesce((SELECT max(vals.written) FROM vals "
                          "WHERE vals.key = keys.id), 0))";

} // namespace

// Splits a path into its components; a null or empty path, or a lone backslash, gives none and so
// means the base key itself. "\A\B\" gives A and B, while "A\\B" with two separators in a row is
// refused for its empty middle part. On an error, parts may hold the components read so far.
LONG ParseKeyPath(const char16_t* subKey, RegPath& parts)
{
    parts.clear();
    if (!subKey)
        return ERROR_SUCCESS;
    std::u16string_view path(subKey);
    if (!path.empty() && path.front() == u'\\')
        path.remove_prefix(1);
    if (!path.empty() && path.back() == u'\\')
        path.remove_suffix(1);
    if (path.empty())
        return ERROR_SUCCESS;
    for (;;) {
        std::size_t end = path.find(u'\\');
        std::u16string_view part = path.substr(0, end);
        if (part.empty() || part.size() > kMaxKeyNameChars)
            return ERROR_INVALID_PARAMETER;
        parts.emplace_back(part);
        if (end == std::u16string_view::npos)
            return ERROR_SUCCESS;
        path.remove_prefix(end + 1);
    }
}

void TraceRegistryFault(const char* where, const std::exception& fault)
{
    OutputDebugStringA((std::string(where) + ": " + fault.what() + "\n").c_str());
}

// The low byte is SQLite's primary code, and extended codes add detail above it:
// SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xFF is 5, SQLITE_BUSY.
DWORD RegistryStoreError::Win32Error() const
{
    switch (m_code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ERROR_BUSY;
    case SQLITE_FULL:
        return ERROR_DISK_FULL;
    case SQLITE_NOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return ERROR_REGISTRY_CORRUPT;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return ERROR_ACCESS_DENIED;
    default:
        return ERROR_REGISTRY_IO_FAILED;
    }
}

// One use of a cached statement: bound, stepped, and reset when it goes.
class RegistryStore::Statement {
public:
    // Borrows the one prepared statement kept for this SQL text. Two live objects with the same
    // text would reset and rebind each other, so keep each in a scope that ends before the text is
    // used again.
    Statement(RegistryStore& store, const char* sql)
        : m_store(store)
        , m_stmt(store.Prepared(sql))
    {
    }
    ~Statement()
    {
        // The reset ends the read or write that an unfinished statement keeps open. Its result is
        // ignored because Step has already thrown for any failure.
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, std::int64_t value)
    {
        Check(sqlite3_bind_int64(m_stmt, index, value));
        return *this;
    }
    Statement& BindName(int index, std::u16string_view name)
    {
        std::string text = EncodeName(name);
        // SQLITE_TRANSIENT makes SQLite take its own copy, as text is destroyed when this method
        // returns.
        Check(sqlite3_bind_text(
            m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& BindBlob(int index, const BYTE* data, std::size_t size)
    {
        static const BYTE empty = 0; // a null pointer would bind NULL, not an empty blob
        Check(sqlite3_bind_blob(
            m_stmt, index, size ? data : &empty, static_cast<int>(size), SQLITE_TRANSIENT));
        return *this;
    }

    // True while there is a row.
    bool Step()
    {
        // A statement that returns no rows does all its work in the first call and gives false; a
        // failure throws, so false is not an error.
        int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            m_store.Fail(rc, sqlite3_sql(m_stmt));
        return false;
    }

    std::int64_t Int(int column) { return sqlite3_column_int64(m_stmt, column); }
    bool IsNull(int column) { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    std::u16string Name(int column)
    {
        // The text is fetched before its size, so that the size is that of the UTF-8 form.
        auto text = sqlite3_column_text(m_stmt, column);
        auto size = static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column));
        return text ? DecodeName(text, size) : std::u16string();
    }
    std::string Text(int column)
    {
        auto text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return text
            ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)))
            : std::string();
    }
    std::vector<BYTE> Blob(int column)
    {
        // SQLite returns a null pointer for a blob of length zero, which becomes an empty vector.
        auto data = static_cast<const BYTE*>(sqlite3_column_blob(m_stmt, column));
        auto size = static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column));
        return data ? std::vector<BYTE>(data, data + size) : std::vector<BYTE>();
    }

private:
    void Check(int rc)
    {
        if (rc != SQLITE_OK)
            m_store.Fail(rc, "bind");
    }

    RegistryStore& m_store;
    sqlite3_stmt* m_stmt;
};

// Rolled back unless committed. A write transaction holds the write lock from its start, so it
// never finds its snapshot overtaken by another writer.
class RegistryStore::Transaction {
public:
    Transaction(RegistryStore& store, bool write)
        : m_store(store)
    {
        // A plain BEGIN takes its snapshot at the first read. BEGIN IMMEDIATE waits up to the busy
        // timeout for the write lock; if it throws, the object was never constructed and no
        // ROLLBACK follows.
        store.Exec(write ? "BEGIN IMMEDIATE" : "BEGIN");
    }
    ~Transaction()
    {
        // Read transactions are not committed and simply end here. The call bypasses Exec, whose
        // exception would end the process if thrown from a destructor.
        if (!m_done)
            sqlite3_exec(m_store.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void Commit()
    {
        m_store.Exec("COMMIT");
        m_done = true;
    }

private:
    RegistryStore& m_store;
    bool m_done = false;
};

RegistryStore::RegistryStore(const std::string& path)
{
    int rc = sqlite3_open_v2(path.c_str(), &m_db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands out a connection even when opening fails; it supplies the message
        // and must still be closed. It is null when memory ran out, and closing null does nothing.
        std::string what = "open " + path + ": " + (m_db ? sqlite3_errmsg(m_db) : "out of memory");
        sqlite3_close(m_db);
        throw RegistryStoreError(rc, what);
    }
    try {
        Configure();
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the same cleanup is done
        // here. Statements go first, because sqlite3_close refuses a connection that still has
        // some.
        for (auto& entry : m_statements)
            sqlite3_finalize(entry.second);
        sqlite3_close(m_db);
        throw;
    }
}

RegistryStore::~RegistryStore()
{
    for (auto& entry : m_statements)
        sqlite3_finalize(entry.second);
    sqlite3_close(m_db);
}

void RegistryStore::Configure()
{
    // Set first, since the statements below can already meet another process's lock.
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    std::string mode;
    {
        Statement query(*this, "PRAGMA journal_mode");
        if (query.Step())
            mode = query.Text(0);
    }
    // Changing the journal mode needs the database to itself, so it is done only when the mode is
    // not WAL yet. The query above must have ended by then, hence its block.
    if (mode != "wal")
        Exec("PRAGMA journal_mode=WAL");
    // In WAL mode this skips the sync at each commit: a power failure may lose the latest commits
    // but does not corrupt the database.
    Exec("PRAGMA synchronous=NORMAL");

    bool ready = false;
    {
        // A read is enough to recognise a finished store, so the usual opening does not take the
        // write lock. Both the meta table and the newer column must be there.
        Statement query(*this,
            "SELECT 1 FROM sqlite_master WHERE name = 'meta' AND EXISTS (SELECT 1 FROM "
            "pragma_table_info('vals') WHERE name = 'written')");
        ready = query.Step();
    }
    if (ready)
        return;
    // Two processes may both find the store unfinished. The write lock makes them take turns, and
    // the second finds the tables made and the column present.
    Transaction transaction(*this, true);
    for (const char* sql : kSchema)
        Exec(sql);
    // A registry made before values kept their write time
    bool written = false;
    {
        Statement query(*this, "SELECT 1 FROM pragma_table_info('vals') WHERE name = 'written'");
        written = query.Step();
    }
    // CREATE TABLE IF NOT EXISTS leaves an older vals table as it is, so the column is added here.
    // Existing values get 0, and their key's own time then decides its last write.
    if (!written)
        Exec("ALTER TABLE vals ADD COLUMN written INTEGER NOT NULL DEFAULT 0");
    transaction.Commit();
}

void RegistryStore::Exec(const char* sql)
{
    Statement statement(*this, sql);
    while (statement.Step()) { }
}

sqlite3_stmt* RegistryStore::Prepared(const char* sql)
{
    auto found = m_statements.find(sql);
    if (found != m_statements.end())
        return found->second;
    sqlite3_stmt* stmt = nullptr;
    // Kept until the connection closes, so SQLite is told that it will live long. Such a statement
    // is prepared again by SQLite itself when the schema changes.
    int rc = sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK)
        Fail(rc, sql);
    m_statements.emplace(sql, stmt);
    return stmt;
}

void RegistryStore::Fail(int code, const char* what)
{
    // sqlite3_errmsg describes the latest call on the connection, so no other SQLite call may come
    // between the failure and this line.
    throw RegistryStoreError(code, std::string(what) + ": " + sqlite3_errmsg(m_db));
}

bool RegistryStore::KeyAlive(RegKeyId key)
{
    Statement query(*this, "SELECT 1 FROM keys WHERE id = ?1");
    return query.Bind(1, key).Step();
}

// The caller passes the name already folded; the unique pair allows one row at most.
std::optional<RegKeyId> RegistryStore::FindChild(RegKeyId parent, std::u16string_view fold)
{
    Statement query(*this, "SELECT id FROM keys WHERE parent = ?1 AND fold = ?2");
    if (!query.Bind(1, parent).BindName(2, fold).Step())
        return std::nullopt;
    return query.Int(0);
}

// Goes down one level per query, so the caller must hold a transaction for all levels to come from
// one state. A missing base gives ERROR_KEY_DELETED, a missing level ERROR_FILE_NOT_FOUND. After a
// failure key may hold the last level reached and is not a result.
LONG RegistryStore::Walk(RegKeyId base, const RegPath& path, RegKeyId& key)
{
    if (!KeyAlive(base))
        return ERROR_KEY_DELETED;
    key = base;
    for (const std::u16string& part : path) {
        std::optional<RegKeyId> child = FindChild(key, FoldCase(part));
        if (!child)
            return ERROR_FILE_NOT_FOUND;
        key = *child;
    }
    return ERROR_SUCCESS;
}

// DeleteValue needs this because the write time kept in the value's row vanishes with the row.
void RegistryStore::Touch(RegKeyId key)
{
    Statement update(*this, "UPDATE keys SET written = ?2 WHERE id = ?1");
    update.Bind(1, key).Bind(2, FileTimeNow()).Step();
}

LONG RegistryStore::OpenKey(RegKeyId base, const RegPath& path, RegKeyId& key)
{
    Transaction transaction(*this, false);
    return Walk(base, path, key);
}

// An early return or an exception rolls back, so no half-made path stays behind. created speaks
// for the last component: with A present, A\B\C sets it to false, true, true. An empty path
// returns the base with created false.
LONG RegistryStore::CreateKey(RegKeyId base, const RegPath& path, RegKeyId& key, bool& created)
{
    Transaction transaction(*this, true);
    if (!KeyAlive(base))
        return ERROR_KEY_DELETED;
    key = base;
    created = false;
    for (const std::u16string& part : path) {
        std::u16string fold = FoldCase(part);
        if (std::optional<RegKeyId> child = FindChild(key, fold)) {
            key = *child;
            created = false;
            continue;
        }
        Statement insert(*this,
            "INSERT INTO keys (parent, name, fold, written) VALUES (?1, ?2, ?3, ?4) RETURNING id");
        // The spelling given and its folded form are stored side by side, one for listing and one
        // for matching. The insert is complete when its first step returns the new id.
        if (!insert.Bind(1, key).BindName(2, part).BindName(3, fold).Bind(4, FileTimeNow()).Step())
            return ERROR_CANTWRITE;
        key = insert.Int(0);
        created = true;
    }
    transaction.Commit();
    return ERROR_SUCCESS;
}

LONG RegistryStore::DeleteKey(RegKeyId base, const RegPath& path)
{
    Transaction transaction(*this, true);
    RegKeyId key = 0;
    if (LONG result = Walk(base, path, key))
        return result;
    // The roots have the lowest ids, from 1 up. The test follows the walk because an empty path
    // ends at the base, which may be a root.
    if (key <= kUsersId)
        return ERROR_ACCESS_DENIED;
    // The order matters: the stamps must be read before the values go, and the values before the
    // keys. With a floor of 5 and stamps 3 and 9 in the subtree, the floor becomes 9 and the next
    // new value gets 10.
    Statement(*this, kRaiseFloorForSubtree).Bind(1, key).Step();
    Statement(*this, kDeleteSubtreeValues).Bind(1, key).Step();
    Statement(*this, kDeleteSubtreeKeys).Bind(1, key).Step();
    transaction.Commit();
    return ERROR_SUCCESS;
}

// With a floor of 5 a new value gets stamp 6 and a rewrite 7; deleting it raises the floor to 7,
// so the same name starts again at 8. A rewrite keeps the row, and with it the first spelling and
// the place in EnumValue's order.
LONG RegistryStore::SetValue(
    RegKeyId key, std::u16string_view name, DWORD type, const BYTE* data, std::size_t sizeBytes)
{
    // One statement, a transaction of its own that takes the write lock at its start: nothing
    // when the key is gone
    Statement upsert(*this,
        "INSERT INTO vals (key, name, fold, type, data, stamp, written) SELECT ?1, ?2, ?3, ?4, "
        "?5, (SELECT value FROM meta WHERE name = 'stamp') + 1, ?6 WHERE EXISTS (SELECT 1 FROM "
        "keys WHERE id = ?1) ON CONFLICT (key, fold) DO UPDATE SET type = excluded.type, "
        "data = excluded.data, stamp = stamp + 1, written = excluded.written");
    upsert.Bind(1, key).BindName(2, name).BindName(3, FoldCase(name)).Bind(4, type);
    upsert.BindBlob(5, data, sizeBytes).Bind(6, FileTimeNow()).Step();
    // An insert or update counts one row; zero means that the EXISTS test found no key.
    return sqlite3_changes(m_db) ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

LONG RegistryStore::QueryValue(RegKeyId key, std::u16string_view name, RegValue& value)
{
    // One statement reads the key and its value from one snapshot
    Statement query(*this,
        "SELECT vals.type, vals.data, vals.stamp FROM keys LEFT JOIN vals ON vals.key = keys.id "
        "AND vals.fold = ?2 WHERE keys.id = ?1");
    if (!query.Bind(1, key).BindName(2, FoldCase(name)).Step())
        return ERROR_KEY_DELETED;
    // The LEFT JOIN gives a row for a living key even without the value. No row therefore means a
    // deleted key, and a NULL type, which the table forbids, a missing value.
    if (query.IsNull(0))
        return ERROR_FILE_NOT_FOUND;
    value.type = static_cast<DWORD>(query.Int(0));
    value.data = query.Blob(1);
    value.stamp = query.Int(2);
    return ERROR_SUCCESS;
}

LONG RegistryStore::DeleteValue(RegKeyId key, std::u16string_view name)
{
    Transaction transaction(*this, true);
    if (!KeyAlive(key))
        return ERROR_KEY_DELETED;
    std::int64_t stamp = 0;
    {
        Statement erase(*this, "DELETE FROM vals WHERE key = ?1 AND fold = ?2 RETURNING stamp");
        if (!erase.Bind(1, key).BindName(2, FoldCase(name)).Step())
            return ERROR_FILE_NOT_FOUND;
        stamp = erase.Int(0);
        // Runs the DELETE to its end, and the block then resets it; SQLite refuses a COMMIT while
        // a write statement is active.
        while (erase.Step()) { }
    }
    Statement(*this, "UPDATE meta SET value = max(value, ?1) WHERE name = 'stamp'")
        .Bind(1, stamp)
        .Step();
    Touch(key);
    transaction.Commit();
    return ERROR_SUCCESS;
}

LONG RegistryStore::EnumKey(
    RegKeyId key, DWORD index, std::u16string& name, std::int64_t& lastWrite)
{
    Transaction transaction(*this, false);
    if (!KeyAlive(key))
        return ERROR_KEY_DELETED;
    static const std::string kSql = std::string("SELECT name, ") + kLastWrite
        + " FROM keys WHERE parent = ?1 ORDER BY fold, name LIMIT 1 OFFSET ?2";
    Statement query(*this, kSql.c_str());
    // The index counts in the state at this call. After sub-key 0 is deleted, the former sub-key 1
    // is found at 0, so a caller deleting as it goes must ask for 0 again.
    if (!query.Bind(1, key).Bind(2, index).Step())
        return ERROR_NO_MORE_ITEMS;
    name = query.Name(0);
    lastWrite = query.Int(1);
    return ERROR_SUCCESS;
}

LONG RegistryStore::EnumValue(RegKeyId key, DWORD index, std::u16string& name, RegValue& value)
{
    Transaction transaction(*this, false);
    if (!KeyAlive(key))
        return ERROR_KEY_DELETED;
    // A new row gets a rowid above those present and a rewrite keeps its own, so this is the order
    // of first writing.
    Statement query(*this,
        "SELECT name, type, data, stamp FROM vals WHERE key = ?1 ORDER BY rowid LIMIT 1 OFFSET ?2");
    if (!query.Bind(1, key).Bind(2, index).Step())
        return ERROR_NO_MORE_ITEMS;
    name = query.Name(0);
    value.type = static_cast<DWORD>(query.Int(1));
    value.data = query.Blob(2);
    value.stamp = query.Int(3);
    return ERROR_SUCCESS;
}

LONG RegistryStore::QueryInfo(RegKeyId key, RegKeyInfo& info)
{
    Transaction transaction(*this, false);
    // The key's own time is compared with its values' latest: 100 against 90 and 140 gives 140.
    // Without values the coalesce in kLastWrite supplies 0, as SQLite's max of two arguments is
    // NULL if either is.
    static const std::string kSql
        = std::string("SELECT ") + kLastWrite + " FROM keys WHERE id = ?1";
    Statement self(*this, kSql.c_str());
    if (!self.Bind(1, key).Step())
        return ERROR_KEY_DELETED;
    info = RegKeyInfo {};
    info.lastWrite = self.Int(0);
    Statement keys(*this, "SELECT name FROM keys WHERE parent = ?1");
    keys.Bind(1, key);
    while (keys.Step()) {
        ++info.subKeys;
        // Names are decoded to count UTF-16 units. SQL's length() counts code points and would
        // give 1 for a character outside the basic plane, which takes 2 units in the caller's
        // buffer.
        info.maxSubKeyChars
            = std::max(info.maxSubKeyChars, static_cast<DWORD>(keys.Name(0).size()));
    }
    Statement values(*this, "SELECT name, length(data) FROM vals WHERE key = ?1");
    values.Bind(1, key);
    while (values.Step()) {
        ++info.values;
        info.maxValueNameChars
            = std::max(info.maxValueNameChars, static_cast<DWORD>(values.Name(0).size()));
        info.maxValueBytes = std::max(info.maxValueBytes, static_cast<DWORD>(values.Int(1)));
    }
    return ERROR_SUCCESS;
}

// The number changes when another connection commits, not for commits of this one, and can be
// compared only with earlier results of the same connection.
std::int64_t RegistryStore::DataVersion()
{
    Statement query(*this, "PRAGMA data_version");
    return query.Step() ? query.Int(0) : 0;
}

// A deleted base, a missing key and a missing value all give nullopt. The walk and the query are
// separate statements, so both callers hold a ReadScope around this.
std::optional<RegValue> RegistryStore::FindValue(
    RegKeyId base, const RegPath& path, std::u16string_view name)
{
    RegKeyId key = 0;
    if (Walk(base, path, key) != ERROR_SUCCESS)
        return std::nullopt;
    Statement query(*this, "SELECT type, data, stamp FROM vals WHERE key = ?1 AND fold = ?2");
    if (!query.Bind(1, key).BindName(2, FoldCase(name)).Step())
        return std::nullopt;
    RegValue value;
    value.type = static_cast<DWORD>(query.Int(0));
    value.data = query.Blob(1);
    value.stamp = query.Int(2);
    return value;
}

// SQLite does not nest BEGIN, so methods that open a Transaction must not be called on this store
// while the scope lives.
RegistryStore::ReadScope::ReadScope(RegistryStore& store)
    : m_store(store)
{
    store.Exec("BEGIN");
}

RegistryStore::ReadScope::~ReadScope()
{
    sqlite3_exec(m_store.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

} // namespace platform::win
