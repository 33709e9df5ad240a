// Animator controllers: parameters, layers, states and transitions from a file.
#include "platform/anim/anim.h"
#include "platform/anim/files.h"
#include "platform/render/render.h"

namespace engine {
using namespace anim_detail;

namespace {

// ReadStates refuses this word as a state name, so in a transition's "from" it can only mean any
// state, which ReadStateName returns as -1.
constexpr std::string_view kAnyState = "Any";

std::shared_ptr<const AnimationClip> LoadClip(const std::string& path, std::string& error) {
  // Through the shared loader when it is registered, so a clip used twice is read once.
  if (AssetLoaders::Has(typeid(AnimationClip))) return AssetLoaders::Load<AnimationClip>(path, error);
  return AnimationClip::Load(path, error);
}

// Parameters are read before the layers because ReadCondition looks them up and stores their index
// in this vector. A faulty entry is reported and skipped, so one pass over the file can report
// several errors.
void ReadParameters(const DataValue& list, AnimatorController& out, LoadContext& ctx) {
  if (list.IsNull()) return;
  if (!list.IsArray()) {
    ctx.Fail(list, "expected a list of parameters");
    return;
  }
  for (std::size_t i = 0; i < list.Size(); ++i) {
    const DataValue p = list.At(i);
    if (!p.IsObject()) {
      ctx.Fail(p, "expected a parameter: {\"name\", \"type\": \"bool\" or \"trigger\", \"default\"}");
      continue;
    }
    CheckKeys(p, {"name", "type", "default"}, ctx);
    AnimatorController::Parameter param;
    if (!ReadName(p, "name", param.name, ctx)) continue;
    // FindParameter returns the first match, so a second parameter of the same name could not be
    // reached by any condition.
    if (out.FindParameter(param.name) >= 0) {
      ctx.Fail(p.Get("name"), "expected a name no other parameter has");
      continue;
    }
    const DataValue type = p.Get("type");
    if (type.IsString() && type.AsString() == "bool") {
      param.type = AnimatorController::ParameterType::Bool;
      ReadBool(p, "default", param.defaultValue, ctx);
    } else if (type.IsString() && type.AsString() == "trigger") {
      param.type = AnimatorController::ParameterType::Trigger;
      // The error is recorded but the parameter is still added, so conditions that name this
      // trigger do not fail as well.
      if (p.Has("default")) ctx.Fail(p.Get("default"), "expected no default: a trigger starts unset");
    } else {
      ctx.Fail(type, "expected a parameter type: \"bool\" or \"trigger\"");
      continue;
    }
    out.parameters.push_back(std::move(param));
  }
}

// Fills layer.states in file order. Transitions and defaultState store positions in this vector,
// so it must be complete before they are read, and reordering it later would make them point at
// other states.
void ReadStates(const DataValue& list, AnimatorController::Layer& layer, LoadContext& ctx) {
  if (!list.IsArray() || list.Size() == 0) {
    ctx.Fail(list, "expected a list of states, at least one");
    return;
  }
  for (std::size_t i = 0; i < list.Size(); ++i) {
    const DataValue s = list.At(i);
    if (!s.IsObject()) {
      ctx.Fail(s, "expected a state: {\"name\", \"clip\", \"speed\", \"loop\"}");
      continue;
    }
    CheckKeys(s, {"name", "clip", "speed", "loop"}, ctx);
    AnimatorController::State state;
    if (!ReadName(s, "name", state.name, ctx)) continue;
    if (state.name == kAnyState || layer.FindState(state.name) >= 0) {
      ctx.Fail(s.Get("name"), "expected a state name other than \"Any\" that no other state of the layer has");
      continue;
    }
    ReadNumber(s, "speed", state.speed, ctx, 0);
    // state.loop has three outcomes: 1 or 0 when the file gives a value, and its initial value
    // when the key is absent, which keeps "not stated" apart from false.
    if (s.Has("loop")) {
      bool loop = false;
      if (ReadBool(s, "loop", loop, ctx)) state.loop = loop ? 1 : 0;
    }
    const DataValue clip = s.Get("clip");
    if (clip.IsString()) {
      const std::string& path = clip.AsString();
      std::string error;
      // A model the artist's export broke leaves the state still; a wrong name here is this file's fault.
      const std::size_t hash = path.find('#');
      // In a path such as "door.glb#Open", the part before '#' is loaded as a model first. If that
      // fails, the problem is only logged and the controller can still load, with this state
      // lacking a clip. If the model loads but the clip does not, the next branch makes it an
      // error of the controller file.
      if (hash != std::string::npos && !Model::Load(path.substr(0, hash), error)) {
        Log::Error(ctx.file + ": at " + clip.pointer() + ": " + error + "; the state plays nothing");
      } else if (!(state.clip = LoadClip(path, error))) {
        ctx.Fail(clip, error);
      }
    } else if (!clip.IsNull()) {
      ctx.Fail(clip, "expected a clip path");
    }
    // A state whose clip failed is still added, so transitions that name it resolve and do not
    // pile further errors on the first one.
    layer.states.push_back(std::move(state));
  }
}

// A state of the layer by name (or "Any" where allowed): its index, -1 for any, -2 when wrong.
int ReadStateName(const DataValue& v, const AnimatorController::Layer& layer, bool anyAllowed, LoadContext& ctx) {
  if (v.IsString()) {
    if (anyAllowed && v.AsString() == kAnyState) return -1;
    if (int index = layer.FindState(v.AsString()); index >= 0) return index;
  }
  // The message lists every accepted name. With states Closed and Open, and "Any" allowed, it ends
  // in "Any", "Closed", "Open", each in quotes.
  std::string names = anyAllowed ? "\"Any\"" : "";
  for (const auto& s : layer.states) names += (names.empty() ? "\"" : ", \"") + s.name + "\"";
  ctx.Fail(v, "expected a state of the layer: " + names);
  return -2;
}

// Turns one condition into a parameter index and the value to wait for. The parameter must exist
// and have the kind that the key names, so {"trigger": "open"} fails when "open" was declared as a
// bool.
bool ReadCondition(const DataValue& c, const AnimatorController& controller, AnimatorController::Condition& out,
                   LoadContext& ctx) {
  using Type = AnimatorController::ParameterType;
  // The two Has results are equal when both keys are present or both are missing; exactly one of
  // them is required.
  if (!c.IsObject() || c.Has("bool") == c.Has("trigger"))
    return ctx.Fail(c, "expected a condition: {\"bool\": name, \"is\": true or false} or {\"trigger\": name}");
  const bool isBool = c.Has("bool");
  CheckKeys(c,
            isBool ? std::initializer_list<std::string_view>{"bool", "is"}
                   : std::initializer_list<std::string_view>{"trigger"},
            ctx);
  const DataValue name = c.Get(isBool ? "bool" : "trigger");
  const Type wanted = isBool ? Type::Bool : Type::Trigger;
  // A name that is not text becomes -1 and shares the error path of an undeclared one. The test
  // below checks for a negative index before it uses the index on the vector.
  out.parameter = name.IsString() ? controller.FindParameter(name.AsString()) : -1;
  if (out.parameter < 0 || controller.parameters[static_cast<std::size_t>(out.parameter)].type != wanted) {
    std::string names;
    for (const auto& p : controller.parameters)
      if (p.type == wanted) names += (names.empty() ? "" : ", ") + p.name;
    return ctx.Fail(name, std::string("expected the name of a ") + (isBool ? "bool" : "trigger") + " parameter" +
                              (names.empty() ? " (none is declared)" : ": one of " + names));
  }
  // This is the value a trigger keeps, and also a bool condition without "is", since ReadBool
  // leaves its output alone when the key is absent. So {"bool": "open"} means the same as {"bool":
  // "open", "is": true}.
  out.value = true;
  return !isBool || ReadBool(c, "is", out.value, ctx);
}

// Needs the controller's parameters and the layer's states to be read already, as names are
// resolved to indices here. A transition with any fault is dropped whole, while the loop goes on
// to check the rest.
void ReadTransitions(const DataValue& list, const AnimatorController& controller, AnimatorController::Layer& layer,
                     LoadContext& ctx) {
  if (list.IsNull()) return;
  if (!list.IsArray()) {
    ctx.Fail(list, "expected a list of transitions");
    return;
  }
  for (std::size_t i = 0; i < list.Size(); ++i) {
    const DataValue t = list.At(i);
    if (!t.IsObject()) {
      ctx.Fail(t, "expected a transition: {\"from\", \"to\", \"conditions\", \"exitTime\", \"duration\"}");
      continue;
    }
    CheckKeys(t, {"from", "to", "conditions", "exitTime", "duration"}, ctx);
    AnimatorController::Transition tr;
    tr.from = ReadStateName(t.Get("from"), layer, true, ctx);
    tr.to = ReadStateName(t.Get("to"), layer, false, ctx);
    // -1 is valid for "from", where it means any state, but "to" must be a real state. A wrong
    // name gives -2 and fails both tests.
    bool ok = tr.from >= -1 && tr.to >= 0;
    // The read stands to the left of && so that it runs even when ok is already false; swapped, an
    // earlier fault would hide errors in this field.
    ok = ReadNumber(t, "exitTime", tr.exitTime, ctx, 0) && ok;
    ok = ReadNumber(t, "duration", tr.duration, ctx, 0) && ok;
    const DataValue conditions = t.Get("conditions");
    if (!conditions.IsNull() && !conditions.IsArray()) ok = ctx.Fail(conditions, "expected a list of conditions");
    // The IsArray test in the loop condition makes an absent or wrongly typed list run zero times.
    for (std::size_t c = 0; conditions.IsArray() && c < conditions.Size(); ++c) {
      AnimatorController::Condition condition;
      if (ReadCondition(conditions.At(c), controller, condition, ctx))
        tr.conditions.push_back(condition);
      else
        ok = false;
    }
    if (!ok) continue;
    // ReadNumber accepts nothing below 0, so a negative exitTime can only be the initial value of
    // a transition whose file gave none. An exit time of 0 counts as given.
    if (tr.conditions.empty() && tr.exitTime < 0) {
      ctx.Fail(t, "expected conditions or an exit time: without either the transition would fire every frame");
      continue;
    }
    layer.transitions.push_back(std::move(tr));
  }
}

}  // namespace

int AnimatorController::Layer::FindState(std::string_view stateName) const {
  for (std::size_t i = 0; i < states.size(); ++i)
    if (states[i].name == stateName) return static_cast<int>(i);
  return -1;
}

int AnimatorController::FindParameter(std::string_view parameterName) const {
  for (std::size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i].name == parameterName) return static_cast<int>(i);
  return -1;
}

// Returns a controller even after errors, possibly half filled. Whether it may be used is decided
// by ReadDocument, which returns null once the context has recorded a failure. Within a layer the
// order is states, default state, transitions, because the later steps look names up in the
// earlier ones.
std::shared_ptr<AnimatorController> AnimatorController::FromData(const DataValue& root, LoadContext& ctx) {
  auto controller = std::make_shared<AnimatorController>();
  if (!root.IsObject()) {
    ctx.Fail(root, "expected a controller: an object with \"parameters\" and \"layers\"");
    return controller;
  }
  CheckKeys(root, {"parameters", "layers"}, ctx);
  ReadParameters(root.Get("parameters"), *controller, ctx);
  const DataValue layers = root.Get("layers");
  if (!layers.IsArray() || layers.Size() == 0) {
    ctx.Fail(layers, "expected a list of layers, at least one");
    return controller;
  }
  for (std::size_t i = 0; i < layers.Size(); ++i) {
    const DataValue l = layers.At(i);
    if (!l.IsObject()) {
      ctx.Fail(l, "expected a layer: {\"name\", \"states\", \"defaultState\", \"transitions\"}");
      continue;
    }
    CheckKeys(l, {"name", "states", "defaultState", "transitions"}, ctx);
    Layer layer;
    if (l.Has("name")) FieldCodec<std::string>::Read(l.Get("name"), layer.name, ctx);
    ReadStates(l.Get("states"), layer, ctx);
    // ReadStateName returns -2 for a wrong name and has then already reported it; max turns that
    // into 0 so no negative index is stored.
    if (l.Has("defaultState"))
      layer.defaultState = std::max(0, ReadStateName(l.Get("defaultState"), layer, false, ctx));
    ReadTransitions(l.Get("transitions"), *controller, layer, ctx);
    controller->layers.push_back(std::move(layer));
  }
  return controller;
}

std::shared_ptr<AnimatorController> AnimatorController::Parse(std::string_view json, const std::string& fileName,
                                                              std::string& error) {
  return ReadDocument<AnimatorController>(DataDocument::Parse(json, fileName, error), fileName, error, FromData);
}

std::shared_ptr<AnimatorController> AnimatorController::Load(const std::string& path, std::string& error) {
  // The completed path is used for opening the file, for messages and for the name:
  // "Door.controller" opens "Door.controller.json" and the controller is named "Door".
  const std::string file = JsonPath(path);
  return ReadDocument<AnimatorController>(DataDocument::Load(file, error), file, error, FromData);
}

}  // namespace engine
