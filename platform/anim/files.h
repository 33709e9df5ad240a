#pragma once
// Reading helpers shared by the clip and controller files (private to platform/anim).
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/data/data.h"

namespace engine::anim_detail {

// A number as short text ("0", "2.5") for messages.
std::string Number(double value);
// Fails on every key of `object` not in `allowed`, naming the allowed ones.
bool CheckKeys(const DataValue& object, std::initializer_list<std::string_view> allowed, LoadContext& ctx);
// A finite number of at least `min` into `out`; absent keeps `out`.
bool ReadNumber(const DataValue& object, std::string_view key, float& out, LoadContext& ctx, float min = 0);
bool ReadBool(const DataValue& object, std::string_view key, bool& out, LoadContext& ctx);
// A text that must be present and non-empty.
bool ReadName(const DataValue& object, std::string_view key, std::string& out, LoadContext& ctx);

// "Animations/Door.controller.json" -> "Door".
std::string AssetName(const std::string& path);
// Adds ".json" to a path without it.
std::string JsonPath(const std::string& path);

// Parses a whole file through `read`; null with the first error.
template <class T, class Read>
std::shared_ptr<T> ReadDocument(const std::shared_ptr<const DataDocument>& doc, const std::string& name,
                                std::string& error, Read read) {
  if (!doc) return nullptr;
  PlainContext ctx(name);
  auto out = read(doc->root(), ctx);
  if (ctx.failed()) {
    error = ctx.FirstError();
    if (ctx.errorCount() > 1) error += " (and " + std::to_string(ctx.errorCount() - 1) + " more)";
    return nullptr;
  }
  out->name = AssetName(name);
  return out;
}

}  // namespace engine::anim_detail
