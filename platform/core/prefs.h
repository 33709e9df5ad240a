#pragma once
// The persistent key-value preferences store (integers, floats, texts) on a
// SQLite file. Changes live in memory until Save(), which writes them all in
// one transaction; a crash during a save leaves the last saved state intact.
//
// Several copies of the game may share one file: each save writes only the keys
// its copy changed, so the last write of each key wins and nothing else is lost.
// A file that is busy or cannot be written is never taken for corrupt: the run's
// values stay in memory and the next save tries again.
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace engine {

class Preferences {
 public:
  using Value = std::variant<int, float, std::string>;

  Preferences();  // in memory only, never written
  ~Preferences();
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;

  // Opens (or creates) the store at `path`. A file SQLite finds corrupt or not a
  // database is moved aside (its journal with it) with one error line and the store
  // starts empty. Returns false when the file cannot be used now (a folder that
  // cannot be made, a store locked past the busy timeout); the store then keeps
  // working in memory and each save tries the file again.
  bool Open(const std::filesystem::path& path);
  void Close();  // saves first
  bool isOpen() const { return db_ != nullptr; }
  // How long an open or a save waits for another copy's transaction (default 2 s).
  void SetBusyTimeout(std::chrono::milliseconds timeout) { busyTimeout_ = timeout; }
  const std::filesystem::path& path() const { return path_; }

  int GetInt(const std::string& key, int fallback = 0) const;
  float GetFloat(const std::string& key, float fallback = 0.0f) const;
  std::string GetString(const std::string& key, const std::string& fallback = "") const;
  void SetInt(const std::string& key, int value) { Set(key, value); }
  void SetFloat(const std::string& key, float value) { Set(key, value); }
  void SetString(const std::string& key, const std::string& value) { Set(key, value); }
  bool HasKey(const std::string& key) const { return values_.count(key) > 0; }
  void DeleteKey(const std::string& key);
  void DeleteAll();
  // Writes every change since the last save in one transaction, retrying while another
  // copy holds the file. False when it could not: the changes stay and the next save
  // tries again (the first failure is logged, later ones only once it works again).
  bool Save();
  bool dirty() const { return clearAll_ || !changed_.empty() || !deleted_.empty(); }

  const std::map<std::string, Value>& values() const { return values_; }

  // The default location: $XDG_DATA_HOME (else ~/.local/share) / hemline / prefs.sqlite.
  static std::filesystem::path DefaultPath();

 private:
  void Set(const std::string& key, Value v);
  enum class Attempt { Ok, Corrupt, Busy, Failed };
  Attempt Connect(std::string& why);
  bool Attach();
  bool Write(std::string& why, bool& busy);
  void Disconnect();
  void ReportFailure(const std::string& what);
  void ForgetChanges();


 public:
  struct Connection;  // the open SQLite file; its type stays in prefs.cpp

 private:
  std::unique_ptr<Connection> db_;
  std::filesystem::path path_;
  std::map<std::string, Value> values_;
  std::set<std::string> changed_;
  std::set<std::string> deleted_;
  static constexpr std::size_t kSpareKeys = 32;
  std::vector<std::set<std::string>::node_type> spareKeys_;
  bool clearAll_ = false;
  bool failing_ = false;  // the last open or save failed and said so
  std::chrono::milliseconds busyTimeout_{2000};
};

// The running engine's store, by the names the game uses.
class Prefs {
 public:
  static int GetInt(const std::string& key, int fallback = 0);
  static float GetFloat(const std::string& key, float fallback = 0.0f);
  static std::string GetString(const std::string& key, const std::string& fallback = "");
  static void SetInt(const std::string& key, int value);
  static void SetFloat(const std::string& key, float value);
  static void SetString(const std::string& key, const std::string& value);
  static bool HasKey(const std::string& key);
  static void DeleteKey(const std::string& key);
  static void DeleteAll();
  static void Save();
};

}  // namespace engine
