#include "game/autoplay/hair_plan.h"

#include <algorithm>
#include <cmath>

#include "game/hair/hair_bones.h"
#include "game/hair/hair_movement.h"
#include "game/obstacles/blades.h"

namespace game {
using namespace engine;

namespace {

constexpr float kHorizon = 40.0f;    // along the track: what lies further on can wait
constexpr int kMostSteps = 1500;     // thirty seconds of physics steps ahead at most
constexpr float kHeadRoom = 0.3f;    // her head and the front of her hair ahead of her centre

}  // namespace

void HairPlan::Forget() {
  items_.clear();
  gatheredAt_ = waitingSince_ = -1;
  acceptedUntil_ = -1e9f;
  waiting_ = Wait::None;
}

void HairPlan::Gather(Engine& engine) {
  items_.clear();
  const int ground = LayerMask::NameToLayer("Ground");
  for (const auto& o : engine.objects()) {
    GameObject& go = *o;
    if (!go.activeInHierarchy()) continue;
    BladePath* path = go.GetComponent<BladePath>();
    if (!path) continue;  // what stands still is run through or has ground under it
    for (Collider* c : go.GetComponents<Collider>()) {
      if (!c->enabled()) continue;
      if (go.GetComponent<SawCutterController>() && c->isTrigger) items_.push_back({Kind::Saw, c, path});
      else if (ground >= 0 && go.layer() == ground && !c->isTrigger) items_.push_back({Kind::Bridge, c, path});
    }
  }
}

bool HairPlan::Clear(const Item& item, const vec3& at, float stepLength, float hairTrail, float& lo, float& hi) {
  const Collider* c = item.collider.get();
  const BladePath* path = item.path.get();
  if (!c || !path) return true;
  vec3 bLo, bHi;
  c->WorldBounds(bLo, bHi);
  const Settings& s = settings;
  if (item.kind == Kind::Bridge) {
    lo = bLo.z - s.edgeRoom;
    hi = bHi.z + s.edgeRoom;
  } else {
    lo = bLo.z - kHeadRoom;
    hi = bHi.z + hairTrail;
  }
  if (at.z > hi) return true;
  // Physics steps until she is in its way and out again; a step either side for the finger's
  // press and lift, which act a step late.
  const int first = std::max(0, static_cast<int>(std::floor((lo - at.z) / stepLength)) - 1);
  const int last = std::min(kMostSteps, static_cast<int>(std::ceil((hi - at.z) / stepLength)) + 2);
  path_.resize(static_cast<std::size_t>(last + 1));
  path->AxisPath(Time::fixedDeltaTime(), path_);
  vec3 axis(0);
  axis[path->axis()] = 1;
  const Transform* parent = path->transform().parent();
  const vec3 worldAxis = parent ? vec3(parent->localToWorldMatrix() * vec4(axis, 0.0f)) : axis;
  for (int k = first; k <= last; ++k) {
    const vec3 d = worldAxis * (path_[static_cast<std::size_t>(k)] - path_[0]);
    const float x0 = bLo.x + d.x, x1 = bHi.x + d.x;
    if (item.kind == Kind::Bridge) {
      if (x0 > at.x - s.footing || x1 < at.x + s.footing) return false;  // not under both her feet
    } else if (x0 < at.x + s.hairHalfWidth && x1 > at.x - s.hairHalfWidth) {
      return false;  // across her hair
    }
  }
  return true;
}

bool HairPlan::WantsToRun(Engine& engine, const CharacterMovementController& runner, double now) {
  if (runner.state() == States::Flying) return true;  // on a swing: hold on
  if (gatheredAt_ < 0 || now - gatheredAt_ > 0.5) {
    Gather(engine);
    gatheredAt_ = now;
  }
  const vec3 at = runner.transform().position();
  const float stepLength = std::max(1e-3f, runner.speed * Time::fixedDeltaTime());
  float longest = 1;
  if (const HairController* hair = HairController::instance.get())
    for (const Transform* strand : hair->transform().children()) longest = std::max(longest, strand->localScale().y);
  const float trail = settings.hairPerLength * longest;

  // The nearest thing ahead that would not be clear of her, and whether she stands on a bridge.
  const Item* blocking = nullptr;
  float blockLo = 0, blockHi = 0;
  bool onBridge = false;
  for (const Item& item : items_) {
    if (item.kind == Kind::Bridge && !settings.waitForBridges) continue;
    float lo = 0, hi = 0;
    const bool clear = Clear(item, at, stepLength, trail, lo, hi);
    if (at.z > hi || lo > at.z + kHorizon) continue;
    if (item.kind == Kind::Saw && lo <= acceptedUntil_) continue;
    if (item.kind == Kind::Bridge && at.z >= lo) onBridge = true;
    if (!clear && (!blocking || lo < blockLo)) {
      blocking = &item;
      blockLo = lo;
      blockHi = hi;
    }
  }
  if (!blocking || onBridge) {
    waiting_ = Wait::None;
    waitingSince_ = -1;
    return true;
  }
  // Up to where she stops short of it, with room for a step taken after the finger lifts; a
  // saw further off, as her hair swings on ahead of her when she stops.
  const float stopAt = blockLo - settings.stopShort - (blocking->kind == Kind::Saw ? trail : 0.0f);
  if (at.z + 2 * stepLength < stopAt) {
    waiting_ = Wait::None;
    waitingSince_ = -1;
    return true;
  }
  if (at.z >= blockLo) return true;  // in its way already: on is the only way out
  if (waitingSince_ < 0) waitingSince_ = now;
  if (blocking->kind == Kind::Saw && now - waitingSince_ > settings.sawPatience) {
    acceptedUntil_ = blockHi;  // it takes too long: she runs and lets it cut
    waiting_ = Wait::None;
    waitingSince_ = -1;
    return true;
  }
  waiting_ = blocking->kind == Kind::Bridge ? Wait::Bridge : Wait::Saw;
  return false;
}

}  // namespace game
