/*
 * Drives a fixed number of physics steps and reports what happened in them. Start notes how long
 * start-up took and lets the runner take steering; each FixedUpdate then steers her, moves the
 * camera and advances the step count. Meanwhile the hit counters, which look up the run once in
 * their own Start, add to its two tallies. When the count reaches its limit, the next FixedUpdate
 * builds the result and asks the engine to quit.
 */
#include "game/peer/peer_run.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/game.h"

namespace game {
using namespace engine;

namespace {
// Taken while the program starts, before main: start-up is counted from here.
const std::chrono::steady_clock::time_point kProgramStart = std::chrono::steady_clock::now();

double MsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

std::string Fixed(double v, int places) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", places, v);
  return buf;
}
}  // namespace

void PeerRun::Start() {
  startupMs_ = MsSince(kProgramStart);
  // The variable only has to exist: an empty value turns tracing on too.
  trace_ = std::getenv("HEMLINE_PEER_TRACE") != nullptr;
  if (CharacterMovement* m = runner.get()) m->InputMoveEnable(true);
  else Log::Error("PeerRun on '" + gameObject().name() + "' has no runner to steer");
}

void PeerRun::FixedUpdate() {
  // Timed from the first physics step, so whatever passes between Start and that step is left out
  // of sim_ms.
  if (step_ == 0) simStart_ = MsSince(kProgramStart);
  if (step_ >= steps) {
    // Quitting is only requested, so more steps may still come; a filled result_ keeps the line
    // from being printed twice.
    if (result_.empty()) Finish();
    return;
  }
  // Time comes from the step number, not the clock, so a slow machine steers the same course. With
  // a step of 0.02 s, step 50 gives t = 1 and, at amplitude 2, a target of about 1.68.
  const float t = static_cast<float>(step_) * Time::fixedDeltaTime();
  if (CharacterMovement* m = runner.get()) m->SetTargetMovePositionX(steerAmplitude * std::sin(t));
  if (CameraController* cam = cameraRig.get()) {
    cam->FollowTarget();
    // Aimed after the move, so the camera looks from its new position.
    if (const Transform* target = cam->camTarget.get()) cam->transform().LookAt(*target);
  }
  ++step_;
  if (trace_ && step_ % 50 == 0) Trace();
}

void PeerRun::Trace() const {
  std::string line = "t=" + Fixed(step_ * Time::fixedDeltaTime(), 1);
  if (const CharacterMovement* m = runner.get()) {
    const vec3 p = m->transform().position();
    line += " runner=(" + Fixed(p.x, 2) + "," + Fixed(p.y, 2) + "," + Fixed(p.z, 2) + ")";
  }
  if (const Transform* r = rope.get()) {
    const auto& links = r->children();
    for (std::size_t k = 0; k < links.size(); k += 7) {
      const vec3 p = links[k]->position();
      line += " link" + std::to_string(k) + "=(" + Fixed(p.x, 2) + "," + Fixed(p.y, 2) + "," + Fixed(p.z, 2) + ")";
    }
  }
  int holding = 0;
  if (const Transform* r = rope.get())
    for (const Transform* link : r->children())
      if (const auto* j = link->gameObject().GetComponent<DistanceJoint>(); j && j->isHolding()) ++holding;
  line += " holding=" + std::to_string(holding);
  std::fprintf(stderr, "%s\n", line.c_str());
}

void PeerRun::Count(PeerHit hit) {
  if (hit == PeerHit::PickUp) ++pickUpHits_;
  else ++bladeHits_;
}

void PeerRun::Finish() {
  // Read before the report is put together, which keeps that work out of the figure.
  const double simMs = MsSince(kProgramStart) - simStart_;
  const vec3 player = runner ? runner->transform().position() : vec3(0);
  // With no rope or no links the tail stays at the player, giving a gap of 0. Otherwise the loop
  // leaves the last child here: player z 10 and tail z 7.5 give 2.500.
  vec3 tail = player;
  int onTrack = 0;
  int links = 0;
  if (const Transform* r = rope.get()) {
    for (const Transform* link : r->children()) {
      tail = link->position();
      if (tail.y > trackTop) ++onTrack;
      ++links;
    }
  }
  result_ = "{\"physics_steps\": " + std::to_string(step_) + ", \"pickup_hits\": " + std::to_string(pickUpHits_) +
            ", \"blade_hits\": " + std::to_string(bladeHits_) + ", \"player_z\": " + Fixed(player.z, 3) +
            ", \"startup_ms\": " + Fixed(startupMs_, 3) + ", \"sim_ms\": " + Fixed(simMs, 3) +
            ", \"train_tail_gap\": " + Fixed(player.z - tail.z, 3) + ", \"train_tail_y\": " + Fixed(tail.y, 3) +
            ", \"beads_on_track\": " + std::to_string(onTrack) + ", \"beads\": " + std::to_string(links) +
            ", \"physics_library_ms\": " + Fixed(Physics::librarySeconds() * 1000.0, 3) + "}";
  std::printf("%s\n", result_.c_str());
  // Output to a pipe is usually buffered, so it is pushed out before the quit.
  std::fflush(stdout);
  engine().RequestQuit();
}

void PeerHitCounter::Start() { run_ = engine().FindObjectOfType<PeerRun>(); }

void PeerHitCounter::OnTriggerEnter(Collider& other) {
  if (!from.Contains(other.gameObject().layer())) return;
  if (PeerRun* r = run_.get()) r->Count(kind);
}

void PeerRun::Bind(TypeBuilder<PeerRun>& b) {
  b.Field(REFLECT(runner));
  b.Field(REFLECT(cameraRig));
  b.Field(REFLECT(rope));
  b.Field(REFLECT(steps));
  b.Field(REFLECT(steerAmplitude));
  b.Field(REFLECT(trackTop));
}

void PeerHitCounter::Bind(TypeBuilder<PeerHitCounter>& b) {
  b.Field(REFLECT(kind));
  b.Field(REFLECT(from));
}

void RegisterPeerTypes() {
  Types::RegisterEnum<PeerHit>("PeerHit", {{"PickUp", 0}, {"Blade", 1}});
  Types::Register<PeerRun>();
  Types::Register<PeerHitCounter>();
}

}  // namespace game
