// The physics components in data files.
#include "platform/data/data.h"
#include "platform/physics/physics.h"

namespace engine {
namespace {
// Rigid-body constraints by name: ["FreezeRotation", "FreezePositionY"].
struct Constraints {
  std::uint32_t bits = 0;
};
}  // namespace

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
    out.bits = 0;
    for (std::size_t i = 0; i < v.Size(); ++i) {
      const std::string name = v.At(i).AsString();
      bool found = false;
      for (const auto& [n, bits] : kNames)
        if (name == n) {
          out.bits |= bits;
          found = true;
        }
      if (!found) return ctx.Fail(v.At(i), "expected FreezePositionX/Y/Z, FreezeRotationX/Y/Z, FreezePosition, "
                                           "FreezeRotation or FreezeAll");
    }
    return true;
  }
};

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
  return DoRotation([ref] { return ref ? ref->rotation() : quat(1, 0, 0, 0); },
                    [ref](const quat& q) {
                      if (Rigidbody* b = ref.get()) b->MoveRotation(q);
                    },
                    end, duration, mode)
      .SetClock(TweenClock::Physics)
      .SetLink(body);
}

void RegisterPhysicsTypes() {
  Types::Register<BoxCollider>("BoxCollider")
      .Field("isTrigger", &BoxCollider::isTrigger)
      .Field("center", &BoxCollider::center)
      .Field("size", &BoxCollider::size);
  Types::Register<SphereCollider>("SphereCollider")
      .Field("isTrigger", &SphereCollider::isTrigger)
      .Field("center", &SphereCollider::center)
      .Field("radius", &SphereCollider::radius);
  Types::Register<CapsuleCollider>("CapsuleCollider")
      .Field("isTrigger", &CapsuleCollider::isTrigger)
      .Field("center", &CapsuleCollider::center)
      .Field("radius", &CapsuleCollider::radius)
      .Field("height", &CapsuleCollider::height)
      .Field("direction", &CapsuleCollider::direction);
  Types::Register<MeshCollider>("MeshCollider")
      .Field("vertices", &MeshCollider::vertices)
      .Field("indices", &MeshCollider::indices);
  Types::Register<CharacterController>("CharacterController")
      .Field("radius", &CharacterController::radius)
      .Field("height", &CharacterController::height)
      .Field("center", &CharacterController::center)
      .Field("skinWidth", &CharacterController::skinWidth)
      .Field("stepOffset", &CharacterController::stepOffset)
      .Field("slopeLimit", &CharacterController::slopeLimit);
  Types::Register<Rigidbody>("Rigidbody")
      .Field("mass", &Rigidbody::mass)
      .Field("useGravity", &Rigidbody::useGravity)
      .Field("isKinematic", &Rigidbody::isKinematic)
      .Field("drag", &Rigidbody::drag)
      .Field("angularDrag", &Rigidbody::angularDrag)
      .Custom<Constraints>("constraints", [](Rigidbody& b, const Constraints& c) { b.constraints = c.bits; });
}

}  // namespace engine
