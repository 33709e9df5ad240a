#pragma once
// Membership of a group in the controller's group lists (private to prototype/audio).
#include <algorithm>

#include "prototype/audio/audio_layer.h"

namespace Prototype::AudioCore::detail {

inline bool IsSingle(StreamGroup group) {
  const auto& single = *AudioController::singleStream;
  return std::find(single.begin(), single.end(), group) != single.end();
}

inline bool IsMusicLike(StreamGroup group) {
  const auto& music = *AudioController::musicLikeStreams;
  return std::find(music.begin(), music.end(), group) != music.end();
}

}  // namespace Prototype::AudioCore::detail
