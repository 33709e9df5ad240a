/*
 * Checks single fields of a parsed data file and turns paths into asset names and file names. The
 * field readers report a fault through the context and return false, which lets callers carry on
 * and gather more errors. For a number or a bool, an absent field counts as success and leaves the
 * caller's default in place; a name is required.
 */
#include "platform/anim/files.h"

#include <cmath>
#include <cstdio>

namespace engine::anim_detail {

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

bool CheckKeys(const DataValue& object, std::initializer_list<std::string_view> allowed, LoadContext& ctx) {
  bool ok = true;
  for (const std::string& key : object.Keys()) {
    bool known = false;
    for (std::string_view a : allowed) known = known || a == key;
    if (known) continue;
    std::string names;
    for (std::string_view a : allowed) names += (names.empty() ? "" : ", ") + std::string(a);
    ok = ctx.Fail(object.Get(key), "unknown field '" + key + "'; expected one of: " + names);
  }
  return ok;
}

bool ReadNumber(const DataValue& object, std::string_view key, float& out, LoadContext& ctx, float min) {
  const DataValue v = object.Get(key);
  if (v.IsNull()) return true;
  if (!v.IsFloat() || v.AsNumber() < min)
    return ctx.Fail(v, "expected a number of at least " + Number(min));
  out = static_cast<float>(v.AsNumber());
  return true;
}

bool ReadBool(const DataValue& object, std::string_view key, bool& out, LoadContext& ctx) {
  const DataValue v = object.Get(key);
  if (v.IsNull()) return true;
  return FieldCodec<bool>::Read(v, out, ctx);
}

bool ReadName(const DataValue& object, std::string_view key, std::string& out, LoadContext& ctx) {
  const DataValue v = object.Get(key);
  if (!v.IsString() || v.AsString().empty()) return ctx.Fail(v, "expected a name ('" + std::string(key) + "')");
  out = v.AsString();
  return true;
}

std::string AssetName(const std::string& path) {
  // Without a '/', find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is kept.
  std::string name = path.substr(path.find_last_of('/') + 1);
  // The order matters: ".json" must go first to expose the inner ending, as in
  // "Door.controller.json", "Door.controller", "Door". The strict size test keeps a name that is
  // nothing but an ending.
  for (std::string_view ext : {".json", ".clip", ".controller"})
    if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
      name.resize(name.size() - ext.size());
  return name;
}

std::string JsonPath(const std::string& path) {
  const bool hasJson = path.size() >= 5 && path.compare(path.size() - 5, 5, ".json") == 0;
  return hasJson ? path : path + ".json";
}

}  // namespace engine::anim_detail
