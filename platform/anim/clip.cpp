// Animation clips: the file form, default tangents, sampling, and the clips of models.
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/anim/anim.h"
#include "platform/anim/files.h"
#include "platform/render/render.h"

namespace engine {
using namespace anim_detail;

namespace {

struct PropertyName {
  std::string_view name;
  ClipProperty property;
};
// Serves both the lookup and the list of names in the error message, so a new entry here extends
// both.
constexpr PropertyName kProperties[] = {
    {"localPosition.x", ClipProperty::PositionX}, {"localPosition.y", ClipProperty::PositionY},
    {"localPosition.z", ClipProperty::PositionZ}, {"localEuler.x", ClipProperty::EulerX},
    {"localEuler.y", ClipProperty::EulerY},       {"localEuler.z", ClipProperty::EulerZ},
    {"localScale.x", ClipProperty::ScaleX},       {"localScale.y", ClipProperty::ScaleY},
    {"localScale.z", ClipProperty::ScaleZ},       {"active", ClipProperty::Active},
};

bool ReadProperty(const DataValue& v, ClipProperty& out, LoadContext& ctx) {
  if (v.IsString())
    for (const auto& p : kProperties)
      if (p.name == v.AsString()) {
        out = p.property;
        return true;
      }
  std::string names;
  for (const auto& p : kProperties) names += (names.empty() ? "" : ", ") + std::string(p.name);
  return ctx.Fail(v, "expected a property: one of " + names);
}

// Two keys at the same time give 0 instead of a division by zero.
float Slope(const Keyframe& a, const Keyframe& b) {
  return b.time > a.time ? (b.value - a.value) / (b.time - a.time) : 0.0f;
}

// Keys as [time, value] or [time, value, inTangent, outTangent]; missing tangents are
// the slope across the neighbours, one-sided at the ends. Step curves ignore tangents.
bool ReadKeys(const DataValue& v, bool step, AnimationCurve& out, LoadContext& ctx) {
  // An empty list is refused, so a curve that was read has at least one key; FromData depends on
  // that when it takes the last one.
  if (!v.IsArray() || v.Size() == 0) return ctx.Fail(v, "expected a list of keys [[time, value], ...]");
  std::vector<Keyframe> keys;
  std::vector<bool> given;
  bool ok = true;
  // A bad key does not end the loop, so one load reports every bad key in the list.
  for (std::size_t i = 0; i < v.Size(); ++i) {
    const DataValue k = v.At(i);
    float n[4] = {0, 0, 0, 0};
    const std::size_t size = k.IsArray() ? k.Size() : 0;
    // Either both tangents or neither: three numbers are refused.
    bool good = size == 2 || size == 4;
    for (std::size_t j = 0; good && j < size; ++j) good = k.At(j).IsFloat();
    if (!good) {
      ok = ctx.Fail(k, "expected a key [time, value] or [time, value, inTangent, outTangent] of numbers");
      continue;
    }
    for (std::size_t j = 0; j < size; ++j) n[j] = static_cast<float>(k.At(j).AsNumber());
    keys.push_back({n[0], n[1], n[2], n[3]});
    given.push_back(size == 4);
  }
  if (!ok) return false;
  // Sort with the flags, so the default slopes see the neighbours in time order.
  std::vector<std::size_t> order(keys.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Stable, so keys that share a time keep their order from the file.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return keys[a].time < keys[b].time; });
  std::vector<Keyframe> sorted;
  for (std::size_t i : order) sorted.push_back(keys[i]);
  const std::size_t count = sorted.size();
  for (std::size_t s = 0; s < count; ++s) {
    Keyframe& key = sorted[s];
    if (step) {
      // Infinite tangents mark the key as a step and replace any that were given.
      key.inTangent = key.outTangent = std::numeric_limits<float>::infinity();
      continue;
    }
    // `sorted` and `given` are in different orders; order[s] leads back to the key's place in the
    // file.
    if (given[order[s]]) continue;
    float slope = 0;
    if (count > 1) {
      // At either end the key stands in for its missing neighbour. For keys (0, 0), (1, 2) and (3,
      // 2) the slopes are 2, then (2 - 0) / 3 = 0.67, then 0.
      const Keyframe& before = sorted[s == 0 ? 0 : s - 1];
      const Keyframe& after = sorted[s + 1 == count ? count - 1 : s + 1];
      slope = Slope(before, after);
    }
    key.inTangent = key.outTangent = slope;
  }
  out = AnimationCurve(std::move(sorted));
  return true;
}

// Whole numbers are tested before other numbers, so 3 is stored as an int and 3.5 as a float. The
// animator's ArgFor converts between the two when the method wants the other. Null gives the empty
// argument.
bool ReadArg(const DataValue& v, BindArg& out, LoadContext& ctx) {
  if (v.IsNull())
    out = std::monostate{};
  else if (v.IsBool())
    out = v.AsBool();
  else if (v.IsInteger())
    out = static_cast<int>(v.AsInteger());
  else if (v.IsNumber())
    out = static_cast<float>(v.AsNumber());
  else if (v.IsString())
    out = v.AsString();
  else
    return ctx.Fail(v, "expected an argument: true or false, a number or a text");
  return true;
}

vec4 Slerp(vec4 a, vec4 b, float t) {
  float cosine = glm::dot(a, b);
  if (cosine < 0) {  // the short way round
    b = -b;
    cosine = -cosine;
  }
  // For nearly equal rotations the sine below goes towards 0 and the division loses its precision,
  // so a normalised straight blend is used.
  if (cosine > 0.9995f) return glm::normalize(a + (b - a) * t);
  const float angle = std::acos(cosine);
  const float s = std::sin(angle);
  return (a * std::sin((1 - t) * angle) + b * std::sin(t * angle)) / s;
}

// What a track without usable data yields: no rotation, a scale of 1, or a zero position.
vec4 Resting(TrackProperty property) {
  return property == TrackProperty::Rotation ? vec4(0, 0, 0, 1)
         : property == TrackProperty::Scale  ? vec4(1, 1, 1, 0)
                                             : vec4(0.0f);
}

}  // namespace

vec4 TransformTrack::Evaluate(float seconds) const {
  const bool cubic = interpolation == TrackInterpolation::CubicSpline;
  const std::size_t keys = times.size();
  // A cubic track holds three values per key: in tangent, value, out tangent. The size check keeps
  // the indexing below within the list.
  if (keys == 0 || values.size() < keys * (cubic ? 3 : 1)) return Resting(property);
  const bool rotation = property == TrackProperty::Rotation;
  // On a cubic track key 2 has its value at index 7, between its tangents at 6 and 8.
  auto value = [&](std::size_t k) { return values[cubic ? 3 * k + 1 : k]; };
  // Written as a negation so that a NaN time also ends here, on the first key.
  if (keys == 1 || !(seconds > times.front())) return value(0);
  if (seconds >= times.back()) return value(keys - 1);
  // The last key at or before `seconds`. With keys at 0, 1 and 2, a time of 1 finds key 2 as the
  // first later one, giving k = 1. The two returns above guarantee that key k + 1 exists.
  const std::size_t k =
      static_cast<std::size_t>(std::upper_bound(times.begin(), times.end(), seconds) - times.begin()) - 1;
  const float span = times[k + 1] - times[k];
  const float u = span > 0 ? (seconds - times[k]) / span : 0.0f;
  switch (interpolation) {
    case TrackInterpolation::Step:
      return value(k);
    case TrackInterpolation::Linear:
      return rotation ? Slerp(value(k), value(k + 1), u) : value(k) + (value(k + 1) - value(k)) * u;
    case TrackInterpolation::CubicSpline: {
      // Hermite between the keys; the tangents are per second, so they scale with the span.
      const float u2 = u * u, u3 = u2 * u;
      // Uses the out tangent of key k and the in tangent of key k + 1. With flat tangents, going
      // from 0 to 1 reaches 0.156 at u = 0.25, a slow start that a straight line would not have.
      const vec4 v = value(k) * (2 * u3 - 3 * u2 + 1) + values[3 * k + 2] * (span * (u3 - 2 * u2 + u)) +
                     value(k + 1) * (-2 * u3 + 3 * u2) + values[3 * (k + 1)] * (span * (u3 - u2));
      if (!rotation) return v;
      // Blending the four components separately does not keep the length at 1, so it is restored.
      // A result too close to zero has no direction, and key k is used instead.
      const float len = glm::length(v);
      return len > 1e-6f ? v / len : value(k);
    }
  }
  return value(k);
}

vec4 AnimationClip::Sample(const TransformTrack& track, double seconds, bool looping) const {
  double t = 0;
  // A loop wraps (5 s in a 2 s clip samples 1 s), otherwise the end is held. The wrapping is done
  // in double before narrowing, so a loop that has run for long keeps its precision. A clip of
  // length 0 is sampled at 0.
  if (length > 0) t = looping ? std::fmod(seconds, static_cast<double>(length)) : std::min(seconds, double(length));
  return track.Evaluate(static_cast<float>(t));
}

float AnimationClip::Sample(const ClipCurve& curve, double seconds, bool looping) const {
  double t = 0;
  // The same mapping of time as for tracks, so the curves and tracks of one clip stay in step.
  if (length > 0) t = looping ? std::fmod(seconds, static_cast<double>(length)) : std::min(seconds, double(length));
  return curve.curve.Evaluate(static_cast<float>(t));
}

// Errors go to ctx and reading carries on with the next part, so one load can report several
// mistakes. The clip is returned even when some of it failed.
std::shared_ptr<AnimationClip> AnimationClip::FromData(const DataValue& root, LoadContext& ctx) {
  auto clip = std::make_shared<AnimationClip>();
  if (!root.IsObject()) {
    ctx.Fail(root, "expected a clip: an object with \"length\", \"loop\", \"curves\" and \"events\"");
    return clip;
  }
  CheckKeys(root, {"from", "length", "loop", "curves", "events"}, ctx);
  // -1 stands for "no length given" and is told apart from a real length of 0 further down.
  float length = -1;
  float lastTime = 0;
  // A model's clip with this file's loop flag, curves and events on top: what a model file
  // cannot carry (the moment an animation calls a method, say).
  if (const DataValue from = root.Get("from"); !from.IsNull()) {
    std::string error;
    const std::string path = from.IsString() ? from.AsString() : std::string();
    const std::size_t hash = path.find('#');
    std::shared_ptr<AnimationClip> model;
    if (hash == std::string::npos) ctx.Fail(from, "expected a model clip such as \"Models/Girl#Run\"");
    else if (!(model = Load(path, error))) ctx.Fail(from, error);
    if (model) {
      // Only the name, the tracks and the length come from the model's clip; the loop flag is this
      // file's own.
      clip->name = model->name;
      clip->tracks = model->tracks;
      lastTime = model->length;
    }
  }
  ReadNumber(root, "length", length, ctx, 0);
  ReadBool(root, "loop", clip->loop, ctx);

  const DataValue curves = root.Get("curves");
  if (!curves.IsNull() && !curves.IsArray()) ctx.Fail(curves, "expected a list of curves");
  for (std::size_t i = 0; curves.IsArray() && i < curves.Size(); ++i) {
    const DataValue c = curves.At(i);
    if (!c.IsObject()) {
      ctx.Fail(c, "expected a curve: {\"path\", \"property\", \"keys\"}");
      continue;
    }
    CheckKeys(c, {"path", "property", "keys"}, ctx);
    ClipCurve curve;
    // Without a path the curve stays bound to the empty path, which the animator resolves to its
    // own object.
    if (c.Has("path")) FieldCodec<std::string>::Read(c.Get("path"), curve.path, ctx);
    if (!ReadProperty(c.Get("property"), curve.property, ctx)) continue;
    // The active flag is read as a step curve, since it has no sensible values between on and off.
    if (!ReadKeys(c.Get("keys"), curve.property == ClipProperty::Active, curve.curve, ctx)) continue;
    // ReadKeys has sorted the keys, so the last one is also the latest.
    lastTime = std::max(lastTime, curve.curve.keys().back().time);
    clip->curves.push_back(std::move(curve));
  }

  const DataValue events = root.Get("events");
  if (!events.IsNull() && !events.IsArray()) ctx.Fail(events, "expected a list of events");
  for (std::size_t i = 0; events.IsArray() && i < events.Size(); ++i) {
    const DataValue e = events.At(i);
    if (!e.IsObject()) {
      ctx.Fail(e, "expected an event: {\"time\", \"method\", \"arg\"}");
      continue;
    }
    CheckKeys(e, {"time", "method", "arg"}, ctx);
    ClipEvent event;
    // Every field read, so one look reports every wrong field of the event.
    const bool hasTime = e.Has("time") || ctx.Fail(e.Get("time"), "expected the event's time in seconds");
    const bool timeOk = ReadNumber(e, "time", event.time, ctx, 0);
    const bool methodOk = ReadName(e, "method", event.method, ctx);
    const bool argOk = ReadArg(e.Get("arg"), event.arg, ctx);
    if (!(hasTime && timeOk && methodOk && argOk)) continue;
    // Checked only against a length stated in the file. Without one, a late event extends the clip
    // instead.
    if (length >= 0 && event.time > length) {
      ctx.Fail(e.Get("time"), "expected a time within the clip's length of " + Number(length) + " s");
      continue;
    }
    lastTime = std::max(lastTime, event.time);
    clip->events.push_back(std::move(event));
  }
  // FireEvents walks this list in order, so sorting makes the calls of one pass come in time
  // order; events at the same time keep their order from the file.
  std::stable_sort(clip->events.begin(), clip->events.end(),
                   [](const ClipEvent& a, const ClipEvent& b) { return a.time < b.time; });
  // A stated length wins. Otherwise the clip ends with the latest of the model's length, the last
  // key and the last event: keys up to 1.5 and an event at 2 give 2.
  clip->length = length >= 0 ? length : lastTime;
  return clip;
}

std::shared_ptr<AnimationClip> AnimationClip::Parse(std::string_view json, const std::string& fileName,
                                                    std::string& error) {
  return ReadDocument<AnimationClip>(DataDocument::Parse(json, fileName, error), fileName, error, FromData);
}

// An unknown name returns null and an error that lists the animations the model does have.
std::shared_ptr<AnimationClip> AnimationClip::FromModel(const Model& model, const std::string& animationName,
                                                       std::string& error) {
  const Model::Animation* animation = model.FindAnimation(animationName);
  if (!animation) {
    std::string names;
    for (const Model::Animation& a : model.animations) names += (names.empty() ? "" : ", ") + a.name;
    error = model.path() + ".glb: no animation '" + animationName + "'" +
            (names.empty() ? "; it has none" : "; it has " + names);
    return nullptr;
  }
  auto clip = std::make_shared<AnimationClip>();
  clip->name = animation->name;
  clip->length = animation->length;
  for (const Model::Track& t : animation->tracks) {
    const std::string& path = model.nodes[static_cast<std::size_t>(t.node)].path;
    if (path.empty()) continue;  // a node outside the model's scene: nothing of it is built
    TransformTrack& track = clip->tracks.emplace_back();
    track.path = path;
    // Anything that is neither a translation nor a rotation is taken as scale.
    track.property = t.property == Model::Property::Translation ? TrackProperty::Position
                     : t.property == Model::Property::Rotation  ? TrackProperty::Rotation
                                                                : TrackProperty::Scale;
    track.interpolation = t.interpolation == Model::Interpolation::Linear ? TrackInterpolation::Linear
                          : t.interpolation == Model::Interpolation::Step ? TrackInterpolation::Step
                                                                          : TrackInterpolation::CubicSpline;
    track.times = t.times;
    // Copied without reordering: Evaluate expects cubic tracks to hold their values in threes, in
    // the model's order.
    track.values = t.values;
  }
  return clip;
}

std::shared_ptr<AnimationClip> AnimationClip::Load(const std::string& path, std::string& error) {
  // The part before the first '#' names the model and the rest the animation: "Models/Girl#Run"
  // loads the model "Models/Girl" and picks "Run". A path without '#' is read as a JSON clip file.
  if (const std::size_t hash = path.find('#'); hash != std::string::npos) {
    const auto model = Model::Load(path.substr(0, hash), error);
    return model ? FromModel(*model, path.substr(hash + 1), error) : nullptr;
  }
  const std::string file = JsonPath(path);
  return ReadDocument<AnimationClip>(DataDocument::Load(file, error), file, error, FromData);
}

}  // namespace engine
