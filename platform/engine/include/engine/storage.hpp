#pragma once
// The world directory: map blocks and namespaced records (objects, players, node actions, ...)
// in "map.sqlite", the world's own config in "world.mt", per-package world files, and atomic
// whole-file writes.
//
// Writes are batched in a transaction; flush() commits (Game::save and shutdown call it). A world
// is opened by one process at a time: a lock file ("world.lock", flock) refuses a second opener.
// A file that is not a readable database is refused with a log line and left as it is; damage
// found later stops all writes to it (logged), so what is stored is never overwritten. A record
// or world file that a reader cannot take whole is kept aside unchanged (keep_aside,
// keep_world_file_aside) before less is written in its place.
// With no world open (in-memory games) blocks, records and world files are kept in memory for the
// life of the Storage and nothing is written to disk.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/types.hpp"

struct sqlite3;

namespace engine {

// Writes a temporary file in the same directory, syncs it and renames it over `path`, so a reader
// sees the old text or the new one, never part of it. False (and the old file untouched) on error.
bool write_file_atomic(const std::filesystem::path& path, std::string_view data);
// The whole file; nothing when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);

// "world.mt": "key = value" lines. Known keys: "world_name", "gameid", "seed", "mg_name"; the
// other lines are kept in `extra` and written back.
struct WorldConfig {
    std::string name;
    std::string game = "voxelgame";
    std::string mg_name = "terrain";
    uint64_t seed = 0;
    std::map<std::string, std::string> extra;

    // `path` is the file or the world directory holding "world.mt". Nothing when it is missing
    // or cannot be read. A line that is not "key = value" (or a comment) or a seed that is not a
    // whole number sets `damage` to a message naming the file and the first such line: such a
    // config cannot be trusted, and its world is neither opened nor written.
    static std::optional<WorldConfig> read(const std::filesystem::path& path);
    bool write(const std::filesystem::path& path) const;
    // No seed line (a hand-made config): a world without saved data gets one when it is opened.
    bool seed_missing = false;
    std::string damage;
};

class Storage {
public:
    // Uncommitted writes beyond this are committed on their own.
    static constexpr int kMaxBatch = 1024;

    explicit Storage(Game& game);
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    // Creates the directory and "map.sqlite" if needed. False with a log line (and last_error())
    // when the world is locked by another opener or the database cannot be used.
    bool open(const std::filesystem::path& world_dir);
    void close();
    bool is_open() const { return db_ != nullptr; }
    // Empty when no world is open.
    const std::filesystem::path& world_dir() const { return world_dir_; }
    const std::string& last_error() const { return last_error_; }

    // Map blocks by block position.
    std::optional<std::string> load_block(IVec3 blockpos);
    bool save_block(IVec3 blockpos, std::string_view blob);
    bool delete_block(IVec3 blockpos);
    // Sorted.
    std::vector<IVec3> stored_blocks();

    // Namespaced records ("objects", "players", ...).
    std::optional<std::string> get(const std::string& ns, const std::string& key);
    bool put(const std::string& ns, const std::string& key, std::string_view blob);
    bool erase(const std::string& ns, const std::string& key);
    // Sorted.
    std::vector<std::string> keys(const std::string& ns);
    // Keeps a record that could not be read whole in `ns` (a "..._damaged" namespace), never over
    // another one kept there: under `key`, else "key (2)", "key (3)", ... A record there holding
    // the same blob is the copy already kept. The key it is under; empty when it cannot be stored.
    // *made tells whether this call stored it (false: kept before, or not stored).
    std::string keep_aside(const std::string& ns, const std::string& key, std::string_view blob,
                           bool* made = nullptr);

    // Commits batched writes.
    bool flush();

    // The path of a package's world file; empty (with a log line) for a name that is empty or
    // holds "/", "\\" or "..", or when no world is open.
    std::filesystem::path world_file(const std::string& name);
    // Whole per-package world files, atomically; in memory when no world is open.
    bool write_world_file(const std::string& name, std::string_view data);
    std::optional<std::string> read_world_file(const std::string& name);
    // The text for a read, change and write of a whole world file: "" when there is none; nothing
    // (with a log line) when it exists but cannot be read, and then it must not be written over.
    std::optional<std::string> read_world_file_to_update(const std::string& name);
    // keep_aside for a world file's text that could not be read whole: "<name>.damaged", else
    // "<name>.damaged.2", ... (one already holding this text is reused). The file name; empty when
    // it could not be written.
    std::string keep_world_file_aside(const std::string& name, std::string_view text, bool* made = nullptr);
    static bool valid_file_name(std::string_view name);

    // The open world's config (Game reads or creates it when opening a world).
    WorldConfig& config() { return config_; }
    const WorldConfig& config() const { return config_; }
    // Writes config() to "world.mt" of the open world.
    bool write_config();

private:
    struct Db;
    bool fail(const std::string& message);
    bool begin_write();
    bool check(int rc, const char* what);

    Game& game_;
    std::filesystem::path world_dir_;
    std::string last_error_;
    WorldConfig config_;
    ::sqlite3* db_ = nullptr;
    std::unique_ptr<Db> stmts_;
    int lock_fd_ = -1;
    // Set when the database reports damage: from then on nothing is written to it.
    bool damaged_ = false;
    int batch_ = 0;
    // In-memory world.
    std::map<IVec3, std::string> mem_blocks_;
    std::map<std::string, std::map<std::string, std::string>> mem_records_;
    std::map<std::string, std::string> mem_files_;
};

}  // namespace engine
