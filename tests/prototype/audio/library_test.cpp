// The sound library: lookup ignoring case, the language folder asked first,
// the language from the preferences, deferred reload and single loads.
#include "tests/prototype/audio/fixtures.h"

namespace audio_layer_test {
namespace {

// Checks how names resolve to clips through two tables, one for the chosen language and one free
// of language. The files have distinct lengths where it matters, so the length that comes back
// tells which file was found: "Shared" is 2.0 s in the English folder and 1.0 s in the
// language-free one. The constructor only writes files and does not boot, so each test can first
// set the preferences or add files, which must be in place before the tables load.
class LibraryTest : public AudioLayerTest {
 protected:
  LibraryTest() {
    Sound("Cut", 0.5);
    Sound("Shared", 1.0);
    LanguageSound("English", "LevelComplete", 2.5);
    LanguageSound("English", "Shared", 2.0);
    LanguageSound("Ukrainian", "LevelComplete", 1.5);
  }
  static float Length(const std::string& name) {
    const ClipRef clip = LanguageAudio::GetSoundByName(name);
    // No clip can have a negative length, so -1 marks a name that was not found.
    return clip ? clip->length() : -1.0f;
  }
};

TEST_F(LibraryTest, NamesIgnoreCaseAndTheLanguageFolderWins) {
  Boot();
  struct Case {
    const char* name;
    float length;  // -1: none
  };
  const Case cases[] = {
      {"LevelComplete", 2.5f}, {"levelcomplete", 2.5f}, {"LEVELCOMPLETE", 2.5f}, {"lEVELcOMPLETE", 2.5f},
      {"Shared", 2.0f},        {"cut", 0.5f},           {"missing", -1.0f},     {"", -1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(Length(c.name), c.length);
  }
  // The key ignores case, but the clip keeps the spelling of its file.
  EXPECT_EQ(LanguageAudio::GetSoundByName("levelcomplete")->name(), "LevelComplete");
}

TEST_F(LibraryTest, LanguageFolderComesFromThePreferences) {
  struct Case {
    const char* stored;  // null: the key is absent
    const char* language;
    float levelComplete;
  };
  // The row without a stored language must come first, since the later rows leave the key set in
  // the same preferences. An unknown language is kept as it is, with no fall back to English.
  const Case cases[] = {{nullptr, "English", 2.5f}, {"Ukrainian", "Ukrainian", 1.5f}, {"Klingon", "Klingon", -1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    if (c.stored) engine.prefs().SetString("CurrentLanguageString", c.stored);
    Boot();
    EXPECT_EQ(LanguageAudio::GetLanguageName(), c.language);
    EXPECT_FLOAT_EQ(Length("LevelComplete"), c.levelComplete);
    EXPECT_FLOAT_EQ(Length("Cut"), 0.5f);
  }
}

TEST_F(LibraryTest, ResourceThatIsNoSoundShadowsTheClipOfTheOtherFolder) {
  // The temporary stream closes at the end of this statement, so the file is complete before Boot
  // loads the folder.
  std::ofstream(root() / "Sounds/MultiLanguage/English/Cut.txt") << "not a sound";
  Boot();
  // The language table has the key "cut" without a clip. The lookup stops at that key and never
  // reaches the 0.5 s sound.
  EXPECT_EQ(LanguageAudio::GetSoundByName("Cut"), nullptr);
  ASSERT_TRUE(LanguageAudio::languageSounds->has_value());
  EXPECT_TRUE((*LanguageAudio::languageSounds)->count("cut"));
  engine::LogCapture log;
  EXPECT_EQ(AudioController::PlaySound("Cut"), 0.0f);
  EXPECT_TRUE(log.Contains("Не знайдено звука"));
}

TEST_F(LibraryTest, DeferredReloadReplacesTheLanguageTableAtTheNextUpdate) {
  Boot();
  engine.prefs().SetString("CurrentLanguageString", "Ukrainian");
  engine.time().timeScale = 0;  // the reload does not wait for game time
  LanguageAudio::LoadSounds(true);
  // Until the next update the old English table keeps answering.
  EXPECT_FLOAT_EQ(Length("LevelComplete"), 2.5f);
  EXPECT_FLOAT_EQ(Length("Shared"), 2.0f);
  Run(kFrame);
  EXPECT_FLOAT_EQ(Length("LevelComplete"), 1.5f);
  EXPECT_FLOAT_EQ(Length("Shared"), 1.0f);  // no longer shadowed; the language-free table stays
  EXPECT_FLOAT_EQ(Length("Cut"), 0.5f);

  LanguageAudio::ReleaseLanguageSounds();
  EXPECT_FLOAT_EQ(Length("LevelComplete"), -1.0f);
}

TEST_F(LibraryTest, BeforeInitNothingResolvesAndSingleLoadsKeyByTheRequestedName) {
  EXPECT_EQ(LanguageAudio::GetSoundByName("Cut"), nullptr);
  Sound("Sub/Extra", 0.75);
  // The subfolder helps find the file but is not part of the key, so "EXTRA" resolves and
  // "Sub/Extra" does not.
  LanguageAudio::LoadSoundByName("Extra", false, "Sub");
  EXPECT_FLOAT_EQ(Length("EXTRA"), 0.75f);
  EXPECT_FLOAT_EQ(Length("Sub/Extra"), -1.0f);
  LanguageAudio::LoadSoundByName("LevelComplete");
  EXPECT_FLOAT_EQ(Length("levelcomplete"), 2.5f);
  EXPECT_EQ(LanguageAudio::GetPath("Sounds/NonLanguage/", "Extra", "Sub"), "Sounds/NonLanguage/Sub/Extra");
  EXPECT_EQ(LanguageAudio::GetPath("Sounds/NonLanguage/", "Extra", ""), "Sounds/NonLanguage/Extra");
}

TEST_F(LibraryTest, NamesEqualButForCaseKeepTheFirstWithAnErrorLine) {
  Sound("Sub/cut", 0.25);
  // Starts before Boot, because the clash is reported while the folder loads.
  engine::LogCapture log;
  Boot();
  EXPECT_FLOAT_EQ(Length("Cut"), 0.5f);  // "Sounds/NonLanguage/Cut" sorts first
  EXPECT_EQ(log.ErrorCount(), 1);
  // Loading the folder again reports only the real clash again, not every file.
  LanguageAudio::LoadSounds(false, false);
  EXPECT_EQ(log.ErrorCount(), 2);
  EXPECT_FLOAT_EQ(Length("Cut"), 0.5f);
}

}  // namespace
}  // namespace audio_layer_test
