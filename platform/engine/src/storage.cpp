/*
 * Stores a world: whole files replaced in one step, the world's text config, and blocks and
 * records in an SQLite database. Without an open database, Storage keeps blocks, records and named
 * files in memory maps instead. Database writes pass through begin_write(), which gathers them in
 * one transaction, and flush() commits it. SQLite results go through check(), which logs failures
 * and stops all further writes once the database proves damaged. open() takes the world's lock
 * before it touches the database, and close() commits before it lets the lock go.
 */
#include "engine/storage.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/game.hpp"
#include "engine/log.hpp"

namespace engine {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Whole files

bool write_file_atomic(const fs::path& path, std::string_view data) {
    // Together with the process id this gives each call its own temporary name, even with several
    // threads writing the same path.
    static std::atomic<unsigned> counter{0};
    if (path.empty() || !path.has_filename()) return false;
    std::error_code ec;
    fs::path dir = path.parent_path();
    // A failure here is not looked at, because opening the temporary file then fails as well.
    if (!dir.empty()) fs::create_directories(dir, ec);
    // The temporary file sits beside its target because a rename replaces a file in one step only
    // within one file system. Until then readers see the old content.
    fs::path tmp = path;
    tmp += ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = true;
    const char* p = data.data();
    size_t left = data.size();
    while (ok && left > 0) {
        ssize_t n = ::write(fd, p, left);
        // A signal may interrupt the call before anything is written; that is no failure. A short
        // write is none either: if 4 of 10 bytes went out, the loop goes on with the other 6.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= size_t(n);
    }
    // The data must be on disk before the rename, or a crash could leave the final name on a file
    // with missing content.
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    // The rename itself lasts only once the directory is on disk.
    int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

// An empty file gives an empty string, while a missing path, a directory or a read error gives
// nullopt.
std::optional<std::string> read_file(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(out).str();
}

// ---------------------------------------------------------------------------------------------
// World config

namespace {

// Carriage returns are trimmed as well, so files with Windows line ends read the same.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The whole text must be digits: "12a" stops before its end, "-1" does not parse as unsigned, and
// a number above 64 bits is reported as out of range. All of these give nullopt.
std::optional<uint64_t> parse_seed(std::string_view s) {
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

fs::path config_path(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec) ? path / "world.mt" : path;
}

}  // namespace

// Gives nullopt only when the file cannot be read. Bad lines do not stop the reading: they are
// skipped and the first one is described in damage.
std::optional<WorldConfig> WorldConfig::read(const fs::path& path) {
    const fs::path file = config_path(path);
    auto text = read_file(file);
    if (!text) return std::nullopt;
    WorldConfig c;
    bool has_seed = false;
    std::string_view rest = *text;
    int line_no = 0;
    auto damaged = [&](const std::string& why) {
        if (c.damage.empty())
            c.damage = "World config \"" + file.string() + "\" line " + std::to_string(line_no) + " " + why;
    };
    while (!rest.empty()) {
        size_t nl = rest.find('\n');
        std::string_view line = trim(rest.substr(0, nl));
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        ++line_no;
        if (line.empty() || line.front() == '#') continue;
        size_t eq = line.find('=');
        // Without "=" the key becomes empty, as it does for "= 5", and the line counts as damaged.
        // That check also keeps eq + 1 below from being used when no "=" was found.
        std::string key(trim(line.substr(0, eq == std::string_view::npos ? 0 : eq)));
        if (key.empty()) {
            damaged("is not \"key = value\"");
            continue;
        }
        std::string value(trim(line.substr(eq + 1)));
        if (key == "world_name") {
            c.name = value;
        } else if (key == "gameid") {
            c.game = value;
        } else if (key == "mg_name") {
            c.mg_name = value;
        } else if (key == "seed") {
            if (auto s = parse_seed(value)) {
                c.seed = *s;
                has_seed = true;
            } else {
                damaged("has a seed that is not a whole number of 0 or more: \"" + value.substr(0, 40) + "\"");
            }
        } else {
            // Unknown keys are kept, so that write() can put them back.
            c.extra[key] = value;
        }
    }
    // Tells a missing or unreadable seed apart from a seed that is really 0.
    c.seed_missing = !has_seed;
    return c;
}

bool WorldConfig::write(const fs::path& path) const {
    // A line break inside a value would start a new line of the config, so breaks become blanks.
    auto one_line = [](const std::string& v) {
        std::string out = v;
        for (char& ch : out)
            if (ch == '\n' || ch == '\r') ch = ' ';
        return out;
    };
    std::string text;
    text += "world_name = " + one_line(name) + "\n";
    text += "gameid = " + one_line(game) + "\n";
    text += "mg_name = " + one_line(mg_name) + "\n";
    text += "seed = " + std::to_string(seed) + "\n";
    // Keys that could not be read back from a single line are left out.
    for (const auto& [k, v] : extra)
        if (!k.empty() && k.find_first_of("=\n\r") == std::string::npos) text += k + " = " + one_line(v) + "\n";
    return write_file_atomic(config_path(path), text);
}

// ---------------------------------------------------------------------------------------------
// Storage

struct Storage::Db {
    sqlite3_stmt* get_block = nullptr;
    sqlite3_stmt* put_block = nullptr;
    sqlite3_stmt* del_block = nullptr;
    sqlite3_stmt* list_blocks = nullptr;
    sqlite3_stmt* get_rec = nullptr;
    sqlite3_stmt* put_rec = nullptr;
    sqlite3_stmt* del_rec = nullptr;
    sqlite3_stmt* list_keys = nullptr;

    void finalize() {
        for (sqlite3_stmt** s : {&get_block, &put_block, &del_block, &list_blocks, &get_rec, &put_rec,
                                 &del_rec, &list_keys}) {
            sqlite3_finalize(*s);
            *s = nullptr;
        }
    }
};

namespace {

// Resets a statement when the scope ends, whatever path it takes.
struct Reset {
    // A statement that stays mid-step keeps its read open and refuses new bindings, so each use
    // below declares a Reset before it binds.
    sqlite3_stmt* s;
    ~Reset() {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
};

void bind_text(sqlite3_stmt* s, int i, std::string_view t) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view need not outlive the call.
    sqlite3_bind_text(s, i, t.data(), int(t.size()), SQLITE_TRANSIENT);
}
void bind_blob(sqlite3_stmt* s, int i, std::string_view t) {
    // A zero-length blob still has to be a blob, not NULL.
    sqlite3_bind_blob(s, i, t.empty() ? "" : t.data(), int(t.size()), SQLITE_TRANSIENT);
}
std::string column_blob(sqlite3_stmt* s, int i) {
    // SQLite returns a null pointer for a zero-length blob, which becomes an empty string here.
    const void* p = sqlite3_column_blob(s, i);
    int n = sqlite3_column_bytes(s, i);
    return p ? std::string(static_cast<const char*>(p), size_t(n)) : std::string();
}

}  // namespace

Storage::Storage(Game& game) : game_(game), stmts_(std::make_unique<Db>()) {}

Storage::~Storage() { close(); }

// Returns false in every case, so that callers can log, remember the error and return in one
// statement.
bool Storage::fail(const std::string& message) {
    last_error_ = message;
    game_.log().error("", message);
    return false;
}

bool Storage::check(int rc, const char* what) {
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
    std::string msg = std::string("World database: ") + what + " failed: " + sqlite3_errstr(rc);
    // The low byte is the primary code. An extended code such as 267 (SQLITE_CORRUPT_VTAB) gives
    // 267 & 0xff = 11, which is SQLITE_CORRUPT. damaged_ then stays set until the next open().
    if ((rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB) {
        if (!damaged_) msg += "; the database is damaged, nothing more is written to it";
        damaged_ = true;
    }
    fail(msg);
    return false;
}

bool Storage::open(const fs::path& world_dir) {
    // Finishes a world that is still open: its batch is committed and its lock released.
    close();
    last_error_.clear();
    damaged_ = false;
    std::error_code ec;
    fs::create_directories(world_dir, ec);
    if (!fs::is_directory(world_dir, ec))
        return fail("World directory \"" + world_dir.string() + "\" cannot be created");

    fs::path lock_path = world_dir / "world.lock";
    int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return fail("World \"" + world_dir.string() + "\": cannot open its lock file: " + std::strerror(errno));
    // The lock belongs to the open descriptor, so it lasts until close() or the end of the
    // process; the file itself stays behind and means nothing by being there. LOCK_NB makes a
    // second game fail at once instead of waiting.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return fail("World \"" + world_dir.string() + "\" is in use by another running game; not opened");
    }

    fs::path db_path = world_dir / "map.sqlite";
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Each later step runs only while this is empty. The first failure is therefore the one
    // reported, and one place below cleans up after all of them.
    std::string problem;
    if (rc != SQLITE_OK) problem = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (problem.empty()) {
        sqlite3_busy_timeout(db, 2000);
        // A whole-file check: a damaged file is refused now rather than half-read later.
        sqlite3_stmt* s = nullptr;
        rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &s, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(s);
            if (rc == SQLITE_ROW) {
                const char* res = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
                if (!res || std::strcmp(res, "ok") != 0) problem = std::string("damaged: ") + (res ? res : "?");
            } else {
                problem = sqlite3_errmsg(db);
            }
        } else {
            problem = sqlite3_errmsg(db);
        }
        sqlite3_finalize(s);
    }
    if (problem.empty()) {
        const char* schema =
            "PRAGMA journal_mode=WAL;"
            "PRAGMA synchronous=NORMAL;"
            "CREATE TABLE IF NOT EXISTS blocks (x INTEGER NOT NULL, y INTEGER NOT NULL, z INTEGER NOT NULL,"
            " data BLOB NOT NULL, PRIMARY KEY (x, y, z)) WITHOUT ROWID;"
            "CREATE TABLE IF NOT EXISTS records (ns TEXT NOT NULL, key TEXT NOT NULL, data BLOB NOT NULL,"
            " PRIMARY KEY (ns, key)) WITHOUT ROWID;";
        char* err = nullptr;
        if (sqlite3_exec(db, schema, nullptr, nullptr, &err) != SQLITE_OK) problem = err ? err : "schema";
        sqlite3_free(err);
    }
    // Runs after the schema, because SQLite cannot prepare a statement for a table that does not
    // exist. The numbers ?1, ?2 and so on are the positions bound in the methods below.
    auto prepare = [&](const char* sql, sqlite3_stmt** out) {
        if (problem.empty() && sqlite3_prepare_v2(db, sql, -1, out, nullptr) != SQLITE_OK) problem = sqlite3_errmsg(db);
    };
    prepare("SELECT data FROM blocks WHERE x=?1 AND y=?2 AND z=?3", &stmts_->get_block);
    prepare("INSERT OR REPLACE INTO blocks (x, y, z, data) VALUES (?1, ?2, ?3, ?4)", &stmts_->put_block);
    prepare("DELETE FROM blocks WHERE x=?1 AND y=?2 AND z=?3", &stmts_->del_block);
    prepare("SELECT x, y, z FROM blocks ORDER BY x, y, z", &stmts_->list_blocks);
    prepare("SELECT data FROM records WHERE ns=?1 AND key=?2", &stmts_->get_rec);
    prepare("INSERT OR REPLACE INTO records (ns, key, data) VALUES (?1, ?2, ?3)", &stmts_->put_rec);
    prepare("DELETE FROM records WHERE ns=?1 AND key=?2", &stmts_->del_rec);
    prepare("SELECT key FROM records WHERE ns=?1 ORDER BY key", &stmts_->list_keys);
    if (!problem.empty()) {
        stmts_->finalize();
        // SQLite may hand out a connection even when opening fails, so it is closed here too. The
        // statements go first, as sqlite3_close() refuses a connection that still has some.
        sqlite3_close(db);
        ::close(fd);
        return fail("World database \"" + db_path.string() + "\" cannot be used (" + problem +
                    "); the world is not opened and the file is left as it is");
    }
    // The members are set only once everything has worked. After a failed open() db_ stays null
    // and the memory maps remain in use.
    db_ = db;
    lock_fd_ = fd;
    world_dir_ = world_dir;
    batch_ = 0;
    return true;
}

// The order matters: commit, free the statements, close the database, and only then drop the lock,
// so that another game cannot open the world while this one is still writing. A second call does
// nothing more, which the destructor relies on.
void Storage::close() {
    if (db_) {
        flush();
        stmts_->finalize();
        sqlite3_close(db_);
        db_ = nullptr;
    }
    if (lock_fd_ >= 0) {
        ::flock(lock_fd_, LOCK_UN);
        ::close(lock_fd_);
        lock_fd_ = -1;
    }
    world_dir_.clear();
    batch_ = 0;
}

// Has to come before each database write. A batch_ of 0 means no transaction is open. At kMaxBatch
// the full batch is committed first, then a new one begins and this write counts as its first.
// With a damaged database it returns false without another log entry.
bool Storage::begin_write() {
    if (damaged_) return false;
    if (batch_ >= kMaxBatch && !flush()) return false;
    if (batch_ == 0 && !check(sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr), "begin")) return false;
    ++batch_;
    return true;
}

bool Storage::flush() {
    TimedPart timed(game_, StepTiming::saving);
    if (!db_ || batch_ == 0) return true;
    // Cleared before the commit, so that after a failure the next write begins a new transaction.
    batch_ = 0;
    int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        check(rc, "commit");
        // Drops the whole batch. Writes in it had already returned true, so true from save_block()
        // or put() means "in the open transaction"; only a successful flush() means committed.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    return true;
}

// Blocks of the open transaction are seen too, since they were written over the same connection. A
// block that is not stored and a failed read both give nullopt; only the failure is logged.
std::optional<std::string> Storage::load_block(IVec3 p) {
    if (!db_) {
        auto it = mem_blocks_.find(p);
        if (it == mem_blocks_.end()) return std::nullopt;
        return it->second;
    }
    sqlite3_stmt* s = stmts_->get_block;
    Reset r{s};
    sqlite3_bind_int(s, 1, p.x);
    sqlite3_bind_int(s, 2, p.y);
    sqlite3_bind_int(s, 3, p.z);
    int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) return column_blob(s, 0);
    check(rc, "reading a block");
    return std::nullopt;
}

bool Storage::save_block(IVec3 p, std::string_view blob) {
    TimedPart timed(game_, StepTiming::saving);
    if (!db_) {
        mem_blocks_[p] = std::string(blob);
        return true;
    }
    if (!begin_write()) return false;
    sqlite3_stmt* s = stmts_->put_block;
    Reset r{s};
    sqlite3_bind_int(s, 1, p.x);
    sqlite3_bind_int(s, 2, p.y);
    sqlite3_bind_int(s, 3, p.z);
    bind_blob(s, 4, blob);
    return check(sqlite3_step(s), "saving a block");
}

// In memory the result tells whether the block was there; with a database it tells whether the
// statement ran, which is true for an absent block as well.
bool Storage::delete_block(IVec3 p) {
    if (!db_) return mem_blocks_.erase(p) != 0;
    if (!begin_write()) return false;
    sqlite3_stmt* s = stmts_->del_block;
    Reset r{s};
    sqlite3_bind_int(s, 1, p.x);
    sqlite3_bind_int(s, 2, p.y);
    sqlite3_bind_int(s, 3, p.z);
    return check(sqlite3_step(s), "deleting a block");
}

std::vector<IVec3> Storage::stored_blocks() {
    std::vector<IVec3> out;
    if (!db_) {
        for (const auto& [p, _] : mem_blocks_) out.push_back(p);
        return out;
    }
    sqlite3_stmt* s = stmts_->list_blocks;
    Reset r{s};
    int rc;
    // The loop ends on SQLITE_DONE or on an error. After an error check() logs it and the blocks
    // read so far are returned.
    while ((rc = sqlite3_step(s)) == SQLITE_ROW)
        out.push_back({sqlite3_column_int(s, 0), sqlite3_column_int(s, 1), sqlite3_column_int(s, 2)});
    check(rc, "listing blocks");
    return out;
}

std::optional<std::string> Storage::get(const std::string& ns, const std::string& key) {
    if (!db_) {
        auto it = mem_records_.find(ns);
        if (it == mem_records_.end()) return std::nullopt;
        auto jt = it->second.find(key);
        if (jt == it->second.end()) return std::nullopt;
        return jt->second;
    }
    sqlite3_stmt* s = stmts_->get_rec;
    Reset r{s};
    bind_text(s, 1, ns);
    bind_text(s, 2, key);
    int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) return column_blob(s, 0);
    check(rc, "reading a record");
    return std::nullopt;
}

bool Storage::put(const std::string& ns, const std::string& key, std::string_view blob) {
    TimedPart timed(game_, StepTiming::saving);
    if (!db_) {
        mem_records_[ns][key] = std::string(blob);
        return true;
    }
    if (!begin_write()) return false;
    sqlite3_stmt* s = stmts_->put_rec;
    Reset r{s};
    bind_text(s, 1, ns);
    bind_text(s, 2, key);
    bind_blob(s, 3, blob);
    return check(sqlite3_step(s), "saving a record");
}

// Stores the blob under the key or the first free variant of it, without replacing other content.
// If "a" holds something else, "a (2)" is tried next, up to 1000. Content that is already there is
// not stored twice: its name is returned and made stays false. An empty result means that writing
// failed or that no name was free.
std::string Storage::keep_aside(const std::string& ns, const std::string& key, std::string_view blob, bool* made) {
    if (made) *made = false;
    for (int n = 1; n <= 1000; ++n) {
        std::string k = n == 1 ? key : key + " (" + std::to_string(n) + ")";
        std::optional<std::string> there = get(ns, k);
        if (there && *there == blob) return k;
        if (there) continue;
        if (!put(ns, k, blob)) return {};
        if (made) *made = true;
        return k;
    }
    return {};
}

bool Storage::erase(const std::string& ns, const std::string& key) {
    TimedPart timed(game_, StepTiming::saving);
    if (!db_) {
        auto it = mem_records_.find(ns);
        return it != mem_records_.end() && it->second.erase(key) != 0;
    }
    if (!begin_write()) return false;
    sqlite3_stmt* s = stmts_->del_rec;
    Reset r{s};
    bind_text(s, 1, ns);
    bind_text(s, 2, key);
    return check(sqlite3_step(s), "deleting a record");
}

std::vector<std::string> Storage::keys(const std::string& ns) {
    std::vector<std::string> out;
    if (!db_) {
        if (auto it = mem_records_.find(ns); it != mem_records_.end())
            for (const auto& [k, _] : it->second) out.push_back(k);
        return out;
    }
    sqlite3_stmt* s = stmts_->list_keys;
    Reset r{s};
    bind_text(s, 1, ns);
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        const char* t = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        // The length comes from SQLite rather than from a terminating zero, so a key with a zero
        // byte inside stays whole.
        out.emplace_back(t ? t : "", size_t(sqlite3_column_bytes(s, 0)));
    }
    check(rc, "listing records");
    return out;
}

// The name must be a single part of a path. Two dots in a row are refused anywhere, so "a..b"
// fails too.
bool Storage::valid_file_name(std::string_view name) {
    if (name.empty() || name == "." || name.find("..") != std::string_view::npos) return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

// Gives an empty path when the name is refused or no world is open, as a file kept in memory has
// no path.
fs::path Storage::world_file(const std::string& name) {
    if (!valid_file_name(name)) {
        game_.log().warning("", "World file name \"" + name + "\" refused");
        return {};
    }
    if (!db_) return {};
    return world_dir_ / name;
}

bool Storage::write_world_file(const std::string& name, std::string_view data) {
    TimedPart timed(game_, StepTiming::saving);
    if (!valid_file_name(name)) {
        game_.log().warning("", "World file name \"" + name + "\" refused");
        return false;
    }
    if (!db_) {
        mem_files_[name] = std::string(data);
        return true;
    }
    if (write_file_atomic(world_dir_ / name, data)) return true;
    game_.log().error("", "World file \"" + (world_dir_ / name).string() + "\" could not be written");
    return false;
}

std::optional<std::string> Storage::read_world_file(const std::string& name) {
    if (!valid_file_name(name)) {
        game_.log().warning("", "World file name \"" + name + "\" refused");
        return std::nullopt;
    }
    if (!db_) {
        auto it = mem_files_.find(name);
        if (it == mem_files_.end()) return std::nullopt;
        return it->second;
    }
    return read_file(world_dir_ / name);
}

// Lets a caller that rewrites a file tell three cases apart: the text when it can be read, an
// empty string when there is no such file and a new one may be started, and nullopt when it must
// not be written.
std::optional<std::string> Storage::read_world_file_to_update(const std::string& name) {
    if (auto text = read_world_file(name)) return text;
    if (!valid_file_name(name)) return std::nullopt;
    std::error_code ec;
    if (db_ && fs::exists(world_dir_ / name, ec)) {
        game_.log().error("", "World file \"" + (world_dir_ / name).string() +
                                  "\" cannot be read; it is not written over");
        return std::nullopt;
    }
    return std::string();
}

std::string Storage::keep_world_file_aside(const std::string& name, std::string_view text, bool* made) {
    if (made) *made = false;
    for (int n = 1; n <= 1000; ++n) {
        // For "x" the names tried are "x.damaged", "x.damaged.2", "x.damaged.3" and so on.
        std::string aside = name + ".damaged" + (n == 1 ? "" : "." + std::to_string(n));
        std::optional<std::string> there = read_world_file(aside);
        if (there && *there == text) return aside;
        std::error_code ec;
        // A file that exists but cannot be read also takes its name, so it is passed over rather
        // than replaced.
        if (there || (db_ && fs::exists(world_dir_ / aside, ec))) continue;
        if (!write_world_file(aside, text)) return {};
        if (made) *made = true;
        return aside;
    }
    return {};
}

// Writes config_ into the world directory, so a world must be open. Without one it returns false
// and logs nothing.
bool Storage::write_config() {
    if (!db_) return false;
    if (config_.write(world_dir_ / "world.mt")) return true;
    return fail("World config \"" + (world_dir_ / "world.mt").string() + "\" could not be written");
}

}  // namespace engine
