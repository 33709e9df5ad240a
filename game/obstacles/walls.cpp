/*
 * Swaps walls to a transparent material when they would hide the player, and moves a player body
 * by keys and pointer. GuilotuneHider asks MaterialControl for the swap when the player enters its
 * trigger, MaskControl when the line from camera to player is blocked; the latter remembers the
 * wall to make it opaque again. PlayerControlTPS gathers a direction in Update and spends it in
 * FixedUpdate, where the body is pushed, capped in speed and turned to the pointer.
 */
#include "game/obstacles/walls.h"

#include <algorithm>
#include <cmath>

#include "platform/input/input.h"

namespace game {
using namespace engine;

// ------------------------------------------------------------------ MaterialControl

void MaterialControl::Awake() {
  if (!meshRenderer) meshRenderer = GetComponent<MeshRenderer>();
}

void MaterialControl::SetMask(bool value) {
  if (MeshRenderer* r = meshRenderer.get()) r->SetMaterial(value ? transparent : opaque);
}

void MaterialControl::Bind(TypeBuilder<MaterialControl>& b) {
  b.Field(REFLECT(meshRenderer));
  b.Field(REFLECT(opaque));
  b.Field(REFLECT(transparent));
  b.Method(REFLECT(SetMask));
}

// ------------------------------------------------------------------ GuilotuneHider

void GuilotuneHider::OnTriggerEnter(Collider& other) {
  if (!other.gameObject().CompareTag("Player")) return;
  // The member is itself called MaterialControl and hides the type, so the type needs its
  // namespace spelled out.
  if (game::MaterialControl* wall = MaterialControl.get()) wall->SetMask(true);
}

void GuilotuneHider::Bind(TypeBuilder<GuilotuneHider>& b) { b.Field(REFLECT(MaterialControl)); }

// ------------------------------------------------------------------ MaskControl

void MaskControl::Start() {
  _maskScale = vec3(maskSize);
  if (Transform* m = mask.get()) m->SetLocalScale(vec3(0));
}

void MaskControl::Update() {
  // The runner is made at the level's start, after the camera rig: a rig left without her finds her by tag.
  if (!player)
    if (GameObject* g = Engine::Current().FindWithTag("Player")) player = &g->transform();
  const Transform* p = player.get();
  const Transform* cam = camera.get();
  if (!p || !cam) return;
  RaycastHit hit;
  // The player's own layers are left out, or her collider could count as the obstacle.
  if (Physics::Linecast(cam->position(), p->position(), LayerMask{~playerMask.value}, &hit)) {
    maskDir = hit.point - p->position();
    // Only one wall is held at a time; another one met meanwhile is left alone until the first has
    // been released.
    if (!wall && hit.collider) {
      wall = hit.collider->gameObject().GetComponent<MaterialControl>();
      if (MaterialControl* w = wall.get()) w->SetMask(true);
    }
  } else if (const Transform* m = mask.get(); m && m->localScale().x == 0 && wall) {
    wall->SetMask(false);
    wall = nullptr;
  }
  if (Transform* m = mask.get()) m->SetPosition(p->position() + maskDir);
}

void MaskControl::Bind(TypeBuilder<MaskControl>& b) {
  b.Field(REFLECT(player));
  b.Field(REFLECT(mask));
  b.Field(REFLECT(camera));
  b.Field(REFLECT(playerMask));
  b.Field(REFLECT(maskSize));
  b.Field(REFLECT(maskFade));
}

// ------------------------------------------------------------------ PlayerControlTPS

void PlayerControlTPS::Awake() {
  body = GetComponent<Rigidbody>();
  if (Rigidbody* b = body.get()) b->SetFreezeRotation(true);
}

void PlayerControlTPS::Update() {
  const float h = Input::GetAxis("Horizontal"), v = Input::GetAxis("Vertical");
  const Transform* frame = cameraParent.get();
  direction = frame ? frame->TransformDirection(vec3(h, 0, v)) : vec3(h, 0, v);
  direction.y = 0;
  if (Rigidbody* b = body.get(); b && Input::GetKeyDown(jumpButton) &&
                                 Physics::Raycast(transform().position(), vec3(0, -1, 0), jumpDistance, ignoreMask))
    b->SetVelocity(vec3(0, jumpForce, 0));
}

void PlayerControlTPS::FixedUpdate() {
  Rigidbody* b = body.get();
  if (!b) return;
  const float length = glm::length(direction);
  // Dividing by the length keeps diagonals from pushing harder, and the mass factor makes heavy
  // and light bodies speed up alike.
  if (length > 1e-6f) b->AddForce(direction / length * acceleration * b->mass * speed);
  vec3 velocity = b->velocity();
  // Each axis is capped on its own and keeps its sign: with speed at 6, -9 becomes -6. Vertical
  // speed is left alone for jumps and falls.
  if (std::abs(velocity.x) > speed) velocity.x = std::copysign(speed, velocity.x);
  if (std::abs(velocity.z) > speed) velocity.z = std::copysign(speed, velocity.z);
  b->SetVelocity(velocity);
  Turn(Time::fixedDeltaTime());
}

void PlayerControlTPS::Turn(float dt) {
  Transform* turned = bodyTransform.get();
  const Camera* cam = Camera::main();
  if (!turned || !cam) return;
  const vec3 pointer = Input::mousePosition();
  const vec3 world = cam->ScreenToWorldPoint(vec3(pointer.x, pointer.y, cam->transform().position().y));
  // Relies on FixedUpdate having checked body before it calls Turn.
  vec3 flat = world - body->position();
  flat.y = 0;
  // A pointer right over the body gives no direction, and normalising it would divide by almost
  // zero.
  if (glm::length(flat) < 1e-6f) return;
  const quat look = glm::quatLookAtLH(glm::normalize(flat), vec3(0, 1, 0));
  if (useSmooth) {
    // With smooth at 5 and a step of 0.02 s, a tenth of the turn is covered; the clamp stops
    // overshoot.
    const float t = std::clamp(smooth * dt, 0.0f, 1.0f);
    quat from = turned->rotation();
    quat to = look;
    // A quaternion and its negative are the same rotation; flipping the sign makes the blend take
    // the shorter way round.
    if (glm::dot(from, to) < 0) to = -to;
    turned->SetRotation(glm::normalize(from * (1 - t) + to * t));
  } else {
    turned->SetRotation(look);
  }
}

void PlayerControlTPS::Bind(TypeBuilder<PlayerControlTPS>& b) {
  b.Field(REFLECT(speed));
  b.Field(REFLECT(acceleration));
  b.Field(REFLECT(bodyTransform));
  b.Field(REFLECT(smooth));
  b.Field(REFLECT(useSmooth));
  b.Field(REFLECT(jumpButton));
  b.Field(REFLECT(jumpForce));
  b.Field(REFLECT(jumpDistance));
  b.Field(REFLECT(cameraParent));
  b.Field(REFLECT(ignoreMask));
}

}  // namespace game
