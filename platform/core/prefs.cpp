#include "platform/core/prefs.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <system_error>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace engine {
namespace {

bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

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

}  // namespace

struct Preferences::Connection {
  sqlite3* handle = nullptr;
};

Preferences::Preferences() = default;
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
  path_ = path;
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);

  for (int attempt = 0; attempt < 2; ++attempt) {
    db_ = std::make_unique<Connection>();
    sqlite3*& db = db_->handle;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK &&
        Load()) {
      return true;
    }
    const std::string why = db ? sqlite3_errmsg(db) : "cannot open";
    sqlite3_close(db);
    db_.reset();
    values_.clear();
    if (attempt == 0 && std::filesystem::exists(path, ec)) {
      const auto aside = AsidePath(path);
      std::filesystem::rename(path, aside, ec);
      std::filesystem::remove(std::filesystem::path(path.string() + "-journal"), ec);
      Log::Error("Preferences file " + path.string() + " is unreadable (" + why + "); moved aside to " +
                 aside.string() + ", starting with defaults");
      if (!ec) continue;
    }
    Log::Error("Preferences cannot be stored at " + path.string() + " (" + why + "); keeping them in memory only");
    return false;
  }
  return false;
}

bool Preferences::Load() {
  sqlite3* const db = db_->handle;
  // Rollback journal with full sync: a commit is either wholly on disk or not at all.
  if (!Exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;")) return false;
  if (!Exec(db, "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, value NOT NULL)")) return false;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT key, value FROM prefs", -1, &st, nullptr) != SQLITE_OK) return false;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    const char* k = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    if (!k) continue;
    switch (sqlite3_column_type(st, 1)) {
      case SQLITE_INTEGER: values_[k] = static_cast<int>(sqlite3_column_int64(st, 1)); break;
      case SQLITE_FLOAT: values_[k] = static_cast<float>(sqlite3_column_double(st, 1)); break;
      case SQLITE_TEXT: values_[k] = std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))); break;
      default: break;
    }
  }
  sqlite3_finalize(st);
  return rc == SQLITE_DONE;
}

void Preferences::Close() {
  if (!db_) return;
  if (dirty()) Save();
  sqlite3_close(db_->handle);
  db_.reset();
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
  changed_.insert(key);
  deleted_.erase(key);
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

bool Preferences::Save() {
  if (!db_) {
    changed_.clear();
    deleted_.clear();
    clearAll_ = false;
    return false;
  }
  if (!dirty()) return true;
  sqlite3* const db = db_->handle;
  bool ok = Exec(db, "BEGIN IMMEDIATE");
  if (ok && clearAll_) ok = Exec(db, "DELETE FROM prefs");
  sqlite3_stmt* del = nullptr;
  sqlite3_stmt* put = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "DELETE FROM prefs WHERE key = ?1", -1, &del, nullptr) == SQLITE_OK;
  ok = ok && sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO prefs (key, value) VALUES (?1, ?2)", -1, &put,
                                nullptr) == SQLITE_OK;
  for (const auto& k : deleted_) {
    if (!ok) break;
    sqlite3_bind_text(del, 1, k.c_str(), -1, SQLITE_TRANSIENT);
    ok = sqlite3_step(del) == SQLITE_DONE;
    sqlite3_reset(del);
  }
  for (const auto& k : changed_) {
    if (!ok) break;
    const Value& v = values_.at(k);
    sqlite3_bind_text(put, 1, k.c_str(), -1, SQLITE_TRANSIENT);
    if (auto* i = std::get_if<int>(&v)) sqlite3_bind_int64(put, 2, *i);
    else if (auto* f = std::get_if<float>(&v)) sqlite3_bind_double(put, 2, *f);
    else sqlite3_bind_text(put, 2, std::get<std::string>(v).c_str(), -1, SQLITE_TRANSIENT);
    ok = sqlite3_step(put) == SQLITE_DONE;
    sqlite3_reset(put);
  }
  sqlite3_finalize(del);
  sqlite3_finalize(put);
  if (ok) ok = Exec(db, "COMMIT");
  if (!ok) {
    Log::Error(std::string("Preferences could not be saved: ") + sqlite3_errmsg(db));
    Exec(db, "ROLLBACK");
    return false;
  }
  changed_.clear();
  deleted_.clear();
  clearAll_ = false;
  return true;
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
