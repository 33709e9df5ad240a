// Temporary folders, file text and captured log lines.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "tests/support/support.h"

namespace test_support {

namespace {

// "hemline-<suite>-<test>-" with anything that is not a letter or digit as '-'.
std::string Prefix() {
  std::string name = "hemline-";
  // Outside a running test there is no info, and the prefix stays "hemline-".
  if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
    name += std::string(info->test_suite_name()) + "-" + info->name() + "-";
  // The cast matters: isalnum is undefined for a negative char.
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
  return name;
}

}  // namespace

TempDir::TempDir() {
  // mkdtemp needs the six X at the end and overwrites them in place, so pattern holds the real
  // path afterwards.
  std::string pattern = (fs::temp_directory_path() / (Prefix() + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder like " + pattern);
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code remove_all reports a failure there instead of throwing out of the
  // destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

fs::path TempDir::Write(const fs::path& name, std::string_view text) const {
  const fs::path file = path_ / name;
  // Lets name contain subfolders that do not exist yet.
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << text;
  if (!out) ADD_FAILURE() << "cannot write " << file;
  return file;
}

void TempDir::OpenPrefs(engine::Engine& engine) const {
  // A failure marks the test as failed but lets it go on.
  EXPECT_TRUE(engine.prefs().Open(prefsFile())) << "cannot open the preferences file " << prefsFile();
}

std::string ReadText(const fs::path& file) {
  // A file that cannot be opened gives an empty string, not an error.
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int LinesWith(const engine::LogCapture& log, std::string_view part) {
  int n = 0;
  // Counts lines, not occurrences: a line holding part twice adds 1.
  for (const engine::LogLine& line : log.lines()) n += line.text.find(part) != std::string::npos;
  return n;
}

}  // namespace test_support
