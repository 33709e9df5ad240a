#include "platform/core/prefs.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace engine {
namespace {

int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// Only SQLite's own verdict on the bytes makes a file corrupt; a lock, a read-only file
// or an I/O error says nothing about what the file holds.
bool MeansCorrupt(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}
bool MeansBusy(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

std::filesystem::path AsidePath(const std::filesystem::path& p) {
  const auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  auto aside = p;
  aside += ".corrupt-" + std::to_string(stamp);
  for (int i = 1; std::filesystem::exists(aside); ++i) {
    aside = p;
    aside += ".corrupt-" + std::to_string(stamp) + "-" + std::to_string(i);
  }
  return aside;
}

// The file's identity, so a file another copy has just replaced is not moved aside in its place.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool exists = false;
  bool operator==(const FileId&) const = default;
};
FileId IdOf(const std::filesystem::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return {};
  return {st.st_dev, st.st_ino, true};
}

// SQLite's memory comes from blocks the preferences own, by size class and reused once freed,
// so a save in the middle of a level (a win) takes nothing from the program's heap. Past the
// arena, or for a block larger than the largest class, it falls back to the heap.
class SqliteMemory {
 public:
  static void Route() {
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer watches SQLite's blocks one by one from the heap.
#else
    static const bool routed = [] {
      static const sqlite3_mem_methods methods{&Malloc, &Free, &Realloc, &Size, &Roundup, &Init, &Shutdown, nullptr};
      sqlite3_config(SQLITE_CONFIG_MALLOC, &methods);  // refused once SQLite is running: it keeps its own
      return sqlite3_initialize() == SQLITE_OK;
    }();
    (void)routed;
#endif
  }

 private:
  static constexpr std::size_t kHeader = 16;  // keeps the blocks 16-byte aligned
  static constexpr std::size_t kSmallest = 32;
  static constexpr int kClasses = 13;  // 32 bytes to 128 KiB
  static constexpr std::uint32_t kFromHeap = 0xffffffffu;
  static constexpr std::size_t kArenaBytes = std::size_t{4} << 20;
  struct Header {
    std::uint32_t sizeClass;
    std::uint32_t bytes;  // asked for, for blocks from the heap
  };
  struct FreeBlock {
    FreeBlock* next;
  };
  alignas(16) static inline unsigned char arena_[kArenaBytes];
  static inline std::size_t used_ = 0;
  static inline FreeBlock* free_[kClasses] = {};
  static inline std::mutex lock_;

  static int ClassOf(std::size_t n) {
    int k = 0;
    while (k < kClasses && (kSmallest << k) < n) ++k;
    return k;
  }
  static Header* HeaderOf(void* p) { return reinterpret_cast<Header*>(static_cast<unsigned char*>(p) - kHeader); }

  static void* Malloc(int n) {
    const std::size_t bytes = static_cast<std::size_t>(n > 0 ? n : 1);
    const int k = ClassOf(bytes);
    if (k < kClasses) {
      std::lock_guard<std::mutex> hold(lock_);
      if (FreeBlock* b = free_[k]) {
        free_[k] = b->next;
        return b;
      }
      const std::size_t block = kHeader + (kSmallest << k);
      if (used_ + block <= kArenaBytes) {
        unsigned char* at = arena_ + used_;
        used_ += block;
        *reinterpret_cast<Header*>(at) = {static_cast<std::uint32_t>(k), 0};
        return at + kHeader;
      }
    }
    auto* at = static_cast<unsigned char*>(std::malloc(kHeader + bytes));
    if (!at) return nullptr;
    *reinterpret_cast<Header*>(at) = {kFromHeap, static_cast<std::uint32_t>(bytes)};
    return at + kHeader;
  }
  static void Free(void* p) {
    if (!p) return;
    Header* h = HeaderOf(p);
    if (h->sizeClass == kFromHeap) {
      std::free(h);
      return;
    }
    std::lock_guard<std::mutex> hold(lock_);
    auto* b = static_cast<FreeBlock*>(p);
    b->next = free_[h->sizeClass];
    free_[h->sizeClass] = b;
  }
  static int Size(void* p) {
    if (!p) return 0;
    const Header* h = HeaderOf(p);
    return static_cast<int>(h->sizeClass == kFromHeap ? h->bytes : kSmallest << h->sizeClass);
  }
  static void* Realloc(void* p, int n) {
    if (!p) return Malloc(n);
    const int had = Size(p);
    if (n <= had && HeaderOf(p)->sizeClass != kFromHeap) return p;
    void* moved = Malloc(n);
    if (!moved) return nullptr;
    std::memcpy(moved, p, static_cast<std::size_t>(std::min(had, n)));
    Free(p);
    return moved;
  }
  static int Roundup(int n) {
    const int k = ClassOf(static_cast<std::size_t>(n > 0 ? n : 1));
    return k < kClasses ? static_cast<int>(kSmallest << k) : (n + 7) & ~7;
  }
  static int Init(void*) { return SQLITE_OK; }
  static void Shutdown(void*) {}
};

}  // namespace

struct Preferences::Connection {
  sqlite3* handle = nullptr;
  std::chrono::milliseconds timeout{0};
  std::chrono::steady_clock::time_point waitStarted;
  std::minstd_rand jitter{static_cast<std::uint32_t>(
      std::chrono::steady_clock::now().time_since_epoch().count())};
};

namespace {

// Waits for another copy's transaction in short sleeps of random length: SQLite's own
// growing sleeps let a copy that saves often take the file again and again while this
// one sleeps; short random ones find it free.
int WaitWhileBusy(void* connection, int count) {
  auto& c = *static_cast<Preferences::Connection*>(connection);
  const auto now = std::chrono::steady_clock::now();
  if (count == 0) c.waitStarted = now;
  if (now - c.waitStarted >= c.timeout) return 0;
  std::this_thread::sleep_for(std::chrono::microseconds(200 + c.jitter() % 1800));
  return 1;
}

}  // namespace

Preferences::Preferences() { spareKeys_.reserve(kSpareKeys); }
Preferences::~Preferences() { Close(); }

std::filesystem::path Preferences::DefaultPath() {
  std::filesystem::path base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) base = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home) base = std::filesystem::path(home) / ".local/share";
  else base = std::filesystem::current_path();
  return base / "hemline" / "prefs.sqlite";
}

bool Preferences::Open(const std::filesystem::path& path) {
  Close();
  values_.clear();
  changed_.clear();
  deleted_.clear();
  clearAll_ = false;
  failing_ = false;
  path_ = path;
  return Attach();
}

Preferences::Attempt Preferences::Connect(std::string& why) {
  SqliteMemory::Route();
  auto connection = std::make_unique<Connection>();
  sqlite3*& db = connection->handle;
  int rc = sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return Attempt::Failed;
  }
  connection->timeout = busyTimeout_;
  sqlite3_busy_handler(db, &WaitWhileBusy, connection.get());
  std::map<std::string, Value> stored;
  sqlite3_stmt* st = nullptr;
  // Rollback journal with full sync: a commit is either wholly on disk or not at all.
  rc = Exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;");
  if (rc == SQLITE_OK)
    rc = Exec(db, "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, value NOT NULL)");
  if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db, "SELECT key, value FROM prefs", -1, &st, nullptr);
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      const char* k = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      if (!k) continue;
      switch (sqlite3_column_type(st, 1)) {
        case SQLITE_INTEGER: {
          const sqlite3_int64 n = sqlite3_column_int64(st, 1);
          if (n >= INT32_MIN && n <= INT32_MAX) stored[k] = static_cast<int>(n);
          break;
        }
        case SQLITE_FLOAT: stored[k] = static_cast<float>(sqlite3_column_double(st, 1)); break;
        case SQLITE_TEXT: stored[k] = std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))); break;
        default: break;
      }
    }
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_OK) {
    const int code = sqlite3_errcode(db);
    why = sqlite3_errmsg(db);
    sqlite3_close(db);
    return MeansCorrupt(code) ? Attempt::Corrupt : MeansBusy(code) ? Attempt::Busy : Attempt::Failed;
  }
  db_ = std::move(connection);
  // What the file holds, except what this run has changed since: its own values win.
  if (!clearAll_)
    for (auto& [k, v] : stored)
      if (!changed_.count(k) && !deleted_.count(k)) values_[k] = std::move(v);
  return Attempt::Ok;
}

bool Preferences::Attach() {
  std::error_code ec;
  if (path_.has_parent_path()) std::filesystem::create_directories(path_.parent_path(), ec);
  std::string why;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const FileId before = IdOf(path_);
    const Attempt result = Connect(why);
    if (result == Attempt::Ok) {
      if (failing_) Log::Info("Preferences are stored at " + path_.string() + " again");
      failing_ = false;
      return true;
    }
    if (result == Attempt::Failed) break;
    if (result == Attempt::Busy) continue;  // each try waits the busy timeout
    // Another copy may have put a fresh store in its place meanwhile: look again instead.
    if (!before.exists || IdOf(path_) != before) continue;
    const auto aside = AsidePath(path_);
    std::filesystem::rename(path_, aside, ec);
    if (ec) {
      why += "; it cannot be moved aside: " + ec.message();
      break;
    }
    // The journal belongs to the file: it goes along, so nothing of it is lost.
    const std::filesystem::path journal = path_.string() + "-journal";
    if (std::filesystem::exists(journal, ec)) std::filesystem::rename(journal, aside.string() + "-journal", ec);
    Log::Error("Preferences file " + path_.string() + " is unreadable (" + why + "); moved aside to " +
               aside.string() + ", starting with defaults");
  }
  ReportFailure("Preferences cannot be stored at " + path_.string() + " (" + why +
                "); keeping them in memory, the next save tries again");
  return false;
}

void Preferences::ReportFailure(const std::string& what) {
  if (!failing_) Log::Error(what);
  failing_ = true;
}

void Preferences::Disconnect() {
  if (!db_) return;
  sqlite3_close(db_->handle);
  db_.reset();
}

void Preferences::Close() {
  if (dirty() && !path_.empty()) Save();
  Disconnect();
}

int Preferences::GetInt(const std::string& key, int fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  if (auto* v = std::get_if<int>(&it->second)) return *v;
  return fallback;
}
float Preferences::GetFloat(const std::string& key, float fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  if (auto* v = std::get_if<float>(&it->second)) return *v;
  return fallback;
}
std::string Preferences::GetString(const std::string& key, const std::string& fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  if (auto* v = std::get_if<std::string>(&it->second)) return *v;
  return fallback;
}

void Preferences::Set(const std::string& key, Value v) {
  values_[key] = std::move(v);
  if (!changed_.count(key)) {
    if (spareKeys_.empty()) {
      changed_.insert(key);
    } else {
      auto node = std::move(spareKeys_.back());
      spareKeys_.pop_back();
      node.value() = key;
      changed_.insert(std::move(node));
    }
  }
  deleted_.erase(key);
}

// Saved: the changed keys' entries are kept for the next changes, so a save and the changes
// after it (a win's) take no memory.
void Preferences::ForgetChanges() {
  while (!changed_.empty() && spareKeys_.size() < spareKeys_.capacity())
    spareKeys_.push_back(changed_.extract(changed_.begin()));
  changed_.clear();
  deleted_.clear();
  clearAll_ = false;
}

void Preferences::DeleteKey(const std::string& key) {
  if (values_.erase(key)) {
    changed_.erase(key);
    deleted_.insert(key);
  }
}

void Preferences::DeleteAll() {
  values_.clear();
  changed_.clear();
  deleted_.clear();
  clearAll_ = true;
}

bool Preferences::Write(std::string& why, bool& busy) {
  sqlite3* const db = db_->handle;
  int rc = Exec(db, "BEGIN IMMEDIATE");
  if (rc == SQLITE_OK && clearAll_) rc = Exec(db, "DELETE FROM prefs");
  sqlite3_stmt* del = nullptr;
  sqlite3_stmt* put = nullptr;
  if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db, "DELETE FROM prefs WHERE key = ?1", -1, &del, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO prefs (key, value) VALUES (?1, ?2)", -1, &put, nullptr);
  // Only the keys this run changed: another copy's keys stay as it saved them.
  for (const auto& k : deleted_) {
    if (rc != SQLITE_OK) break;
    sqlite3_bind_text(del, 1, k.c_str(), -1, SQLITE_TRANSIENT);
    rc = sqlite3_step(del) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
    sqlite3_reset(del);
  }
  for (const auto& k : changed_) {
    if (rc != SQLITE_OK) break;
    const Value& v = values_.at(k);
    sqlite3_bind_text(put, 1, k.c_str(), -1, SQLITE_TRANSIENT);
    if (auto* i = std::get_if<int>(&v)) sqlite3_bind_int64(put, 2, *i);
    else if (auto* f = std::get_if<float>(&v)) sqlite3_bind_double(put, 2, *f);
    else sqlite3_bind_text(put, 2, std::get<std::string>(v).c_str(), -1, SQLITE_TRANSIENT);
    rc = sqlite3_step(put) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
    sqlite3_reset(put);
  }
  sqlite3_finalize(del);
  sqlite3_finalize(put);
  if (rc == SQLITE_OK) rc = Exec(db, "COMMIT");
  if (rc == SQLITE_OK) return true;
  busy = MeansBusy(rc) || MeansBusy(sqlite3_errcode(db));
  why = sqlite3_errmsg(db);
  if (!sqlite3_get_autocommit(db)) Exec(db, "ROLLBACK");
  return false;
}

bool Preferences::Save() {
  if (path_.empty()) {  // a store in memory only: nothing is ever written
    ForgetChanges();
    return false;
  }
  if (!dirty()) return true;
  if (!db_ && !Attach()) return false;
  std::string why;
  bool busy = false;
  // The busy timeout waits inside each try; a few tries ride out a copy that saves often.
  for (int attempt = 0; attempt < 3; ++attempt) {
    busy = false;
    if (Write(why, busy)) {
      ForgetChanges();
      if (failing_) Log::Info("Preferences are saved to " + path_.string() + " again");
      failing_ = false;
      return true;
    }
    if (!busy) break;
  }
  ReportFailure("Preferences could not be saved to " + path_.string() + " (" + why +
                "); the run's values stay in memory and the next save tries again");
  // A connection that failed for another reason than a lock may point at a file that is
  // gone or was replaced: the next save opens the path anew.
  if (!busy) Disconnect();
  return false;
}

int Prefs::GetInt(const std::string& k, int d) { return Engine::Current().prefs().GetInt(k, d); }
float Prefs::GetFloat(const std::string& k, float d) { return Engine::Current().prefs().GetFloat(k, d); }
std::string Prefs::GetString(const std::string& k, const std::string& d) {
  return Engine::Current().prefs().GetString(k, d);
}
void Prefs::SetInt(const std::string& k, int v) { Engine::Current().prefs().SetInt(k, v); }
void Prefs::SetFloat(const std::string& k, float v) { Engine::Current().prefs().SetFloat(k, v); }
void Prefs::SetString(const std::string& k, const std::string& v) { Engine::Current().prefs().SetString(k, v); }
bool Prefs::HasKey(const std::string& k) { return Engine::Current().prefs().HasKey(k); }
void Prefs::DeleteKey(const std::string& k) { Engine::Current().prefs().DeleteKey(k); }
void Prefs::DeleteAll() { Engine::Current().prefs().DeleteAll(); }
void Prefs::Save() { Engine::Current().prefs().Save(); }

}  // namespace engine
