// The cloth components in data files.
#include "platform/cloth/cloth.h"

namespace engine {

// A stitch is written as a pair of particle indices: [first actor's, second actor's].
template <>
struct FieldCodec<Stitch> {
  // Both entries are checked for being integers before either is stored, so a failed read leaves
  // `out` as it was. [0, 5] gives particle1 = 0 and particle2 = 5.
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

// Only settings are bound. Particles, constraints and groups stay out of data files because they
// are built at run time from values such as rows, columns and spacing.
void ClothActor::Bind(TypeBuilder<ClothActor>& b) {
  b.Field(REFLECT(rows));
  b.Field(REFLECT(columns));
  b.Field(REFLECT(spacing));
  b.Field(REFLECT(bendStiffness));
  b.Field(REFLECT(gridCenter));
  b.Field(REFLECT(shearStiffness));
  b.Field(REFLECT(gravity));
  b.Field(REFLECT(damping));
  b.Field(REFLECT(solverIterations));
  b.Field(REFLECT(thickness));
  b.Field(REFLECT(collideWithGround));
  b.Field(REFLECT(groundHeight));
  b.Field(REFLECT(friction));
  b.Field(REFLECT(tethers));
  b.Field(REFLECT(colliders));
  b.Field(REFLECT(renderMesh));
  b.Method(REFLECT(ResetParticles));
}

void ClothStitcher::Bind(TypeBuilder<ClothStitcher>& b) {
  b.Field(REFLECT(actor1));
  b.Field(REFLECT(actor2));
  // Each element goes through the FieldCodec above. This fills the list that PushToSolver hands
  // over, not the private active_ list.
  b.Field(REFLECT(stitches));
  b.Field(REFLECT(restLength));
  b.Field(REFLECT(stiffness));
  b.Method(REFLECT(PushToSolver));
  b.Method(REFLECT(Clear));
}

void ParticleAttachment::Bind(TypeBuilder<ParticleAttachment>& b) {
  b.Field(REFLECT(actor));
  b.Field(REFLECT(particleGroup));
  b.Field(REFLECT(target));
  b.Field(REFLECT(compliance));
}

// The one member is private run-time state, so a data file can only say that the component is
// present.
void ClothCollider::Bind(TypeBuilder<ClothCollider>&) {}

// A new cloth component needs its line here as well as its own Bind.
void RegisterClothTypes() {
  Types::Register<ClothActor>();
  Types::Register<ClothStitcher>();
  Types::Register<ParticleAttachment>();
  Types::Register<ClothCollider>();
}

}  // namespace engine
