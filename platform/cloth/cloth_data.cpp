// The cloth components in data files.
#include "platform/cloth/cloth.h"
#include "platform/data/data.h"

namespace engine {

// A stitch is written as a pair of particle indices: [first actor's, second actor's].
template <>
struct FieldCodec<Stitch> {
  static bool Read(const DataValue& v, Stitch& out, LoadContext& ctx) {
    if (!v.IsArray() || v.Size() != 2 || !v.At(0).IsInteger() || !v.At(1).IsInteger())
      return ctx.Fail(v, "expected a pair of particle indices such as [0, 5]");
    out.particle1 = static_cast<int>(v.At(0).AsInteger());
    out.particle2 = static_cast<int>(v.At(1).AsInteger());
    return true;
  }
};
template <>
std::string FieldTypeName<Stitch>() {
  return "pair of particle indices";
}

void RegisterClothTypes() {
  Types::Register<ClothActor>("ClothActor")
      .Field("rows", &ClothActor::rows)
      .Field("columns", &ClothActor::columns)
      .Field("spacing", &ClothActor::spacing)
      .Field("bendStiffness", &ClothActor::bendStiffness)
      .Field("gravity", &ClothActor::gravity)
      .Field("damping", &ClothActor::damping)
      .Field("solverIterations", &ClothActor::solverIterations)
      .Field("thickness", &ClothActor::thickness)
      .Field("collideWithGround", &ClothActor::collideWithGround)
      .Field("groundHeight", &ClothActor::groundHeight)
      .Field("friction", &ClothActor::friction)
      .Field("colliders", &ClothActor::colliders)
      .Field("renderMesh", &ClothActor::renderMesh)
      .Method("ResetParticles", &ClothActor::ResetParticles);
  Types::Register<ClothStitcher>("ClothStitcher")
      .Field("actor1", &ClothStitcher::actor1)
      .Field("actor2", &ClothStitcher::actor2)
      .Field("stitches", &ClothStitcher::stitches)
      .Field("restLength", &ClothStitcher::restLength)
      .Field("stiffness", &ClothStitcher::stiffness)
      .Method("PushToSolver", &ClothStitcher::PushToSolver)
      .Method("Clear", &ClothStitcher::Clear);
  Types::Register<ParticleAttachment>("ParticleAttachment")
      .Field("actor", &ParticleAttachment::actor)
      .Field("particleGroup", &ParticleAttachment::particleGroup)
      .Field("target", &ParticleAttachment::target);
}

}  // namespace engine
