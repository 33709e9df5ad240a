/*
 * Every line goes through Log::Write, which stamps it with the current frame, counts it by level
 * and passes it to stderr, the open file and each living LogCapture. All of them share one
 * LogState, built on first use. Nothing here takes a lock and the sinks are spdlog's
 * single-threaded kind, so logging and captures belong on one thread.
 */
#include "platform/core/log.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>

#include "platform/core/engine.h"

namespace engine {
namespace {

struct LogState {
  std::shared_ptr<spdlog::logger> err;
  std::shared_ptr<spdlog::logger> file;
  bool toStderr = true;
  std::int64_t infos = 0;
  std::int64_t errors = 0;
  std::vector<LogCapture*> captures;

  LogState() {
    err = std::make_shared<spdlog::logger>("stderr", std::make_shared<spdlog::sinks::stderr_sink_st>());
    // Message only: Write puts the level and frame into the text itself.
    err->set_pattern("%v");
    err->set_level(spdlog::level::info);
  }
};

LogState& State() {
  static LogState s;
  return s;
}

std::int64_t CurrentFrame() {
  Engine* e = Engine::CurrentOrNull();
  // Without an engine, lines carry frame 0, so logging works before one exists.
  return e ? e->time().frameCount : 0;
}

}  // namespace

void Log::Info(std::string_view text) { Write(LogLevel::Info, text); }
void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }

void Log::Write(LogLevel level, std::string_view text) {
  LogState& s = State();
  const std::int64_t frame = CurrentFrame();
  (level == LogLevel::Error ? s.errors : s.infos)++;
  const char* name = level == LogLevel::Error ? "error" : "info";
  // Errors also go out through info(); the level is told by the tag. The text is an argument, not
  // the format, so braces in it print as they are.
  if (s.toStderr) s.err->info("[{}] {}", name, text);
  if (s.file) {
    s.file->info("{} {} {}", frame, name, text);
    // Flushed per line, so a later crash does not lose it in the buffer.
    s.file->flush();
  }
  for (LogCapture* c : s.captures) c->lines_.push_back({level, frame, std::string(text)});
}

bool Log::OpenFile(const std::string& path, std::string* error) {
  LogState& s = State();
  try {
    // The sink opens the file here and throws on failure; the handler then drops any earlier file
    // too.
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_st>(path, /*truncate=*/true);
    s.file = std::make_shared<spdlog::logger>("file", sink);
    s.file->set_pattern("%v");
    return true;
  } catch (const spdlog::spdlog_ex& ex) {
    if (error) *error = ex.what();
    s.file.reset();
    return false;
  }
}

void Log::CloseFile() { State().file.reset(); }
void Log::SetStderr(bool on) { State().toStderr = on; }
std::int64_t Log::InfoCount() { return State().infos; }
std::int64_t Log::ErrorCount() { return State().errors; }
void Log::ResetCounts() {
  State().infos = 0;
  State().errors = 0;
}

LogCapture::LogCapture() { State().captures.push_back(this); }
LogCapture::~LogCapture() { std::erase(State().captures, this); }

bool LogCapture::Contains(std::string_view text) const { return Count(text) > 0; }
int LogCapture::Count(std::string_view text) const {
  // Matches the whole text: "load" does not count a line "load done".
  return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& l) { return l.text == text; }));
}
int LogCapture::ErrorCount() const {
  return static_cast<int>(
      std::count_if(lines_.begin(), lines_.end(), [](const LogLine& l) { return l.level == LogLevel::Error; }));
}
std::vector<std::string> LogCapture::Texts() const {
  std::vector<std::string> out;
  for (const auto& l : lines_) out.push_back(l.text);
  return out;
}

}  // namespace engine
