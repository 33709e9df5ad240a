#include "game/autoplay/autoplay.h"

#include <algorithm>
#include <cmath>

#include "game/character/character.h"
#include "game/character/character_movement.h"
#include "game/character/input_handler.h"
#include "game/flow/game_manager.h"
#include "game/hair/hair_movement.h"
#include "game/obstacles/blades.h"
#include "game/obstacles/swing.h"
#include "game/train/cloth_train.h"
#include "game/train/pickups.h"
#include "game/ui/level_ui_manager.h"
#include "platform/ads/ads.h"
#include "platform/ui/ui.h"

namespace game {
using namespace engine;

namespace {

constexpr float kDeath = 1e6f;         // a cell with no ground under her
constexpr float kCut = 2000.0f;        // a blade across the train
constexpr float kSegment = 300.0f;     // a piece of train to take
constexpr float kColour = 15.0f;       // a colour to take, for the look of it
constexpr float kSwing = 1e5f;         // a swing's trigger: the way over a gap
constexpr float kLaneChange = 0.6f;    // per lane moved, so she does not weave for nothing
constexpr float kTrainHalfWidth = 0.5f;
constexpr float kBodyHalfWidth = 0.35f;
constexpr float kFeetMargin = 0.2f;    // ground she needs either side of her centre
constexpr float kBladeReach = 0.35f;   // along the track, around a blade's box
constexpr float kTrainTop = 0.9f;      // a blade whose lowest edge is higher passes over the train
constexpr float kSegmentLength = 0.9f;
constexpr float kNearMiss = 0.4f;      // clearance below this still costs a little
constexpr double kFirstTapDelay = 0.4; // seconds on the real clock after a scene appears
constexpr double kRetapAfter = 0.5;    // seconds a tap may wait for the run to start
constexpr std::size_t kSpareItems = 64;  // room for colliders made after the load
constexpr std::size_t kSpareBlades = 4;    // and for blades among them
constexpr std::size_t kPlanCells = 4096; // rows times lanes of a wide, fast track

bool Overlaps(float lo, float hi, float a, float b) { return a <= hi && b >= lo; }

}  // namespace

Autoplay::Autoplay(Engine& engine) : engine_(engine) { engine.System<InputSystem>().SetSource(this); }

Autoplay::~Autoplay() {
  if (InputSystem* input = engine_.FindSystem<InputSystem>(); input && input->source() == this) input->SetSource(nullptr);
}

void Autoplay::AfterSceneLoad() {
  sceneLoaded_ = true;
  items_.clear();
  Reserve(engine_);
  gatheredAt_ = plannedAt_ = -1;
  hair.Forget();
  revived_ = false;
  // A finger held across a load is not a press the new scene saw begin: lift and press again.
  if (down_) resetFinger_ = true;
}

// The planning buffers get their room while the scene loads, so a run's looks and plans reuse
// it: room for every collider the scene has and some made later, and a blade's path as long as
// the slowest runner with the longest train looks ahead.
void Autoplay::Reserve(Engine& engine) {
  std::size_t colliders = 0, blades = 0;
  const int cutter = LayerMask::NameToLayer("Cutter");
  for (const auto& o : engine.objects()) {
    colliders_.clear();
    o->GetComponents(colliders_);
    colliders += colliders_.size();
    if (cutter >= 0 && o->layer() == cutter) blades += colliders_.size();
  }
  colliders_.clear();
  colliders_.reserve(16);
  const std::size_t room = colliders + kSpareItems;
  items_.reserve(room);
  for (std::vector<Box>* boxes : {&ground_, &segments_, &colours_, &swings_}) boxes->reserve(room);
  const auto samples = static_cast<std::size_t>(
      std::ceil((settings.horizonSeconds + 15 * kSegmentLength + 0.1f) / std::max(1e-3f, Time::fixedDeltaTime()))) + 1;
  bladePath_.reserve(samples);
  hazards_.reserve(blades + kSpareItems);
  while (hazards_.size() < blades + kSpareBlades) {
    Hazard& h = hazards_.emplace_back();
    h.offsets.reserve(samples);
    h.spans.reserve(samples);
  }
  best_.reserve(kPlanCells);
  next_.reserve(kPlanCells);
}

void Autoplay::Gather(Engine& engine) {
  items_.clear();
  const int ground = LayerMask::NameToLayer("Ground");
  const int cutter = LayerMask::NameToLayer("Cutter");
  for (const auto& o : engine.objects()) {
    GameObject& go = *o;
    if (!go.activeInHierarchy()) continue;
    colliders_.clear();
    go.GetComponents(colliders_);
    for (Collider* c : colliders_) {
      if (!c->enabled()) continue;
      Item item{Kind::Ground, c, {}, {}};
      if (go.GetComponent<SegmentPickUp>() || (c->isTrigger && go.CompareTag("HairAdder"))) item.kind = Kind::Segment;
      else if (go.GetComponent<CollectableHairPiecesController>()) item.kind = Kind::Colour;
      else if (go.GetComponent<TriggerSwingController>()) item.kind = Kind::Swing;
      else if (go.layer() == cutter && cutter >= 0) {
        item.kind = Kind::Blade;
        item.blade = go.GetComponentInParent<BladePath>();
        item.trap = go.GetComponentInParent<TrapController>();
      } else if (go.layer() == ground && ground >= 0 && !c->isTrigger) item.kind = Kind::Ground;
      else continue;
      items_.push_back(std::move(item));
    }
  }
}

void Autoplay::Plan(const Character& character) {
  const CharacterMovement* movement = character.movement();
  if (!movement) return;
  const vec3 at = character.transform().position();
  const vec2 limits = movement->shiftLimits();
  const float lo = std::min(limits.x, limits.y), hi = std::max(limits.x, limits.y);
  const float speed = std::max(1.0f, movement->forwardMovespeed());
  const Settings& s = settings;
  const int lanes = std::max(1, static_cast<int>(std::floor((hi - lo) / s.laneWidth + 1e-3f)) + 1);
  const float laneStep = lanes > 1 ? (hi - lo) / static_cast<float>(lanes - 1) : 0.0f;
  const int rows = std::max(2, static_cast<int>(std::ceil(speed * s.horizonSeconds / s.rowLength)) + 1);
  const float rowTime = s.rowLength / speed;
  const int reach = std::max(1, static_cast<int>(std::round(s.lateralSpeed * rowTime / std::max(laneStep, 1e-3f))));
  const ClothController* cloth = character.clothController();
  const int segments = cloth ? cloth->segmentsCount() : 0;
  const int maxSegments = cloth ? cloth->maxSegments() : 15;
  const float trainTime = static_cast<float>(segments) * kSegmentLength / speed + 0.1f;
  const float zEnd = at.z + static_cast<float>(rows) * s.rowLength;

  // What lies ahead, as boxes; blades also where they will be, step by step.
  ground_.clear();
  segments_.clear();
  colours_.clear();
  swings_.clear();
  const float step = std::max(1e-3f, Time::fixedDeltaTime());
  const int samples = static_cast<int>(std::ceil((s.horizonSeconds + trainTime) / step)) + 1;
  std::size_t hazardCount = 0;
  for (const Item& item : items_) {
    const Collider* c = item.collider.get();
    if (!c || !c->enabled() || !c->gameObject().activeInHierarchy()) continue;
    Box b;
    c->WorldBounds(b.lo, b.hi);
    if (b.hi.z < at.z - 2.0f || b.lo.z > zEnd + 1.0f) continue;
    switch (item.kind) {
      case Kind::Ground:
        if (b.hi.y < at.y + 1.0f) ground_.push_back(b);  // taller boxes are walls, not floor
        break;
      case Kind::Segment: segments_.push_back(b); break;
      case Kind::Colour: colours_.push_back(b); break;
      case Kind::Swing: {
        const auto* trigger = c->gameObject().GetComponent<TriggerSwingController>();
        if (!trigger || !trigger->handled()) swings_.push_back(b);
        break;
      }
      case Kind::Blade: {
        if (segments == 0) break;  // nothing of hers to cut
        if (hazards_.size() <= hazardCount) hazards_.emplace_back();
        Hazard& h = hazards_[hazardCount++];
        h.box = b;
        h.offsets.assign(static_cast<std::size_t>(samples), vec3(0));
        if (const BladePath* blade = item.blade.get()) {
          std::vector<float>& path = bladePath_;
          path.resize(static_cast<std::size_t>(samples));
          blade->AxisPath(step, path);
          const Transform* parent = blade->transform().parent();
          vec3 axis(0);
          axis[blade->axis()] = 1;
          const vec3 worldAxis = parent ? vec3(parent->localToWorldMatrix() * vec4(axis, 0.0f)) : axis;
          for (int k = 0; k < samples; ++k) h.offsets[static_cast<std::size_t>(k)] = worldAxis * (path[static_cast<std::size_t>(k)] - path[0]);
        } else if (const TrapController* trap = item.trap.get()) {
          const vec3 now = trap->transform().position();
          for (int k = 0; k < samples; ++k)
            h.offsets[static_cast<std::size_t>(k)] = trap->PositionAfter(static_cast<float>(k) * step) - now;
        }
        break;
      }
    }
  }

  // Costs, then the cheapest way through them from the far end back.
  const auto cells = static_cast<std::size_t>(rows * lanes);
  best_.assign(cells, 0.0f);
  next_.assign(cells, -1);
  for (int r = rows - 1; r >= 0; --r) {
    const float z = at.z + static_cast<float>(r) * s.rowLength;
    const float t = static_cast<float>(r) * rowTime;
    const int k0 = static_cast<int>(t / step), k1 = std::min(samples - 1, static_cast<int>((t + trainTime) / step));
    // Where each blade can be while her train passes this row: its x extents at the steps it
    // is low enough and near enough in z, overlapping ones joined.
    for (std::size_t hz = 0; hz < hazardCount; ++hz) {
      Hazard& h = hazards_[hz];
      h.spans.clear();
      for (int k = k0; k <= k1; ++k) {
        const vec3& d = h.offsets[static_cast<std::size_t>(k)];
        if (h.box.lo.y + d.y >= kTrainTop + at.y || z < h.box.lo.z + d.z - kBladeReach || z > h.box.hi.z + d.z + kBladeReach) continue;
        const float a = h.box.lo.x + d.x, b = h.box.hi.x + d.x;
        if (!h.spans.empty() && a <= h.spans.back().y && b >= h.spans.back().x) {
          h.spans.back().x = std::min(h.spans.back().x, a);
          h.spans.back().y = std::max(h.spans.back().y, b);
        } else {
          h.spans.push_back(vec2(a, b));
        }
      }
    }
    for (int i = 0; i < lanes; ++i) {
      const float x = lo + static_cast<float>(i) * laneStep;
      float cost = 0;
      bool terminal = false;
      bool feetL = false, feetR = false;
      for (const Box& b : ground_) {
        if (z < b.lo.z || z > b.hi.z) continue;
        feetL = feetL || (x - kFeetMargin >= b.lo.x && x - kFeetMargin <= b.hi.x);
        feetR = feetR || (x + kFeetMargin >= b.lo.x && x + kFeetMargin <= b.hi.x);
      }
      for (const Box& b : swings_)
        if (z >= b.lo.z && z <= b.hi.z && x >= b.lo.x && x <= b.hi.x) terminal = true;
      if (terminal) cost -= kSwing;
      else if (!(feetL && feetR)) cost += kDeath;
      if (segments + 0 < maxSegments)
        for (const Box& b : segments_)
          if (Overlaps(b.lo.x - kBodyHalfWidth, b.hi.x + kBodyHalfWidth, x, x) && Overlaps(b.lo.z, b.hi.z, z, z + s.rowLength * 0.999f))
            cost -= kSegment * s.rowLength / std::max(s.rowLength, b.hi.z - b.lo.z);
      for (const Box& b : colours_)
        if (Overlaps(b.lo.x - kBodyHalfWidth, b.hi.x + kBodyHalfWidth, x, x) && Overlaps(b.lo.z, b.hi.z, z, z + s.rowLength * 0.999f))
          cost -= kColour * s.rowLength / std::max(s.rowLength, b.hi.z - b.lo.z);
      for (std::size_t hz = 0; hz < hazardCount; ++hz) {
        // A hit, or a near miss that a late swerve or a swinging train could turn into one: the
        // nearest of the blade's stretches decides (the nearest step's extents are its ends).
        float worst = 0;
        for (const vec2& span : hazards_[hz].spans) {
          const float gap = std::max(span.x - x, x - span.y) - kTrainHalfWidth;
          if (gap <= 0) {
            worst = kCut;
            break;
          }
          if (gap < kNearMiss) worst = std::max(worst, kCut * 0.1f * (1 - gap / kNearMiss));
        }
        cost += worst;
      }
      const std::size_t cell = static_cast<std::size_t>(r * lanes + i);
      if (terminal || r == rows - 1) {
        best_[cell] = cost;
        continue;
      }
      float bestNext = std::numeric_limits<float>::max();
      int choice = i;
      for (int j = std::max(0, i - reach); j <= std::min(lanes - 1, i + reach); ++j) {
        const float v = best_[static_cast<std::size_t>((r + 1) * lanes + j)] + kLaneChange * static_cast<float>(std::abs(j - i));
        if (v < bestNext) {
          bestNext = v;
          choice = j;
        }
      }
      best_[cell] = cost + bestNext;
      next_[cell] = choice;
    }
  }

  // Follow the plan from her lane to the point the aim is taken from.
  int lane = std::clamp(static_cast<int>(std::round((at.x - lo) / std::max(laneStep, 1e-3f))), 0, lanes - 1);
  const int aimRow = std::clamp(static_cast<int>(std::round(s.lookAhead / rowTime)), 1, rows - 1);
  for (int r = 0; r < aimRow; ++r) {
    const int n = next_[static_cast<std::size_t>(r * lanes + lane)];
    if (n < 0) break;
    lane = n;
  }
  aimX_ = lo + static_cast<float>(lane) * laneStep;
}

void Autoplay::Steer(const Character& character, std::vector<InputEvent>& out) {
  const CharacterMovement* movement = character.movement();
  const InputHandler* handler = InputHandler::instance.get();
  const float dt = Time::deltaTime();
  if (!movement || !handler || dt <= 0 || !movement->isMoveByInput() || !movement->isCanMove()) return;
  const float perPixel = handler->ShiftPerPixel(dt);
  if (perPixel <= 0) return;
  const float w = static_cast<float>(Screen::width());
  // She closes on her target at a pace set by how far it was when last swiped: aiming past
  // the mark and swiping again each frame makes her quick and still lands her on it.
  const vec2 limits = movement->shiftLimits();
  const float x0 = character.transform().position().x;
  const float target = std::clamp(x0 + settings.overshoot * (aimX_ - x0), std::min(limits.x, limits.y), std::max(limits.x, limits.y));
  const float need = target - movement->targetMovePositionX();
  const float limit = settings.fingerSpeed * w * dt;
  const float dx = std::clamp(need / perPixel, -limit, limit);
  if (std::abs(dx) < 0.01f) return;
  const float x = pointer_.x + dx;
  if (x < 0.02f * w || x > 0.98f * w) {
    // Out of screen: lift and put the finger down again in the middle, as a player would.
    out.push_back(InputEvent{0, InputEvent::Type::Up, pointer_, {}, 0, 0});
    down_ = false;
    return;
  }
  pointer_.x = x;
  out.push_back(InputEvent{0, InputEvent::Type::Move, pointer_, {}, 0, 0});
}

// Once the run is over the finger comes up, and the button that goes on to the next level (or,
// after a fail, plays the level again) is tapped as soon as it shows.
void Autoplay::PressOn(bool won, double now, std::vector<InputEvent>& out) {
  if (down_) {
    out.push_back(InputEvent{0, InputEvent::Type::Up, pointer_, {}, 0, 0});
    down_ = false;
    return;
  }
  if (now - pressedAt_ < kRetapAfter * 2) return;  // one tap at a time, and time for it to act
  TapButton("GameManager", won ? "NextLevel" : "Restart", now, out);
}

bool Autoplay::TapButton(const char* type, const char* method, double now, std::vector<InputEvent>& out) {
  for (const auto& o : engine_.objects()) {
    if (!o->activeInHierarchy()) continue;
    const Button* button = o->GetComponent<Button>();
    const RectTransform* rect = o->GetComponent<RectTransform>();
    if (!button || !rect || !button->enabled() || !button->IsInteractable()) continue;
    for (const Binding& b : button->onClick.bindings) {
      if (!b.method || !b.type || b.method->name != method || b.type->name != type) continue;
      const auto corners = rect->GetWorldCorners();
      pointer_ = vec2((corners[0] + corners[2]) * 0.5f);
      out.push_back(InputEvent{0, InputEvent::Type::Down, pointer_, {}, 0, 0});
      down_ = true;  // lifted again next frame: a tap
      pressedAt_ = now;
      ++presses_;
      return true;
    }
  }
  return false;
}

// The hair runner's level: the start tap, then the finger down while the way ahead is clear
// and up while she waits; at the end Next on the win panel, and on the lose panel the revive
// once (the advertisement watched to its end), Try again after that.
void Autoplay::PlayHair(const CharacterMovementController& runner, const GameManager& manager, double now,
                        std::vector<InputEvent>& out) {
  const UiManager* ui = UiManager::instance.get();
  const GameObject* winPanel = ui ? ui->winPanel.get() : nullptr;
  const GameObject* losePanel = ui ? ui->loosePanel.get() : nullptr;
  const bool won = winPanel && winPanel->activeInHierarchy();
  const bool lost = losePanel && losePanel->activeInHierarchy();
  if (won || lost || manager.currentGameState == GameState::end) {
    if (down_) {
      out.push_back(InputEvent{0, InputEvent::Type::Up, pointer_, {}, 0, 0});
      down_ = false;
      return;
    }
    if ((!won && !lost) || Ads::IsShowing() || now - pressedAt_ < kRetapAfter * 2) return;
    if (won) {
      TapButton("UiManager", "nextLevel", now, out);
    } else if (!revived_ && TapButton("ReviveAdRequest", "Show", now, out)) {
      revived_ = true;
    } else {
      TapButton("UiManager", "retryLevel", now, out);
    }
    return;
  }
  if (sceneLoaded_) {
    sceneLoaded_ = false;
    loadedAt_ = now;
  }
  const vec2 rest(static_cast<float>(Screen::width()) * 0.5f, static_cast<float>(Screen::height()) * 0.3f);
  if (manager.currentGameState == GameState::wait) {
    if (!down_) {
      if (now - loadedAt_ < kFirstTapDelay) return;
      pointer_ = rest;
      out.push_back(InputEvent{0, InputEvent::Type::Down, pointer_, {}, 0, 0});
      down_ = true;
      pressedAt_ = now;
      ++presses_;
    } else if (now - pressedAt_ > kRetapAfter) {
      out.push_back(InputEvent{0, InputEvent::Type::Up, pointer_, {}, 0, 0});  // the prompt did not take it
      down_ = false;
    }
    return;
  }
  const bool run = hair.WantsToRun(engine_, runner, Time::time());
  if (run && !down_) {
    pointer_ = rest;
    out.push_back(InputEvent{0, InputEvent::Type::Down, pointer_, {}, 0, 0});
    down_ = true;
    pressedAt_ = now;
    ++presses_;
  } else if (!run && down_) {
    out.push_back(InputEvent{0, InputEvent::Type::Up, pointer_, {}, 0, 0});
    down_ = false;
  }
}

void Autoplay::Produce(const InputSystem&, double now, std::vector<InputEvent>& out) {
  if (resetFinger_) {
    resetFinger_ = false;
    if (down_) {
      out.push_back(InputEvent{0, InputEvent::Type::Up, pointer_, {}, 0, 0});
      down_ = false;
      return;
    }
  }
  const GameManager* manager = GameManager::instance.get();
  if (!manager) return;  // a scene with no run in it: nothing to play
  if (const CharacterMovementController* runner = CharacterMovementController::instance.get();
      runner && !Character::instance) {
    PlayHair(*runner, *manager, now, out);
    return;
  }
  if (manager->outcome() != GameManager::Outcome::none) {
    PressOn(manager->outcome() == GameManager::Outcome::win, now, out);
    return;
  }
  const Character* character = Character::instance.get();
  if (sceneLoaded_) {
    sceneLoaded_ = false;
    loadedAt_ = now;
  }
  if (!down_) {
    // A player's first tap comes once the screen is up, not in the frame the scene appears.
    if (manager->currentGameState == GameState::end || now - loadedAt_ < kFirstTapDelay) return;
    pointer_ = vec2(static_cast<float>(Screen::width()) * 0.5f, static_cast<float>(Screen::height()) * 0.3f);
    out.push_back(InputEvent{0, InputEvent::Type::Down, pointer_, {}, 0, 0});
    down_ = true;
    pressedAt_ = now;
    ++presses_;
    return;
  }
  // A tap the start prompt did not take (a fade still over the screen): lift and tap again.
  if (Time::timeScale() == 0 && now - pressedAt_ > kRetapAfter) {
    out.push_back(InputEvent{0, InputEvent::Type::Up, pointer_, {}, 0, 0});
    down_ = false;
    return;
  }
  if (!character || manager->currentGameState != GameState::play) return;
  const double t = Time::time();
  // Pick-ups taken or blades gone read as empty references; what is made later is found at the next look.
  if (gatheredAt_ < 0 || t - gatheredAt_ > 0.5) {
    Gather(engine_);
    gatheredAt_ = t;
  }
  if (plannedAt_ < 0 || t - plannedAt_ >= settings.replanSeconds) {
    Plan(*character);
    plannedAt_ = t;
  }
  Steer(*character, out);
}

}  // namespace game
