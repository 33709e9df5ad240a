#pragma once
// What the tests share: temporary folders with a real preferences file, frames
// and seconds stepped on an engine, objects built from scene text, and the
// headless driver's report read by field.
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/core.h"

namespace test_support {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, named after the running
// test, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& path() const { return path_; }
  fs::path operator/(const fs::path& name) const { return path_ / name; }
  // Writes `text` to a file of the folder, making the folders on its way; returns the file.
  fs::path Write(const fs::path& name, std::string_view text) const;

  // The folder's preferences file: a real SQLite store, as the engine keeps one.
  fs::path prefsFile() const { return path_ / "prefs.sqlite"; }
  // Opens the folder's preferences file as `engine`'s store; a failure of the test when it can't.
  void OpenPrefs(engine::Engine& engine) const;

 private:
  fs::path path_;
};

// A file's whole text; empty when it cannot be read.
std::string ReadText(const fs::path& file);

// How many captured log lines contain `part`.
int LinesWith(const engine::LogCapture& log, std::string_view part);

// Runs `count` frames of `dt` seconds each.
void StepFrames(engine::Engine& engine, int count, double dt = 1.0 / 60);
// Runs frames of `dt` seconds for `seconds` in all: the nearest whole number of frames,
// so a span that is a whole number of frames is stepped exactly.
void StepSeconds(engine::Engine& engine, double seconds, double dt = 1.0 / 60);

// Builds the objects of scene text (the scene file format) in `engine`; returns the roots.
// Text the loader refuses throws, which fails the test with the loader's message.
std::vector<engine::GameObject*> BuildScene(engine::Engine& engine, std::string_view json,
                                            const std::string& fileName = "scene.json");

// The headless driver's JSON report, read by field: fields are named by JSON
// pointer ("/frames", "/prefs/Coin"). A field that is missing, or of another
// kind than asked, reads as nothing.
class Report {
 public:
  static Report FromFile(const fs::path& file);
  static Report FromText(std::string_view text);
  // The report at the end of a run's standard output (a run without --report prints it there).
  static Report FromOutput(std::string_view output);

  // Empty when the report parsed; else what was wrong.
  const std::string& error() const { return error_; }
  bool Has(std::string_view pointer) const;
  std::optional<long long> Int(std::string_view pointer) const;
  std::optional<double> Number(std::string_view pointer) const;
  std::optional<std::string> Text(std::string_view pointer) const;
  std::optional<bool> Bool(std::string_view pointer) const;
  // The names of an object's fields, sorted.
  std::vector<std::string> Keys(std::string_view pointer) const;
  // The text the report was read from, for failure messages.
  const std::string& text() const { return text_; }

  struct Parsed;  // the JSON document; its type stays in report.cpp

 private:
  std::string text_;
  std::string error_;
  std::shared_ptr<const Parsed> parsed_;
};

std::ostream& operator<<(std::ostream& out, const Report& report);

}  // namespace test_support
