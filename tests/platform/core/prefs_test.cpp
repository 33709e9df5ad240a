// The preferences store on a real SQLite file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/core.h"
#include "tests/support/support.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

class PrefsTest : public ::testing::Test {
 protected:
  int FilesAside() const {
    int n = 0;
    for (auto& f : fs::directory_iterator(dir.path()))
      n += f.path().filename().string().find(".corrupt-") != std::string::npos;
    return n;
  }
  test_support::TempDir dir;
  const fs::path file = dir.prefsFile();
};

TEST_F(PrefsTest, SavedValuesComeBackWithTheirTypes) {
  {
    Preferences p;
    ASSERT_TRUE(p.Open(file));
    EXPECT_EQ(p.GetInt("CurrentLevel", 1), 1);  // defaults when absent
    EXPECT_EQ(p.GetString("CurrentLanguageString", "English"), "English");
    p.SetInt("CurrentLevel", 3);
    p.SetFloat("music_vol", 0.25f);
    p.SetString("UnloackedCharacters", "+Cat+Dog");
    p.SetInt("gone", 5);
    p.DeleteKey("gone");
    EXPECT_FALSE(p.HasKey("gone"));
    EXPECT_TRUE(p.Save());
    p.SetInt("unsaved", 9);  // saved on a normal close
  }
  Preferences p;
  ASSERT_TRUE(p.Open(file));
  EXPECT_EQ(p.GetInt("CurrentLevel"), 3);
  EXPECT_FLOAT_EQ(p.GetFloat("music_vol"), 0.25f);
  EXPECT_EQ(p.GetString("UnloackedCharacters"), "+Cat+Dog");
  EXPECT_EQ(p.GetInt("unsaved"), 9);
  EXPECT_FALSE(p.HasKey("gone"));
  EXPECT_EQ(p.GetInt("music_vol", -1), -1);  // read as another type: the default
  p.DeleteAll();
  p.SetInt("Coin", 150);
  p.Save();
  p.Close();
  Preferences q;
  q.Open(file);
  EXPECT_EQ(q.values().size(), 1u);
  EXPECT_EQ(q.GetInt("Coin"), 150);
}

TEST_F(PrefsTest, CorruptFileIsMovedAsideAndTheGameStartsOnDefaults) {
  std::ofstream(file) << "this is not a database, just some text that happens to be long enough to read";
  LogCapture log;
  Preferences p;
  EXPECT_TRUE(p.Open(file));
  EXPECT_EQ(log.ErrorCount(), 1);
  EXPECT_EQ(FilesAside(), 1);
  EXPECT_EQ(p.GetInt("CurrentLevel", 1), 1);
  p.SetInt("CurrentLevel", 2);
  EXPECT_TRUE(p.Save());
  p.Close();
  Preferences again;
  again.Open(file);
  EXPECT_EQ(again.GetInt("CurrentLevel"), 2);
}

TEST_F(PrefsTest, AKilledSaveLosesNothingSavedBefore) {
  {
    Preferences p;
    p.Open(file);
    p.SetInt("Coin", 150);
    for (int i = 0; i < 2000; ++i) p.SetInt("k" + std::to_string(i), 0);
    p.Save();
  }
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Saves generation after generation until killed.
    Preferences p;
    p.Open(file);
    for (int gen = 1;; ++gen) {
      for (int i = 0; i < 2000; ++i) p.SetInt("k" + std::to_string(i), gen);
      if (gen == 2) (void)!::write(ready[1], "x", 1);
      p.Save();
    }
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::usleep(3000);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  ASSERT_TRUE(WIFSIGNALED(status));

  LogCapture log;
  Preferences p;
  ASSERT_TRUE(p.Open(file));
  EXPECT_EQ(log.ErrorCount(), 0);
  EXPECT_EQ(FilesAside(), 0);
  EXPECT_EQ(p.GetInt("Coin"), 150);
  // Each save is whole: every key holds the same generation.
  const int gen = p.GetInt("k0", -1);
  EXPECT_GE(gen, 0);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(p.GetInt("k" + std::to_string(i), -1), gen) << i;
}

TEST_F(PrefsTest, DefaultLocationFollowsXdgDataHome) {
  ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  EXPECT_EQ(Preferences::DefaultPath(), dir / "hemline" / "prefs.sqlite");
  ::unsetenv("XDG_DATA_HOME");
  ::setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(Preferences::DefaultPath(), fs::path("/home/someone/.local/share/hemline/prefs.sqlite"));
}

TEST_F(PrefsTest, AStoreThatCannotBeWrittenKeepsWorkingInMemory) {
  LogCapture log;
  Preferences p;
  EXPECT_FALSE(p.Open("/proc/hemline-cannot-be-here/prefs.sqlite"));
  EXPECT_GE(log.ErrorCount(), 1);
  p.SetInt("Coin", 3);
  EXPECT_EQ(p.GetInt("Coin"), 3);
}

}  // namespace
