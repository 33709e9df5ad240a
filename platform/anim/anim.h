#pragma once
// Animators: clips of keyed transform values and events, controllers of
// states with bool and trigger parameters, and the component that plays them.
//
//   auto* animator = door->AddComponent<Animator>();
//   animator->controller = AnimatorController::Load("Animations/Door.controller.json", error);
//   ...
//   animator->SetTrigger("Open");
//
// Playing rules:
// - Each frame, after the tweens, every enabled animator advances its states by
//   its frame time (game time, or real time with UnscaledTime) times `speed`
//   times the state's speed, fires the clip events it passed, takes at most one
//   transition per layer and writes the sampled values to the bound transforms.
// - Transitions of "Any" state are tried first, then those of the current
//   state, in file order; the first whose conditions hold (and whose exit time
//   has come, if it has one) fires. Its triggers are consumed. During a
//   cross-fade no other transition fires; Play() cuts it short.
// - An "Any" transition never fires into the state already playing.
// - An exit time below 1 on a looping state comes once a pass, and holds from
//   that time to the end of the pass; otherwise it holds once reached.
// - Normalised time counts on through loops: 2.25 is a quarter into the third pass.
// - Later layers override the values earlier layers write.
// - A disabled animator stands still and keeps its pose and its parameters.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/core.h"
#include "platform/reflect/reflect.h"
#include "platform/tween/tween.h"

namespace engine {

class Model;  // platform/render

// ------------------------------------------------------------------ clips

// What a curve drives on its transform; the numbers index a channel.
// clang-format off
enum class ClipProperty : std::uint8_t {
  PositionX, PositionY, PositionZ,  // "localPosition.x" ...
  EulerX, EulerY, EulerZ,           // "localEuler.x" ..., degrees
  ScaleX, ScaleY, ScaleZ,           // "localScale.x" ...
  Active,                           // "active": a step curve, on above 0.5
};
// clang-format on
constexpr int kClipChannels = 10;

struct ClipCurve {
  std::string path;  // child names below the animator's object, '/' separated; "" = the object itself
  ClipProperty property = ClipProperty::PositionX;
  AnimationCurve curve;
};

// A transform property keyed over time and sampled the way a glTF animation channel is:
// how skeletal clips move bones exactly.
enum class TrackProperty : std::uint8_t { Position, Rotation, Scale };
enum class TrackInterpolation : std::uint8_t { Linear, Step, CubicSpline };
struct TransformTrack {
  std::string path;  // as a curve's path
  TrackProperty property = TrackProperty::Position;
  TrackInterpolation interpolation = TrackInterpolation::Linear;
  std::vector<float> times;  // seconds, ascending
  // A key's value: a local position or scale (x, y, z), or a local rotation as (x, y, z, w).
  // CubicSpline keys take three entries each: in-tangent, value, out-tangent.
  std::vector<vec4> values;

  // The value `seconds` into the track, held before the first key and after the last.
  // Rotations are spherical between keys (the short way) and come out unit length.
  vec4 Evaluate(float seconds) const;
};

struct ClipEvent {
  float time = 0;      // seconds into the clip
  std::string method;  // a registered method of a component on the animator's object
  BindArg arg;         // nothing, a bool, an int, a float or a text
};

// A shared asset. File form ("Animations/Pulse.clip.json"):
//   {"length": 1, "loop": true,
//    "curves": [{"path": "Body", "property": "localScale.y", "keys": [[0, 1], [0.5, 1.2], [1, 1]]}],
//    "events": [{"time": 0.5, "method": "Step", "arg": 2}]}
// A file may start from a model's clip and add to it: {"from": "Models/Footman#Clapping",
// "loop": false, "events": [{"time": 0.9, "method": "AttachToDress"}]}.
// Keys are [time, value] or [time, value, inTangent, outTangent]. Missing tangents are
// smooth: the slope between the neighbouring keys (Catmull-Rom), one-sided at the ends,
// so two keys make a straight line. "length" defaults to the last key or event time.
//
// A model's animation is a clip too: "Models/Girl#Run" is the animation "Run" of
// assets/Models/Girl.glb. Its tracks move the model's objects by their paths from the
// model's root object, so the animator that plays it sits on that root. glTF keeps no
// loop flag and no events: such a clip plays once unless its controller state says
// "loop": true.
class AnimationClip {
 public:
  std::string name;
  float length = 0;
  bool loop = false;
  std::vector<ClipCurve> curves;
  std::vector<TransformTrack> tracks;
  std::vector<ClipEvent> events;  // in time order

  // Value of a curve at `seconds` into the clip: wrapped when looping, else held at the end.
  float Sample(const ClipCurve& curve, double seconds, bool looping) const;
  vec4 Sample(const TransformTrack& track, double seconds, bool looping) const;

  // Null with `error` ("file: at /pointer: what was expected") when the file is wrong.
  // ".json" is added to a path without it; a path with '#' names a model's animation.
  static std::shared_ptr<AnimationClip> Load(const std::string& path, std::string& error);
  // The animation `animationName` of `model`; null with `error` naming those it has.
  static std::shared_ptr<AnimationClip> FromModel(const Model& model, const std::string& animationName,
                                                  std::string& error);
  static std::shared_ptr<AnimationClip> Parse(std::string_view json, const std::string& fileName, std::string& error);
  static std::shared_ptr<AnimationClip> FromData(const DataValue& root, LoadContext& ctx);
};

// ------------------------------------------------------------------ controllers

// A shared asset. File form ("Animations/Door.controller.json"):
//   {"parameters": [{"name": "Open", "type": "trigger"}, {"name": "Locked", "type": "bool", "default": false}],
//    "layers": [{"name": "Base", "defaultState": "Closed",
//      "states": [{"name": "Closed", "clip": "Animations/DoorClosed.clip.json"},
//                 {"name": "Opening", "clip": "Animations/DoorOpen.clip.json", "speed": 1.5, "loop": false}],
//      "transitions": [{"from": "Closed", "to": "Opening", "duration": 0.2,
//                       "conditions": [{"trigger": "Open"}, {"bool": "Locked", "is": false}]},
//                      {"from": "Any", "to": "Closed", "exitTime": 0.9, "conditions": []}]}]}
// A state's clip may be a model's animation ("Models/Girl#Run"); a model file that cannot
// be read is logged and the state plays nothing, so the scene still starts. A state without a
// clip plays nothing and lasts one second. A transition needs
// conditions, an exit time (normalised), or both; "duration" is the cross-fade in seconds.
class AnimatorController {
 public:
  enum class ParameterType : std::uint8_t { Bool, Trigger };
  struct Parameter {
    std::string name;
    ParameterType type = ParameterType::Bool;
    bool defaultValue = false;
  };
  struct Condition {
    int parameter = 0;  // index into parameters
    bool value = true;  // a bool must equal it; a trigger must be set
  };
  struct State {
    std::string name;
    std::shared_ptr<const AnimationClip> clip;  // may be empty
    float speed = 1;
    int loop = -1;  // -1: as the clip says; 0: once; 1: looping
    bool Loops() const { return loop < 0 ? (clip && clip->loop) : loop == 1; }
    // Seconds of one pass: the clip's length, one second without a clip or for a still pose.
    float Length() const { return clip && clip->length > 0 ? clip->length : 1.0f; }
  };
  struct Transition {
    int from = -1;  // state index; -1: any state
    int to = 0;
    std::vector<Condition> conditions;
    float exitTime = -1;  // normalised; below 0: none
    float duration = 0;   // seconds of cross-fade; 0 switches at once
  };
  struct Layer {
    std::string name;
    std::vector<State> states;
    std::vector<Transition> transitions;
    int defaultState = 0;
    int FindState(std::string_view stateName) const;  // -1 when absent
  };

  std::string name;
  std::vector<Parameter> parameters;
  std::vector<Layer> layers;

  int FindParameter(std::string_view parameterName) const;  // -1 when absent

  // Loads the clips it names as well; null with `error` when any file is wrong.
  static std::shared_ptr<AnimatorController> Load(const std::string& path, std::string& error);
  static std::shared_ptr<AnimatorController> Parse(std::string_view json, const std::string& fileName,
                                                   std::string& error);
  static std::shared_ptr<AnimatorController> FromData(const DataValue& root, LoadContext& ctx);
};

// ------------------------------------------------------------------ the animator

enum class AnimatorUpdateMode : std::uint8_t {
  Normal,        // game time: stands still at time-scale 0
  UnscaledTime,  // real time: plays at time-scale 0 (buttons in a paused menu)
};

class AnimatorSystem;

class Animator final : public Component {
  REFLECT_TYPE(Animator);

 public:
  // Editable settings.
  std::shared_ptr<AnimatorController> controller;
  float speed = 1;  // below 0 counts as 0
  AnimatorUpdateMode updateMode = AnimatorUpdateMode::Normal;

  // Parameters by name. Triggers and bools share one store, so GetBool reads
  // whether a trigger is set and SetBool sets or clears it. An unknown name logs
  // one info line (once per name) and does nothing.
  void SetBool(const std::string& parameter, bool value);
  bool GetBool(const std::string& parameter);
  void SetTrigger(const std::string& parameter);
  void ResetTrigger(const std::string& parameter);

  // Switches to a state at once (a cross-fade in progress is dropped), from a
  // normalised time; events before that time do not fire. Layer -1: the first
  // layer with a state of that name.
  void Play(const std::string& stateName, int layer = -1, float normalizedTime = 0);

  // The state playing (the one being left, during a cross-fade); empty for a bad layer.
  std::string GetCurrentStateName(int layer = 0);
  std::string GetNextStateName(int layer = 0);  // the state being faded into, or empty
  float GetNormalizedTime(int layer = 0);
  bool IsInTransition(int layer = 0);

  void Awake() override;

 private:
  friend class AnimatorSystem;
  struct LayerState {
    int state = -1;
    double time = 0;    // seconds played in the state, speed applied, not wrapped
    bool fresh = true;  // the first advance fires events at its start time too
    int next = -1;      // state being faded into
    double nextTime = 0;
    bool nextFresh = true;
    double fadeElapsed = 0;
    double fadeDuration = 0;
    std::uint32_t generation = 0;  // bumped on every change of state, so events can tell
  };
  struct BoundTarget {
    std::string path;
    Ref<Transform> transform;
  };

  bool Ready();  // builds the runtime for the current controller; false without one
  LayerState& Live(int layer) { return layers_[static_cast<std::size_t>(layer)]; }
  const AnimatorController::Layer& LayerData(int layer) const {
    return built_->layers[static_cast<std::size_t>(layer)];
  }
  const AnimatorController::State& StateData(int layer, int state) const {
    return LayerData(layer).states[static_cast<std::size_t>(state)];
  }
  int Parameter(const std::string& name);
  int LayerIndex(int layer);
  // Unknown names are told once per animator: true the first time `kind` and `name` come up.
  bool FirstTime(char kind, std::string_view name);
  void Report(const std::string& text);
  void Advance(double dt);
  bool AdvanceLayer(int layerIndex, double dt);
  // Fires the events passed in (from, to]; false once an event changed what plays.
  bool FireEvents(int layerIndex, int stateIndex, double from, double to, bool inclusive);
  void CallEvent(const ClipEvent& event, const AnimationClip& clip);
  void TryTransitions(int layerIndex, double before, double after);
  bool ConditionsHold(const AnimatorController::Transition& t) const;
  void StartTransition(int layerIndex, const AnimatorController::Transition& t);
  void ResolveTargets();
  void Sample(int layerIndex, int stateIndex, double time, float* values, std::uint16_t* masks);
  void WritePose();

  std::shared_ptr<const AnimatorController> built_;  // the controller the runtime below was made for
  bool targetsResolved_ = false;
  std::vector<bool> values_;
  std::vector<LayerState> layers_;
  std::vector<BoundTarget> targets_;
  // Per state (layers flattened): the target of each curve, then of each track.
  std::vector<std::vector<int>> curveTargets_;
  std::vector<int> stateOffset_;  // first flattened state of each layer
  // Pose buffers, kPoseChannels floats per target (the clip channels, then a rotation's
  // x, y, z, w): the frame's result, two states being blended, and per layer the pose when
  // its latest fade began (for values only one side animates).
  std::vector<float> pose_, poseA_, poseB_, snapshot_;
  std::vector<std::uint16_t> poseMask_, maskA_, maskB_;
  std::vector<std::string> logged_;  // kind letter + name
};

// Plays every enabled animator once a frame, after the tweens. Made by the first animator.
class AnimatorSystem final : public EngineSystem {
 public:
  static constexpr int kFrameOrder = 600;  // poses follow this frame's tweens
  void Add(Animator* animator);
  void AfterUpdate() override;

 private:
  std::vector<Ref<Animator>> animators_;
  bool dirty_ = false;
};

// Registers Animator and its enum for data files, and the loaders of clips and controllers.
void RegisterAnimTypes();

}  // namespace engine
