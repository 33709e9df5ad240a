// Material documents, and the same text as a plain document read by the value codecs.
#include "fuzz/fuzz_support.h"
#include "platform/render/render.h"
#include "platform/tween/tween.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::SetUpOnce();
  std::string error;
  const auto doc = engine::DataDocument::Parse(fuzz::Text(data, size), "Materials/Fuzz.json", error);
  if (!doc) return 0;
  engine::PlainContext ctx("Materials/Fuzz.json");
  (void)engine::Material::FromData(doc->root(), ctx);
  // Any document may hold curves, colours and masks at its top.
  engine::PlainContext values("Materials/Fuzz.json");
  engine::AnimationCurve curve;
  engine::Color color;
  engine::LayerMask mask;
  if (engine::FieldCodec<engine::AnimationCurve>::Read(doc->root(), curve, values))
    for (float t = -1; t < 4; t += 0.37f) (void)curve.Evaluate(t);
  (void)engine::FieldCodec<engine::Color>::Read(doc->root(), color, values);
  (void)engine::FieldCodec<engine::LayerMask>::Read(doc->root(), mask, values);
  return 0;
}
