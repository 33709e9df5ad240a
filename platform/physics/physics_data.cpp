// The physics components in data files.
#include "platform/physics/physics.h"

namespace engine {
namespace {
// Rigid-body constraints by name: ["FreezeRotation", "FreezePositionY"].
struct Constraints {
  std::uint32_t bits = 0;
};
}  // namespace

// The mask is a plain uint32 in Rigidbody, so the Constraints wrapper gives the list of names a
// codec of its own; Rigidbody::Bind copies the bits across.
template <>
struct FieldCodec<Constraints> {
  static bool Read(const DataValue& v, Constraints& out, LoadContext& ctx) {
    static const std::pair<const char*, std::uint32_t> kNames[] = {
        {"FreezePositionX", RigidbodyConstraints::FreezePositionX},
        {"FreezePositionY", RigidbodyConstraints::FreezePositionY},
        {"FreezePositionZ", RigidbodyConstraints::FreezePositionZ},
        {"FreezeRotationX", RigidbodyConstraints::FreezeRotationX},
        {"FreezeRotationY", RigidbodyConstraints::FreezeRotationY},
        {"FreezeRotationZ", RigidbodyConstraints::FreezeRotationZ},
        {"FreezePosition", RigidbodyConstraints::FreezePosition},
        {"FreezeRotation", RigidbodyConstraints::FreezeRotation},
        {"FreezeAll", RigidbodyConstraints::FreezeAll}};
    if (!v.IsArray()) return ctx.Fail(v, "expected a list of constraint names such as \"FreezeRotation\"");
    // Starting from zero makes the list replace the whole mask, and an empty list means None.
    // Names are then OR-ed in, so repeats and overlaps do no harm: ["FreezeRotation",
    // "FreezePositionY"] gives 112 | 4 = 116.
    out.bits = 0;
    for (std::size_t i = 0; i < v.Size(); ++i) {
      const std::string name = v.At(i).AsString();
      bool found = false;
      for (const auto& [n, bits] : kNames)
        if (name == n) {
          out.bits |= bits;
          found = true;
        }
      // Stops at the first unknown name and reports that element, not the list. Bits of the names
      // before it are already in `out` by then.
      if (!found) return ctx.Fail(v.At(i), "expected FreezePositionX/Y/Z, FreezeRotationX/Y/Z, FreezePosition, "
                                           "FreezeRotation or FreezeAll");
    }
    return true;
  }
};

// The lambdas hold a Ref, not the raw pointer, and test it on each call: with the body gone, the
// getter gives the origin and the setter does nothing.
Tween DoMove(Rigidbody* body, const vec3& end, float duration) {
  Ref<Rigidbody> ref(body);
  return DoVector3([ref] { return ref ? ref->position() : vec3(0); },
                   [ref](const vec3& p) {
                     if (Rigidbody* b = ref.get()) b->MovePosition(p);
                   },
                   end, duration)
      .SetClock(TweenClock::Physics)
      .SetLink(body);
}

Tween DoRotate(Rigidbody* body, const vec3& end, float duration, RotateMode mode) {
  Ref<Rigidbody> ref(body);
  // The fallback is the identity rotation, as glm's quat takes w first.
  return DoRotation([ref] { return ref ? ref->rotation() : quat(1, 0, 0, 0); },
                    [ref](const quat& q) {
                      if (Rigidbody* b = ref.get()) b->MoveRotation(q);
                    },
                    end, duration, mode)
      .SetClock(TweenClock::Physics)
      .SetLink(body);
}

// Reaches the shape colliders through their Inherit<Collider>() calls.
void Collider::Bind(TypeBuilder<Collider>& b) { b.Field(REFLECT(isTrigger)); }

void BoxCollider::Bind(TypeBuilder<BoxCollider>& b) {
  b.Inherit<Collider>();
  b.Field(REFLECT(center));
  b.Field(REFLECT(size));
}

void SphereCollider::Bind(TypeBuilder<SphereCollider>& b) {
  b.Inherit<Collider>();
  b.Field(REFLECT(center));
  b.Field(REFLECT(radius));
}

void CapsuleCollider::Bind(TypeBuilder<CapsuleCollider>& b) {
  b.Inherit<Collider>();
  b.Field(REFLECT(center));
  b.Field(REFLECT(radius));
  b.Field(REFLECT(height));
  b.Field(REFLECT(direction));
}

void MeshCollider::Bind(TypeBuilder<MeshCollider>& b) {
  b.Inherit<Collider>();
  // These fill the fields without SetMesh, which is enough before the collider enters the world; a
  // later change has to go through SetMesh to be noticed.
  b.Field(REFLECT(vertices));
  b.Field(REFLECT(indices));
}

// A controller is never a trigger, so data does not offer the flag.
void CharacterController::Bind(TypeBuilder<CharacterController>& b) {
  b.Field(REFLECT(radius));
  b.Field(REFLECT(height));
  b.Field(REFLECT(center));
  b.Field(REFLECT(skinWidth));
  b.Field(REFLECT(stepOffset));
  b.Field(REFLECT(slopeLimit));
}

void Rigidbody::Bind(TypeBuilder<Rigidbody>& b) {
  b.Field(REFLECT(mass));
  b.Field(REFLECT(useGravity));
  b.Field(REFLECT(isKinematic));
  b.Field(REFLECT(drag));
  b.Field(REFLECT(angularDrag));
  // Assigns the whole mask, so flags set on the body earlier are dropped, not merged.
  b.Custom<Constraints>("constraints", [](Rigidbody& body, const Constraints& c) { body.constraints = c.bits; });
}

void DistanceJoint::Bind(TypeBuilder<DistanceJoint>& b) {
  // The held distance is not offered to data: Hold measures it from the two poses when the joint
  // takes hold.
  b.Field(REFLECT(connectedBody));
  b.Field(REFLECT(anchor));
  b.Field(REFLECT(connectedAnchor));
}

// Collider is left out because it is abstract: Describe is pure virtual, so no plain Collider can
// be made. A new component needs its line here as well as a Bind.
void RegisterPhysicsTypes() {
  Types::Register<BoxCollider>();
  Types::Register<SphereCollider>();
  Types::Register<CapsuleCollider>();
  Types::Register<MeshCollider>();
  Types::Register<CharacterController>();
  Types::Register<Rigidbody>();
  Types::Register<DistanceJoint>();
}

}  // namespace engine
