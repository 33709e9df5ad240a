// The packaged resource folder and its refusal of paths that leave it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/data/data.h"
#include "tests/support/support.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Looks up packaged files by a path without extension, in a main Resources folder with an overlay
// folder laid over it. SetUp builds both folders in a temporary directory, along with a file
// outside them that no lookup may reach. The tests then ask for names that must be found, and for
// paths and a link that must be refused with a message.
class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root / "assets/Resources/Sounds/NonLanguage");
    fs::create_directories(root / "assets/Resources/Sounds/MultiLanguage/English");
    fs::create_directories(root / "generated/Sounds/NonLanguage");
    std::ofstream(root / "assets/Resources/Sounds/NonLanguage/Cut.wav") << "x";
    std::ofstream(root / "assets/Resources/Sounds/NonLanguage/Cut.txt") << "x";
    std::ofstream(root / "assets/Resources/Sounds/MultiLanguage/English/Hello.wav") << "x";
    std::ofstream(root / "generated/Sounds/NonLanguage/UIClick.wav") << "x";
    std::ofstream(root / "secret.wav") << "x";
    // The link has a harmless name inside the folder, so a check of the path text alone would
    // accept it; the lookup must follow it to see where it leads.
    fs::create_symlink(root / "secret.wav", root / "assets/Resources/Sounds/NonLanguage/Sneaky.wav");
    DataPaths::SetAssetsRoot(root / "assets");
    // Added after the root is set; UIClick exists only here, so finding it shows that the overlay
    // is searched.
    DataPaths::AddResourceOverlay(root / "generated");
  }
  test_support::TempDir dir;
  const fs::path root = dir.path();
};

TEST_F(ResourcesTest, FindsByPathWithoutExtensionAcrossOverlays) {
  std::string error;
  auto cut = Resources::Find("Sounds/NonLanguage/Cut", {".wav"}, error);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->name, "Cut");
  EXPECT_EQ(cut->file.extension(), ".wav");
  EXPECT_TRUE(Resources::Find("Sounds/NonLanguage/UIClick", {".wav"}, error));
  EXPECT_FALSE(Resources::Find("Sounds/NonLanguage/cut", {".wav"}, error));  // names are case-sensitive on disk
  auto all = Resources::FindAll("Sounds", {".wav"}, error);
  std::vector<std::string> paths;
  for (auto& e : all) paths.push_back(e.path);
  // The list is sorted by path across both folders. Cut.txt is missing because of its extension,
  // and the link Sneaky is left out as well.
  EXPECT_EQ(paths, (std::vector<std::string>{"Sounds/MultiLanguage/English/Hello", "Sounds/NonLanguage/Cut",
                                             "Sounds/NonLanguage/UIClick"}));
}

TEST_F(ResourcesTest, PathsThatLeaveTheFolderAreRefused) {
  // Covers parent steps at the start and in the middle, absolute paths, backslashes and a drive
  // letter.
  const char* bad[] = {"../secret", "Sounds/../../secret", "/etc/passwd", "Sounds\\..\\x", "..", "C:/x"};
  for (const char* p : bad) {
    std::string error;
    EXPECT_FALSE(Resources::IsSafePath(p)) << p;
    EXPECT_FALSE(Resources::Find(p, {}, error)) << p;
    EXPECT_NE(error.find("leaves the resource folder"), std::string::npos) << p;
    std::string e2;
    EXPECT_TRUE(Resources::FindAll(p, {}, e2).empty()) << p;
    EXPECT_FALSE(e2.empty()) << p;
    std::string e3;
    EXPECT_FALSE(DataPaths::Resolve(p, e3)) << p;
  }
  // A link inside the folder that points out of it is refused too.
  std::string error;
  EXPECT_FALSE(Resources::Find("Sounds/NonLanguage/Sneaky", {".wav"}, error));
  EXPECT_NE(error.find("outside"), std::string::npos);
  // Two dots only count as a parent step when they are the whole part between slashes, so a name
  // that merely begins with them is allowed.
  EXPECT_TRUE(Resources::IsSafePath("Sounds/NonLanguage/..hidden"));
}

}  // namespace
