#pragma once
// The game's sounds, as recipes. Each renders exactly Frames(seconds) samples.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/soundgen/synth.h"

namespace soundgen {

struct Recipe {
  std::string name;    // the resource name the game plays, case included
  std::string folder;  // under Sounds/: "NonLanguage" or "MultiLanguage/English"
  double seconds;
  bool loops;          // seamless: the last sample runs on into the first
  Signal (*render)(std::size_t frames);
};

const std::vector<Recipe>& Recipes();
// The recipe's samples as written to its file.
std::vector<std::int16_t> RenderPcm(const Recipe& recipe);

}  // namespace soundgen
