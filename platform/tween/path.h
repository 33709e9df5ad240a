#pragma once
// A path through way points, walked by arc length. The length table holds
// `resolution` samples per segment; lookups refine within a sample by Newton
// steps on the measured length, so the speed along the path stays even.
#include <vector>

#include "platform/tween/tween.h"

namespace engine::tween_detail {

class Path {
 public:
  void Set(std::vector<vec3> waypoints, PathType type, int resolution);
  // Puts `start` in front of the way points (offsetting them by it when relative)
  // and measures the path.
  void Start(const vec3& start, bool relative);
  void Clear();
  // Takes `room` for its length table when that holds more than its own; true when taken.
  bool TakeRoom(std::vector<float>& room);

  // The point at `progress` (0..1) of the path's length.
  vec3 At(float progress) const;
  float length() const { return lengths_.empty() ? 0.0f : lengths_.back(); }
  vec3 first() const { return points_.empty() ? vec3(0) : points_.front(); }
  vec3 last() const { return points_.empty() ? vec3(0) : points_.back(); }

 private:
  // `along` is the segment index plus the fraction within it.
  vec3 Point(float along) const;
  vec3 Slope(float along) const;                 // d Point / d along
  float ArcLength(float from, float to) const;  // within one sample interval

  std::vector<vec3> points_;
  std::vector<float> lengths_;  // arc length at each sample, from 0
  PathType type_ = PathType::Linear;
  int resolution_ = 10;
};

}  // namespace engine::tween_detail
