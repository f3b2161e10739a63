// A registry value read and written through the kernel layer's registry against the same SQLite
// statements run directly on a database of the same schema and settings (WAL, synchronous
// NORMAL): what opening keys, folding names, transactions and change stamps cost on top.
#include "bench/support/Ratios.h"
#include "platform/win/Windows.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

namespace {

// A directory with a random name, made on the first call and the same one afterwards. It holds the
// device root and the direct database side by side, so main can remove both at once.
std::filesystem::path& Scratch()
{
    static std::filesystem::path dir = [] {
        auto path = std::filesystem::temp_directory_path()
            / ("mivrel-bench-" + std::to_string(std::random_device {}()));
        std::filesystem::create_directories(path / "device");
        return path;
    }();
    return dir;
}

// The key is created on the first call and its handle is reused after that. That call must come
// after main has set MIVREL_DEVICE, which holds because only the benchmarks make it.
HKEY BenchKey()
{
    static HKEY key = [] {
        HKEY k = nullptr;
        RegCreateKeyExW(
            HKEY_CURRENT_USER, u"Software\\Mivrel\\Bench", 0, nullptr, 0, 0, nullptr, &k, nullptr);
        return k;
    }();
    return key;
}

void OursWrite(benchmark::State& state)
{
    DWORD value = 0;
    for (auto _ : state) {
        // A new number each time, so that no write repeats the value before it.
        ++value;
        if (RegSetValueExW(BenchKey(), u"Counter", 0, REG_DWORD,
                reinterpret_cast<const BYTE*>(&value), sizeof value)
            != ERROR_SUCCESS) {
            state.SkipWithError("RegSetValueExW failed");
            break;
        }
    }
}

void OursRead(benchmark::State& state)
{
    DWORD value = 7;
    // Stored up front so that the read finds a value even when the write benchmark has not run.
    RegSetValueExW(
        BenchKey(), u"Counter", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    for (auto _ : state) {
        // The size goes in as the buffer's capacity and comes back as the value's length, so it is
        // set again for each call.
        DWORD type = 0, size = sizeof value;
        if (RegQueryValueExW(
                BenchKey(), u"Counter", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size)
            != ERROR_SUCCESS) {
            state.SkipWithError("RegQueryValueExW failed");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
}

// The registry's own tables, so that the statements below are the ones the registry runs.
struct Direct {
    // The object owns these three handles and its destructor releases them, so it must not be
    // copied.
    sqlite3* db = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* query = nullptr;

    Direct()
    {
        sqlite3_open((Scratch() / "direct.db").c_str(), &db);
        // The write and read benchmarks open the same file, and the library may call each function
        // more than once. IF NOT EXISTS lets a later object go on with the table it finds.
        sqlite3_exec(db,
            "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
            "CREATE TABLE IF NOT EXISTS vals (key INTEGER NOT NULL, name TEXT NOT NULL, "
            "fold TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, stamp INTEGER NOT "
            "NULL, UNIQUE (key, fold))",
            nullptr, nullptr, nullptr);
        // Prepared once, after the table exists, so that the loops pay for binding and stepping
        // but not for parsing SQL. The first write inserts the row; later ones conflict on key and
        // fold and update it, so the table stays at one row.
        sqlite3_prepare_v2(db,
            "INSERT INTO vals (key, name, fold, type, data, stamp) VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
            "ON CONFLICT (key, fold) DO UPDATE SET type = excluded.type, data = excluded.data, "
            "stamp = excluded.stamp",
            -1, &upsert, nullptr);
        sqlite3_prepare_v2(db, "SELECT type, data, stamp FROM vals WHERE key = ?1 AND fold = ?2",
            -1, &query, nullptr);
    }
    ~Direct()
    {
        // The statements go first: sqlite3_close refuses to close a connection that still has
        // unfinalized ones.
        sqlite3_finalize(upsert);
        sqlite3_finalize(query);
        sqlite3_close(db);
    }

    // No transaction is opened around the step, so each call is a transaction of its own,
    // committed by that step. The stamp is the caller's to choose.
    bool Write(std::uint32_t value, std::int64_t stamp)
    {
        // The key number and the folded name must match those bound in Read, or the query finds no
        // row.
        sqlite3_bind_int64(upsert, 1, 5);
        sqlite3_bind_text(upsert, 2, "Counter", -1, SQLITE_STATIC);
        sqlite3_bind_text(upsert, 3, "COUNTER", -1, SQLITE_STATIC);
        sqlite3_bind_int(upsert, 4, REG_DWORD);
        // SQLite copies this value at once, because the binding lasts longer than the parameter.
        // The two literals above live as long as the program and need no copy.
        sqlite3_bind_blob(upsert, 5, &value, sizeof value, SQLITE_TRANSIENT);
        sqlite3_bind_int64(upsert, 6, stamp);
        const bool done = sqlite3_step(upsert) == SQLITE_DONE;
        sqlite3_reset(upsert);
        return done;
    }

    // Returns whether a row was found. If its data is not four bytes long, value is left as it
    // was.
    bool Read(std::uint32_t* value)
    {
        sqlite3_bind_int64(query, 1, 5);
        sqlite3_bind_text(query, 2, "COUNTER", -1, SQLITE_STATIC);
        const bool row = sqlite3_step(query) == SQLITE_ROW;
        // Column 1 is data, since result columns count from 0 while bound parameters count from 1.
        if (row && sqlite3_column_bytes(query, 1) == sizeof *value)
            std::memcpy(value, sqlite3_column_blob(query, 1), sizeof *value);
        // Comes after the copy, because the blob pointer is no longer valid once the statement is
        // reset. The reset also ends the read transaction.
        sqlite3_reset(query);
        return row;
    }
};

void SqliteWrite(benchmark::State& state)
{
    Direct direct;
    std::uint32_t value = 0;
    for (auto _ : state) {
        ++value;
        if (!direct.Write(value, value)) {
            state.SkipWithError("the upsert failed");
            break;
        }
    }
}

void SqliteRead(benchmark::State& state)
{
    Direct direct;
    // Puts the row in place before timing starts, so the read does not depend on the write
    // benchmark.
    direct.Write(7, 1);
    std::uint32_t value = 0;
    for (auto _ : state) {
        if (!direct.Read(&value)) {
            state.SkipWithError("the query failed");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // A device root of its own, so that the registry measured is a fresh one
    setenv("MIVREL_DEVICE", (Scratch() / "device").c_str(), 1);
    // Registration runs nothing yet; the benchmarks start inside RunWithRatios, when the
    // environment is already set.
    benchmark::RegisterBenchmark("registry value write/ours", OursWrite);
    benchmark::RegisterBenchmark("registry value write/sqlite", SqliteWrite);
    benchmark::RegisterBenchmark("registry value read/ours", OursRead);
    benchmark::RegisterBenchmark("registry value read/sqlite", SqliteRead);
    const int result = bench::RunWithRatios(argc, argv);
    // With an error code, a directory that can't be removed does not throw, and the benchmark's
    // own result is still returned.
    std::error_code ec;
    std::filesystem::remove_all(Scratch(), ec);
    return result;
}
