#pragma once
// The engine's log: information and error levels, to stderr and optionally a
// file, each line tagged with its frame. Tests capture lines with LogCapture.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Error };

struct LogLine {
  LogLevel level;
  std::int64_t frame;
  std::string text;
};

class Log {
 public:
  static void Info(std::string_view text);
  static void Error(std::string_view text);
  static void Write(LogLevel level, std::string_view text);

  // Sends every line to `path` as well (replacing an earlier file). Returns false with a reason if it cannot open.
  static bool OpenFile(const std::string& path, std::string* error = nullptr);
  static void CloseFile();
  static void SetStderr(bool on);

  static std::int64_t InfoCount();
  static std::int64_t ErrorCount();
  static void ResetCounts();
};

// Collects the log lines written while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogLine>& lines() const { return lines_; }
  bool Contains(std::string_view text) const;
  int Count(std::string_view text) const;
  int ErrorCount() const;
  std::vector<std::string> Texts() const;
  void Clear() { lines_.clear(); }

 private:
  friend class Log;
  std::vector<LogLine> lines_;
};

}  // namespace engine
