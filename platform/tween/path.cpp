/*
 * Turns way points into a line or smooth curve that can be asked for the point at a share of its
 * length. The way points are stored first, then joined to a start position and measured into a
 * table of running arc lengths. A lookup searches that table, guesses a position between two
 * samples and corrects it with the curve's slope. Before measuring, lookups give the first point,
 * or zero without points.
 */
#include "platform/tween/path.h"

#include <algorithm>
#include <cmath>

namespace engine::tween_detail {

void Path::Set(std::vector<vec3> waypoints, PathType type, int resolution) {
  points_ = std::move(waypoints);
  type_ = type;
  resolution_ = std::max(1, resolution);
  lengths_.clear();
}

void Path::Clear() {
  points_.clear();
  lengths_.clear();
}

bool Path::TakeRoom(std::vector<float>& room) {
  // Only a larger buffer is worth the swap; the caller is left with the smaller one, emptied.
  if (room.capacity() <= lengths_.capacity()) return false;
  lengths_.clear();
  lengths_.swap(room);
  return true;
}

void Path::Start(const vec3& start, bool relative) {
  // The offset comes first because the check below compares absolute points: a relative first way
  // point of (0,0,0) becomes `start` itself and is not doubled.
  if (relative)
    for (vec3& p : points_) p += start;
  // Callers often pass the current position as the first way point.
  if (!points_.empty() && glm::length(points_.front() - start) < 1e-4f) points_.front() = start;
  else points_.insert(points_.begin(), start);

  lengths_.clear();
  const int segments = static_cast<int>(points_.size()) - 1;
  if (segments < 1) return;
  // Three points at resolution 10 make 2 segments, 20 samples and 21 entries.
  const int samples = segments * resolution_;
  lengths_.reserve(static_cast<std::size_t>(samples) + 1);
  lengths_.push_back(0);
  const float step = 1.0f / static_cast<float>(resolution_);
  for (int i = 1; i <= samples; ++i)
    lengths_.push_back(lengths_.back() + ArcLength(static_cast<float>(i - 1) * step, static_cast<float>(i) * step));
}

vec3 Path::Point(float along) const {
  const int last = static_cast<int>(points_.size()) - 1;
  // Needs at least two points, which At ensures through the table's size. The clamp puts the very
  // end into the last segment: with 4 points, along 3 gives seg 2 and t 1.
  const int seg = std::clamp(static_cast<int>(std::floor(along)), 0, last - 1);
  const float t = along - static_cast<float>(seg);
  const vec3& p1 = points_[static_cast<std::size_t>(seg)];
  const vec3& p2 = points_[static_cast<std::size_t>(seg + 1)];
  if (type_ == PathType::Linear) return p1 + (p2 - p1) * t;
  // Uniform Catmull-Rom; beyond the ends the control point is the neighbour reflected.
  const vec3 p0 = seg > 0 ? points_[static_cast<std::size_t>(seg - 1)] : 2.0f * p1 - p2;
  const vec3 p3 = seg + 2 <= last ? points_[static_cast<std::size_t>(seg + 2)] : 2.0f * p2 - p1;
  const float t2 = t * t;
  const float t3 = t2 * t;
  return 0.5f * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                 (3.0f * p1 - p0 - 3.0f * p2 + p3) * t3);
}

vec3 Path::Slope(float along) const {
  const int last = static_cast<int>(points_.size()) - 1;
  const int seg = std::clamp(static_cast<int>(std::floor(along)), 0, last - 1);
  const float t = along - static_cast<float>(seg);
  const vec3& p1 = points_[static_cast<std::size_t>(seg)];
  const vec3& p2 = points_[static_cast<std::size_t>(seg + 1)];
  if (type_ == PathType::Linear) return p2 - p1;
  const vec3 p0 = seg > 0 ? points_[static_cast<std::size_t>(seg - 1)] : 2.0f * p1 - p2;
  const vec3 p3 = seg + 2 <= last ? points_[static_cast<std::size_t>(seg + 2)] : 2.0f * p2 - p1;
  return 0.5f * ((p2 - p0) + 2.0f * (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t +
                 3.0f * (3.0f * p1 - p0 - 3.0f * p2 + p3) * t * t);
}

// Five-point Gauss-Legendre quadrature of the speed.
float Path::ArcLength(float from, float to) const {
  constexpr float kNodes[5] = {0.0f, -0.5384693101f, 0.5384693101f, -0.9061798459f, 0.9061798459f};
  constexpr float kWeights[5] = {0.5688888889f, 0.4786286705f, 0.4786286705f, 0.2369268851f, 0.2369268851f};
  // Maps the nodes from -1..1 onto from..to. The weights add up to 2, so a constant speed v gives
  // v * (to - from).
  const float half = (to - from) / 2;
  const float mid = (to + from) / 2;
  float sum = 0;
  for (int i = 0; i < 5; ++i) sum += kWeights[i] * glm::length(Slope(mid + half * kNodes[i]));
  return sum * half;
}

vec3 Path::At(float progress) const {
  if (lengths_.size() < 2) return first();
  const float total = lengths_.back();
  if (total <= 0) return first();
  if (!(progress > 0)) return points_.front();
  if (progress >= 1) return points_.back();
  const float s = progress * total;
  // Starting at the second entry keeps j - 1 valid. With lengths 0, 2, 5 and s = 3, j is 2 and the
  // first guess lies a third of the way through the second sample.
  const auto it = std::lower_bound(lengths_.begin() + 1, lengths_.end(), s);
  const std::size_t j = static_cast<std::size_t>(it - lengths_.begin());
  if (j >= lengths_.size()) return points_.back();
  const float span = lengths_[j] - lengths_[j - 1];
  const float step = 1.0f / static_cast<float>(resolution_);
  const float lo = static_cast<float>(j - 1) * step;
  const float hi = lo + step;
  float along = lo + (span > 0 ? (s - lengths_[j - 1]) / span : 0.0f) * step;
  for (int i = 0; i < 3; ++i) {  // Newton: the arc length up to `along` should be s
    const float speed = glm::length(Slope(along));
    // The slope can vanish where way points coincide; the guess is then kept rather than divided
    // by almost nothing.
    if (!(speed > 1e-6f)) break;
    along = std::clamp(along - (lengths_[j - 1] + ArcLength(lo, along) - s) / speed, lo, hi);
  }
  return Point(along);
}

}  // namespace engine::tween_detail
