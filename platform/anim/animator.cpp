// The animator: parameters, state playback, transitions, events, and writing the pose.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeindex>

#include "platform/anim/anim.h"

namespace engine {

namespace {

// A target's pose: the clip channels, then a rotation as x, y, z, w (the tracks'), whose four
// floats share one mask bit.
constexpr int kRotationChannel = kClipChannels;
// Each target takes one block of this many floats, so target t's channel c sits at t *
// kPoseChannels + c. The order is position 0 to 2, Euler angles 3 to 5, scale 6 to 8, active at 9,
// then the quaternion.
constexpr int kPoseChannels = kClipChannels + 4;
// A mask bit is 1 shifted by its channel number, so these groups must match the channel order that
// ReadChannels fills and WritePose reads.
constexpr std::uint16_t kPositionBits = 0x7;
constexpr std::uint16_t kEulerBits = 0x7 << 3;
constexpr std::uint16_t kScaleBits = 0x7 << 6;
constexpr std::uint16_t kActiveBit = 1 << 9;
constexpr std::uint16_t kRotationBit = 1 << kRotationChannel;

bool IsEulerChannel(int channel) { return channel >= 3 && channel < 6; }

// A later layer's rotation replaces an earlier one whichever way each is keyed.
std::uint16_t Overlay(std::uint16_t below, std::uint16_t above) {
  // Only the rotation kinds exclude each other. Position and Euler bits below with a rotation bit
  // above give position and rotation; the Euler bits are dropped, and the other groups simply add
  // up.
  if (above & kRotationBit) below &= static_cast<std::uint16_t>(~kEulerBits);
  if (above & kEulerBits) below &= static_cast<std::uint16_t>(~kRotationBit);
  return below | above;
}

// The quat constructor takes w first while the pose stores it last, hence the shuffled indices.
quat RotationAt(const float* v) { return quat(v[3], v[0], v[1], v[2]); }
void StoreRotation(const quat& q, float* v) {
  v[0] = q.x;
  v[1] = q.y;
  v[2] = q.z;
  v[3] = q.w;
}

quat Blend(quat a, quat b, float w) {
  // A quaternion and its negative are the same rotation. A negative dot product means b is the far
  // one of the pair, so flipping it keeps the blend on the short arc.
  if (glm::dot(a, b) < 0) b = -b;
  return glm::normalize(glm::slerp(a, b, w));
}

// Whether a transition's exit time has come, given the state's normalised time
// before (n0) and after (n1) this frame. Below 1 on a looping state it comes
// once a pass: from the exit time to the end of that pass.
bool ExitTimeReached(float exitTime, double n0, double n1, bool looping) {
  // The times are not wrapped, so an exit time of 2 on a looping state waits until two whole
  // passes have played.
  if (!looping || exitTime >= 1) return n1 >= exitTime;
  // The second test catches a frame that jumps over the whole window. With an exit time of 0.75,
  // going from 0.7 to 1.1 leaves a fraction of only 0.1, but floor(0.35) = 0 is above floor(-0.05)
  // = -1, so the exit counts as reached.
  return n1 - std::floor(n1) >= exitTime || std::floor(n1 - exitTime) > std::floor(n0 - exitTime);
}

// Event arguments follow the method: whole numbers and decimals convert to each other.
BindArg ArgFor(const BindArg& arg, int kind) {
  // The cast cuts towards zero, so 2.9 arrives as 2. An argument that is not a float passes
  // through unchanged.
  if (kind == 2)
    if (const float* f = std::get_if<float>(&arg)) return static_cast<int>(*f);
  if (kind == 3)
    if (const int* i = std::get_if<int>(&arg)) return static_cast<float>(*i);
  return arg;
}

// Stores the rotation both as Euler angles and as a quaternion, so a fade can fall back on the
// snapshot whichever way the clips key it.
void ReadChannels(const Transform& t, float* out) {
  const vec3 p = t.localPosition(), e = t.localEulerAngles(), s = t.localScale();
  const quat q = t.localRotation();
  const float active = t.gameObject().activeSelf() ? 1.0f : 0.0f;
  const float values[kPoseChannels] = {p.x, p.y, p.z, e.x, e.y, e.z, s.x, s.y, s.z, active, q.x, q.y, q.z, q.w};
  std::memcpy(out, values, sizeof values);
}

}  // namespace

// ---------------------------------------------------------------- the system

void AnimatorSystem::Add(Animator* animator) { animators_.emplace_back(animator); }

void AnimatorSystem::AfterUpdate() {
  // By index: an event may add animators (their creation registers them here).
  for (std::size_t i = 0, n = animators_.size(); i < n; ++i) {
    Animator* a = animators_[i].get();
    if (!a) {
      // Only noted here: erasing inside the loop would shift the entries still to be visited. The
      // sweep below removes them.
      dirty_ = true;
      continue;
    }
    if (!a->isActiveAndEnabled()) continue;
    const TimeState& t = a->engine().time();
    const double dt = a->updateMode == AnimatorUpdateMode::UnscaledTime ? t.unscaledDeltaTime : t.frameDeltaTime;
    // A negative animator speed counts as 0 and holds playback still. Each state's own speed is
    // multiplied in later, in AdvanceLayer.
    a->Advance(dt * std::max(0.0f, a->speed));
  }
  if (dirty_) {
    std::erase_if(animators_, [](const Ref<Animator>& r) { return !r; });
    dirty_ = false;
  }
}

// ---------------------------------------------------------------- parameters and queries

void Animator::Awake() {
  engine().System<AnimatorSystem>().Add(this);
  Ready();  // built while the scene loads, not on the first play in the middle of a run
}

// Remembers a message by its kind letter plus the name, so the same name can be reported once per
// kind. An empty name, as used for 'c', makes the missing controller a single report shared by all
// callers.
bool Animator::FirstTime(char kind, std::string_view name) {
  for (const std::string& k : logged_)
    if (k.size() == name.size() + 1 && k[0] == kind && std::string_view(k).substr(1) == name) return false;
  logged_.push_back(kind + std::string(name));
  return true;
}

void Animator::Report(const std::string& text) { Log::Info("Animator on '" + gameObject().name() + "': " + text); }

// Rebuilds everything derived from the controller when the pointer differs from the one last
// built, so assigning a new controller takes effect at the next call that gets here. A null
// controller returns false but leaves the built data alone; putting the same controller back
// resumes where it stopped.
bool Animator::Ready() {
  if (!controller) return false;
  if (controller == built_) return true;
  built_ = controller;
  const AnimatorController& c = *built_;

  values_.clear();
  // Only Bool parameters take their default; every other type, triggers included, starts false.
  for (const auto& p : c.parameters)
    values_.push_back(p.type == AnimatorController::ParameterType::Bool && p.defaultValue);
  layers_.assign(c.layers.size(), LayerState{});
  for (std::size_t i = 0; i < c.layers.size(); ++i)
    if (!c.layers[i].states.empty()) layers_[i].state = c.layers[i].defaultState;

  // One target per path any clip names; each curve and track points at its target.
  targets_.clear();
  curveTargets_.clear();
  stateOffset_.clear();
  for (const auto& layer : c.layers) {
    // The maps of all layers' states lie in one list, and this is where the layer's own begin.
    // With layers of 3 and 2 states the offsets are 0 and 3, so state 1 of layer 1 is entry 4.
    stateOffset_.push_back(static_cast<int>(curveTargets_.size()));
    for (const auto& state : layer.states) {
      // Added even for a state without a clip, since skipping it would shift the entries of all
      // later states.
      std::vector<int>& map = curveTargets_.emplace_back();
      if (!state.clip) continue;
      auto targetOf = [&](const std::string& path) {
        auto it = std::find_if(targets_.begin(), targets_.end(), [&](const BoundTarget& t) { return t.path == path; });
        if (it == targets_.end()) it = targets_.insert(targets_.end(), BoundTarget{path, {}});
        return static_cast<int>(it - targets_.begin());
      };
      // Curves first, then tracks: Sample relies on this order when it finds track i at
      // curves.size() + i.
      for (const ClipCurve& curve : state.clip->curves) map.push_back(targetOf(curve.path));
      for (const TransformTrack& track : state.clip->tracks) map.push_back(targetOf(track.path));
    }
  }
  const std::size_t channels = targets_.size() * kPoseChannels;
  pose_.assign(channels, 0);
  poseA_.assign(channels, 0);
  poseB_.assign(channels, 0);
  // One full pose per layer, because several layers can be fading at once, each from its own
  // starting pose.
  snapshot_.assign(channels * c.layers.size(), 0);
  poseMask_.assign(targets_.size(), 0);
  maskA_.assign(targets_.size(), 0);
  maskB_.assign(targets_.size(), 0);
  // The paths are matched to transforms later, in the next Advance, not while building.
  targetsResolved_ = false;
  return true;
}

// Returns the index into values_, or -1 after reporting the problem; callers must test for -1
// before indexing.
int Animator::Parameter(const std::string& name) {
  if (!Ready()) {
    if (FirstTime('c', {})) Report("no controller, so no parameter '" + name + "'");
    return -1;
  }
  const int index = built_->FindParameter(name);
  if (index < 0 && FirstTime('p', name)) Report("no parameter '" + name + "'");
  return index;
}

void Animator::SetBool(const std::string& parameter, bool value) {
  if (int i = Parameter(parameter); i >= 0) values_[static_cast<std::size_t>(i)] = value;
}

bool Animator::GetBool(const std::string& parameter) {
  const int i = Parameter(parameter);
  return i >= 0 && values_[static_cast<std::size_t>(i)];
}

// A trigger is stored as a plain bool. What sets it apart is that StartTransition clears it once a
// transition has used it.
void Animator::SetTrigger(const std::string& parameter) { SetBool(parameter, true); }
void Animator::ResetTrigger(const std::string& parameter) { SetBool(parameter, false); }

// Gives back a valid layer index, or -1 with a single report for each bad number, so callers need
// no range check of their own.
int Animator::LayerIndex(int layer) {
  if (!Ready()) {
    if (FirstTime('c', {})) Report("no controller");
    return -1;
  }
  if (layer >= 0 && layer < static_cast<int>(layers_.size())) return layer;
  if (FirstTime('l', std::to_string(layer))) Report("no layer " + std::to_string(layer));
  return -1;
}

// A negative layer searches the layers in order and takes the first one that has the state. A
// failed lookup changes nothing that is playing.
void Animator::Play(const std::string& stateName, int layer, float normalizedTime) {
  int li = -1, state = -1;
  if (layer >= 0) {
    if ((li = LayerIndex(layer)) < 0) return;
    state = LayerData(li).FindState(stateName);
  } else if (Ready()) {
    for (std::size_t i = 0; i < built_->layers.size() && state < 0; ++i)
      if ((state = built_->layers[i].FindState(stateName)) >= 0) li = static_cast<int>(i);
  } else {
    if (FirstTime('c', {})) Report("no controller, so no state '" + stateName + "'");
    return;
  }
  if (state < 0) {
    if (FirstTime('s', stateName))
      Report("no state '" + stateName + "'" + (layer >= 0 ? " on layer " + std::to_string(layer) : ""));
    return;
  }
  // NaN, infinity and negative values all become the start of the state. Values above 1 are kept:
  // on a looping state 2.25 begins a quarter into the third pass.
  if (!std::isfinite(normalizedTime) || normalizedTime < 0) normalizedTime = 0;
  LayerState& L = Live(li);
  L.state = state;
  L.time = static_cast<double>(normalizedTime) * StateData(li, state).Length();
  // Lets an event placed exactly at the starting time fire on the next step.
  L.fresh = true;
  // Drops any running cross-fade, so the state starts at full weight.
  L.next = -1;
  // FireEvents compares this count, so it notices an event that calls Play even when the same
  // state is restarted.
  ++L.generation;
}

std::string Animator::GetCurrentStateName(int layer) {
  const int li = LayerIndex(layer);
  if (li < 0 || Live(li).state < 0) return {};
  return StateData(li, Live(li).state).name;
}

std::string Animator::GetNextStateName(int layer) {
  const int li = LayerIndex(layer);
  if (li < 0 || Live(li).next < 0) return {};
  return StateData(li, Live(li).next).name;
}

float Animator::GetNormalizedTime(int layer) {
  const int li = LayerIndex(layer);
  if (li < 0 || Live(li).state < 0) return 0;
  // Time is not wrapped on looping states, so 5 seconds into a 2 second loop reads 2.5: two whole
  // passes and a half.
  return static_cast<float>(Live(li).time / StateData(li, Live(li).state).Length());
}

bool Animator::IsInTransition(int layer) {
  const int li = LayerIndex(layer);
  return li >= 0 && Live(li).next >= 0;
}

// ---------------------------------------------------------------- playing

void Animator::Advance(double dt) {
  if (!Ready()) return;
  if (!targetsResolved_) ResolveTargets();
  // Events may swap the controller: the one playing stays alive until this frame's work is done.
  const std::shared_ptr<const AnimatorController> playing = built_;
  for (std::size_t li = 0; li < layers_.size(); ++li)
    if (!AdvanceLayer(static_cast<int>(li), dt)) return;  // stopped or given a new controller: keep the pose

  // Only the masks are cleared. Old floats may remain in pose_, but without their bit nothing
  // reads them.
  std::fill(poseMask_.begin(), poseMask_.end(), 0);
  for (std::size_t li = 0; li < layers_.size(); ++li) {
    const LayerState& L = layers_[li];
    if (L.state < 0) continue;
    Sample(static_cast<int>(li), L.state, L.time, poseA_.data(), maskA_.data());
    // No fade: the sampled channels replace whatever earlier layers put there, and channels this
    // layer does not animate show the earlier ones.
    if (L.next < 0) {
      for (std::size_t t = 0; t < targets_.size(); ++t) {
        if (!maskA_[t]) continue;
        const std::size_t at = t * kPoseChannels;
        for (int ch = 0; ch < kClipChannels; ++ch)
          if (maskA_[t] & (1u << ch)) pose_[at + ch] = poseA_[at + ch];
        if (maskA_[t] & kRotationBit) std::copy_n(&poseA_[at + kRotationChannel], 4, &pose_[at + kRotationChannel]);
        poseMask_[t] = Overlay(poseMask_[t], maskA_[t]);
      }
      continue;
    }
    // Cross-fade: a linear blend (spherical for rotations); a value only one side animates
    // blends with the fade's starting pose.
    Sample(static_cast<int>(li), L.next, L.nextTime, poseB_.data(), maskB_.data());
    // The weight of the incoming state: 0.1 s into a 0.25 s fade gives 0.4.
    const float w =
        L.fadeDuration > 0 ? static_cast<float>(std::clamp(L.fadeElapsed / L.fadeDuration, 0.0, 1.0)) : 1.0f;
    const float* snap = snapshot_.data() + li * targets_.size() * kPoseChannels;
    for (std::size_t t = 0; t < targets_.size(); ++t) {
      const std::uint16_t both = maskA_[t] | maskB_[t];
      const std::size_t at = t * kPoseChannels;
      for (int ch = 0; ch < kClipChannels; ++ch) {
        if (!(both & (1u << ch))) continue;
        const std::size_t k = at + static_cast<std::size_t>(ch);
        float a = (maskA_[t] & (1u << ch)) ? poseA_[k] : snap[k];
        float b = (maskB_[t] & (1u << ch)) ? poseB_[k] : snap[k];
        if (IsEulerChannel(ch)) {  // the snapshot reads 0..360: take the turn nearest the other side
          // With a snapshot of 350 and a keyed 10, a becomes 10 - 20 = -10, so halfway gives 0
          // instead of swinging round through 180. When both sides are keyed, their angles are
          // blended as written.
          if (!(maskA_[t] & (1u << ch))) a = b + DeltaAngle(b, a);
          if (!(maskB_[t] & (1u << ch))) b = a + DeltaAngle(a, b);
        }
        // The active channel is blended like any number too; WritePose turns it back into on or
        // off at 0.5.
        pose_[k] = a + (b - a) * w;
      }
      if (both & kRotationBit) {
        const std::size_t k = at + kRotationChannel;
        const quat a = RotationAt((maskA_[t] & kRotationBit) ? &poseA_[k] : &snap[k]);
        const quat b = RotationAt((maskB_[t] & kRotationBit) ? &poseB_[k] : &snap[k]);
        StoreRotation(Blend(a, b, w), &pose_[k]);
      }
      poseMask_[t] = Overlay(poseMask_[t], both);
    }
  }
  WritePose();
}

// Returns false when the animator was disabled or its controller swapped by an event, which makes
// Advance leave the pose unwritten. An event that merely started another state returns true, and
// the new state is sampled in the same frame.
bool Animator::AdvanceLayer(int layerIndex, double dt) {
  LayerState& L = Live(layerIndex);
  if (L.state < 0) return true;
  const AnimatorController* built = built_.get();
  const auto& state = StateData(layerIndex, L.state);

  const double before = L.time;
  const double after = before + dt * state.speed;
  // Saved before the flag is cleared. Time and flag must both be stored before the events fire, or
  // a Play called by an event would be overwritten.
  const bool inclusive = L.fresh;
  L.time = after;
  L.fresh = false;
  // After an event that changed what plays, `L` may be stale: look at nothing but the verdict.
  if (!FireEvents(layerIndex, L.state, before, after, inclusive))
    return isActiveAndEnabled() && controller.get() == built;

  // During a fade both states run and fire their events, and no other transition is tested until
  // the fade has ended.
  if (L.next >= 0) {
    const auto& next = StateData(layerIndex, L.next);
    const double nextBefore = L.nextTime;
    const bool nextInclusive = L.nextFresh;
    L.nextTime += dt * next.speed;
    L.nextFresh = false;
    L.fadeElapsed += dt;
    if (!FireEvents(layerIndex, L.next, nextBefore, L.nextTime, nextInclusive))
      return isActiveAndEnabled() && controller.get() == built;
    if (L.fadeElapsed >= L.fadeDuration) {
      // The incoming state takes over with the time it has already played, so the end of the fade
      // shows no jump.
      L.state = L.next;
      L.time = L.nextTime;
      L.next = -1;
      ++L.generation;
    }
    return true;
  }
  // TryTransitions works in normalised time, so both ends of this frame's step are divided by the
  // same length.
  const double length = state.Length();
  TryTransitions(layerIndex, before / length, after / length);
  return true;
}

// Calls the events after `from` up to and including `to`; `inclusive` also takes one exactly at
// `from`. Leaving `from` out otherwise keeps an event on a frame boundary from firing twice.
// Returns false as soon as an event changed what this layer plays.
bool Animator::FireEvents(int layerIndex, int stateIndex, double from, double to, bool inclusive) {
  const AnimatorController* built = built_.get();
  const auto& state = StateData(layerIndex, stateIndex);
  if (!state.clip || state.clip->events.empty()) return true;
  const AnimationClip& clip = *state.clip;
  const std::uint32_t generation = Live(layerIndex).generation;
  const double length = clip.length;
  const bool looping = state.Loops() && length > 0;
  // Time runs on across passes, so a step may touch several. In a 1 s loop going from 0.9 to 1.3,
  // an event at 0.2 is skipped in pass 0 (0.2) and fires in pass 1 (1.2). A state that does not
  // loop has pass 0 only.
  const double firstPass = looping ? std::floor(from / length) : 0;
  const double lastPass = looping ? std::floor(to / length) : 0;
  for (double pass = firstPass; pass <= lastPass; ++pass) {
    for (const ClipEvent& e : clip.events) {
      const double at = pass * length + e.time;
      if (at > to || at < from || (at == from && !inclusive)) continue;
      CallEvent(e, clip);
      // Tested after every call, since any of them may disable the animator or start something
      // else. The controller is compared before the layer is looked up, because a rebuild for
      // another controller may leave fewer layers.
      if (!isActiveAndEnabled() || controller.get() != built || Live(layerIndex).generation != generation) return false;
    }
  }
  return true;
}

void Animator::CallEvent(const ClipEvent& event, const AnimationClip& clip) {
  bool found = false;
  // By index: the method may add components to this object.
  const auto& components = gameObject().components();
  for (std::size_t i = 0; i < components.size(); ++i) {
    Component& c = *components[i];
    // typeid on the reference gives the component's actual class, which is what the method lookup
    // needs.
    const TypeInfo* type = Types::Find(std::type_index(typeid(c)));
    const MethodInfo* method = type ? type->FindMethod(event.method) : nullptr;
    if (!method) continue;
    // The loop goes on after a match, so every component with such a method is called.
    found = true;
    method->call(c, ArgFor(event.arg, method->argKind));
  }
  if (!found && FirstTime('e', event.method))
    Report("no component has a method '" + event.method + "' for the events of clip '" + clip.name + "'");
}

// All conditions must match. An empty list holds, leaving such a transition to its exit time
// alone.
bool Animator::ConditionsHold(const AnimatorController::Transition& t) const {
  for (const auto& c : t.conditions)
    if (values_[static_cast<std::size_t>(c.parameter)] != c.value) return false;
  return true;
}

void Animator::TryTransitions(int layerIndex, double before, double after) {
  const auto& layer = LayerData(layerIndex);
  const LayerState& L = Live(layerIndex);
  const bool looping = StateData(layerIndex, L.state).Loops();
  // A transition whose `from` is -1 can leave any state and is tried before those of the current
  // state. Within each round the first match in the list wins, so their order is their priority.
  for (const int from : {-1, L.state}) {  // "Any" first
    for (const auto& t : layer.transitions) {
      // Without the second test, an "Any" transition whose conditions stay true would restart its
      // own target over and over.
      if (t.from != from || (from == -1 && t.to == L.state)) continue;
      // A negative exit time means the transition does not wait for one.
      if (t.exitTime >= 0 && !ExitTimeReached(t.exitTime, before, after, looping)) continue;
      if (!ConditionsHold(t)) continue;
      StartTransition(layerIndex, t);
      return;
    }
  }
}

void Animator::StartTransition(int layerIndex, const AnimatorController::Transition& t) {
  // Triggers are cleared only when the transition is taken, so one set early stays set until a
  // transition uses it or ResetTrigger clears it.
  for (const auto& c : t.conditions)
    if (built_->parameters[static_cast<std::size_t>(c.parameter)].type == AnimatorController::ParameterType::Trigger)
      values_[static_cast<std::size_t>(c.parameter)] = false;  // used up
  LayerState& L = Live(layerIndex);
  ++L.generation;
  // No fade: the target replaces the current state at once, from time 0, and is sampled in this
  // same frame.
  if (t.duration <= 0) {
    L.state = t.to;
    L.time = 0;
    L.fresh = true;
    return;
  }
  L.next = t.to;
  L.nextTime = 0;
  L.nextFresh = true;
  L.fadeElapsed = 0;
  L.fadeDuration = t.duration;
  // Reads the transforms as they stand now, before this frame's pose is written. Advance uses
  // these values for channels that only one side of the fade animates.
  float* snap = snapshot_.data() + static_cast<std::size_t>(layerIndex) * targets_.size() * kPoseChannels;
  for (std::size_t i = 0; i < targets_.size(); ++i)
    if (const Transform* tr = targets_[i].transform.get()) ReadChannels(*tr, snap + i * kPoseChannels);
}

// An empty path means the animator's own object. The flag is set up front, so each path is looked
// up once per controller and a missing child is not searched for every frame.
void Animator::ResolveTargets() {
  targetsResolved_ = true;
  for (BoundTarget& t : targets_) {
    t.transform = t.path.empty() ? &transform() : transform().Find(t.path);
    if (!t.transform && FirstTime('t', t.path)) Report("no child '" + t.path + "'; the curves bound to it are skipped");
  }
}

// Fills `values` only where the clip has a curve or track and marks those channels in `masks`. The
// rest of `values` is left over from earlier calls, so callers must test the mask first.
void Animator::Sample(int layerIndex, int stateIndex, double time, float* values, std::uint16_t* masks) {
  std::fill(masks, masks + targets_.size(), 0);
  const auto& state = StateData(layerIndex, stateIndex);
  if (!state.clip) return;
  const AnimationClip& clip = *state.clip;
  const bool looping = state.Loops();
  const std::vector<int>& map =
      curveTargets_[static_cast<std::size_t>(stateOffset_[static_cast<std::size_t>(layerIndex)] + stateIndex)];
  for (std::size_t i = 0; i < clip.curves.size(); ++i) {
    const auto target = static_cast<std::size_t>(map[i]);
    const int channel = static_cast<int>(clip.curves[i].property);
    values[target * kPoseChannels + static_cast<std::size_t>(channel)] = clip.Sample(clip.curves[i], time, looping);
    masks[target] |= static_cast<std::uint16_t>(1u << channel);
  }
  for (std::size_t i = 0; i < clip.tracks.size(); ++i) {
    const TransformTrack& track = clip.tracks[i];
    // Track targets follow the curve targets in the map, as Ready built it.
    const auto target = static_cast<std::size_t>(map[clip.curves.size() + i]);
    const vec4 v = clip.Sample(track, time, looping);
    float* out = values + target * kPoseChannels;
    if (track.property == TrackProperty::Rotation) {
      std::copy_n(&v[0], 4, out + kRotationChannel);
      masks[target] = Overlay(masks[target], kRotationBit);
    } else {
      // Position starts at channel 0 and scale at channel 6; the fourth component of the sample is
      // not used for either.
      const int first = track.property == TrackProperty::Position ? 0 : 6;
      std::copy_n(&v[0], 3, out + first);
      masks[target] |= track.property == TrackProperty::Position ? kPositionBits : kScaleBits;
    }
  }
}

void Animator::WritePose() {
  for (std::size_t i = 0; i < targets_.size(); ++i) {
    const std::uint16_t mask = poseMask_[i];
    Transform* t = targets_[i].transform.get();
    // Nothing animated this frame, or no such transform: the object is left as it is.
    if (!mask || !t) continue;
    const float* v = pose_.data() + i * kPoseChannels;
    // Channels no state animates keep the transform's own values.
    auto merge = [&](vec3 current, int first) {
      for (int axis = 0; axis < 3; ++axis)
        if (mask & (1u << (first + axis))) current[axis] = v[first + axis];
      return current;
    };
    if (mask & kPositionBits) {
      const vec3 p = merge(t->localPosition(), 0);
      // The setters are called only when the value differs, so a pose that stands still causes no
      // writes.
      if (p != t->localPosition()) t->SetLocalPosition(p);
    }
    // Rotation has precedence if a mask carries both kinds, as it can when a fade mixes them.
    if (mask & kRotationBit) {
      const quat q = glm::normalize(RotationAt(v + kRotationChannel));
      if (q != t->localRotation()) t->SetLocalRotation(q);
    } else if (mask & kEulerBits) {
      // With all three angles animated the current ones would be overwritten anyway, so they are
      // not read. With fewer, the missing axes come from the transform.
      const vec3 current = (mask & kEulerBits) == kEulerBits ? vec3(0) : t->localEulerAngles();
      const quat q = EulerToQuat(merge(current, 3));
      if (q != t->localRotation()) t->SetLocalRotation(q);
    }
    if (mask & kScaleBits) {
      const vec3 s = merge(t->localScale(), 6);
      if (s != t->localScale()) t->SetLocalScale(s);
    }
    if (mask & kActiveBit) {
      // A value blended between 0 and 1 switches on once it passes the half.
      const bool on = v[9] > 0.5f;
      if (on != t->gameObject().activeSelf()) t->gameObject().SetActive(on);
    }
  }
}

// ---------------------------------------------------------------- data

void Animator::Bind(TypeBuilder<Animator>& b) {
  b.Field(REFLECT(controller));
  b.Field(REFLECT(speed));
  b.Field(REFLECT(updateMode));
  b.Method(REFLECT(SetTrigger));
  b.Method(REFLECT(ResetTrigger));
}

void RegisterAnimTypes() {
  Types::RegisterEnum<AnimatorUpdateMode>("AnimatorUpdateMode", {{"Normal", 0}, {"UnscaledTime", 1}});
  AssetLoaders::Register<AnimationClip>(
      "animation clip", [](const std::string& path, std::string& error) { return AnimationClip::Load(path, error); });
  AssetLoaders::Register<AnimatorController>("animator controller", [](const std::string& path, std::string& error) {
    return AnimatorController::Load(path, error);
  });
  Types::Register<Animator>();
}

}  // namespace engine
