// Easing names and animation curves in data files.
#include <cmath>
#include <map>

#include "platform/data/data.h"
#include "platform/tween/tween.h"

namespace engine {

namespace {
// Reads animation curves from data and registers the easing names for data files. The curve codec
// takes a list of keys, an object with that list under "keys", or a string naming a file, whose
// root it reads by calling itself once. ReadKey parses one key and reports whether it had
// tangents, so the codec can derive the missing slopes once all keys are in. The output is
// assigned last, so a failed read leaves it untouched.
bool ReadKey(const DataValue& v, Keyframe& k, bool& hasTangents, LoadContext& ctx) {
  hasTangents = false;
  if (v.IsArray()) {
    if (v.Size() != 2 && v.Size() != 4) return ctx.Fail(v, "expected a key [time, value] or [time, value, in, out]");
    float f[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < v.Size(); ++i) {
      if (!v.At(i).IsFloat()) return ctx.Fail(v.At(i), "expected a number within ±3.4e38");
      f[i] = static_cast<float>(v.At(i).AsNumber());
    }
    k = {f[0], f[1], f[2], f[3]};
    hasTangents = v.Size() == 4;
    return true;
  }
  if (v.IsObject()) {
    if (!v.Get("time").IsFloat() || !v.Get("value").IsFloat())
      return ctx.Fail(v, "expected a key {\"time\", \"value\", \"inTangent\", \"outTangent\"}");
    for (const char* tangent : {"inTangent", "outTangent"})
      if (v.Has(tangent) && !v.Get(tangent).IsFloat())
        return ctx.Fail(v.Get(tangent), "expected a number within ±3.4e38");
    k.time = static_cast<float>(v.Get("time").AsNumber());
    k.value = static_cast<float>(v.Get("value").AsNumber());
    // One tangent is enough: the codec then derives no slope for either side of this key.
    hasTangents = v.Has("inTangent") || v.Has("outTangent");
    k.inTangent = static_cast<float>(v.Get("inTangent").AsNumber());
    k.outTangent = static_cast<float>(v.Get("outTangent").AsNumber());
    return true;
  }
  return ctx.Fail(v, "expected a key [time, value] or [time, value, in, out]");
}
}  // namespace

bool FieldCodec<AnimationCurve>::Read(const DataValue& v, AnimationCurve& out, LoadContext& ctx) {
  if (v.IsString()) {
    // A curve kept in a file of its own ("Curves/FlyX" -> assets/Curves/FlyX.json).
    std::string path = v.AsString();
    if (path.size() < 5 || path.substr(path.size() - 5) != ".json") path += ".json";
    std::string error;
    auto doc = DataDocument::Load(path, error);
    if (!doc) return ctx.Fail(v, error);
    PlainContext inner(path);
    // A curve file holds keys: a path there would lead on from file to file.
    if (doc->root().IsString()) return ctx.Fail(v, path + ": expected the curve's keys, not the path of another curve");
    // The file's first error is reported again at the value that named the file, so the outer load
    // fails too.
    if (!Read(doc->root(), out, inner)) return ctx.Fail(v, inner.FirstError());
    return true;
  }
  DataValue keys = v.IsObject() ? v.Get("keys") : v;
  if (!keys.IsArray() || keys.Size() == 0) return ctx.Fail(v, "expected a list of curve keys");
  std::vector<Keyframe> list(keys.Size());
  std::vector<bool> tangents(keys.Size());
  for (std::size_t i = 0; i < keys.Size(); ++i) {
    bool has = false;
    if (!ReadKey(keys.At(i), list[i], has, ctx)) return false;
    tangents[i] = has;
    // Compared after narrowing to float, so times that round to the same float are refused and the
    // slopes below cannot divide by zero.
    if (i > 0 && list[i].time <= list[i - 1].time) return ctx.Fail(keys.At(i), "expected key times to increase");
  }
  // Keys without tangents take the slopes of their neighbours: straight lines between them.
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (tangents[i]) continue;
    auto slope = [&](std::size_t a, std::size_t b) { return (list[b].value - list[a].value) / (list[b].time - list[a].time); };
    // Keys (0, 0), (1, 2), (3, 2) give the middle one slopes 2 / 1 = 2 in and 0 / 2 = 0 out; the
    // curve's outer ends stay flat.
    list[i].inTangent = i > 0 ? slope(i - 1, i) : 0.0f;
    list[i].outTangent = i + 1 < list.size() ? slope(i, i + 1) : 0.0f;
  }
  out = AnimationCurve(std::move(list));
  return true;
}

void RegisterTweenTypes() {
  std::vector<std::pair<std::string, int>> names;
  for (int i = 0; i < 64; ++i) {
    const std::string_view n = EaseName(static_cast<Ease>(i));
    // Skips values without a name of their own: an empty one, or the name of value 0 coming back
    // for another value.
    if (n.empty() || (i > 0 && n == EaseName(static_cast<Ease>(0)))) continue;
    names.emplace_back(std::string(n), i);
  }
  Types::RegisterEnum<Ease>("Ease", std::move(names));
}

}  // namespace engine
