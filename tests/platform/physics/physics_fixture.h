#pragma once
// A fresh engine with helpers that place colliders, plus a probe that records
// trigger entries.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/physics/physics.h"
#include "tests/support/support.h"

namespace physics_test {

using namespace engine;

struct Entry {
  std::string receiver;
  std::string other;
  std::string otherTag;
  int otherLayer;
  bool operator==(const Entry&) const = default;
};

inline void PrintTo(const Entry& e, std::ostream* os) {
  *os << "{" << e.receiver << " <- " << e.other << " tag " << e.otherTag << " layer " << e.otherLayer << "}";
}

class TriggerProbe : public Component, public TriggerListener {
 public:
  void OnTriggerEnter(Collider& other) override {
    if (log) log->push_back({gameObject().name(), other.gameObject().name(), other.gameObject().tag(),
                             other.gameObject().layer()});
  }
  std::vector<Entry>* log = nullptr;
};

// Runs a function every physics step, before the world steps.
class StepDriver : public Component {
 public:
  void FixedUpdate() override {
    if (step) step();
  }
  std::function<void()> step;
};

class PhysicsTest : public ::testing::Test {
 protected:
  // Layer settings are project-wide; each test starts from the defaults.
  void SetUp() override { Layers::ResetCollisions(); }
  void TearDown() override { Layers::ResetCollisions(); }

  GameObject* Object(const std::string& name, const vec3& position) {
    GameObject* go = engine.CreateObject(name);
    go->transform().SetPosition(position);
    return go;
  }
  BoxCollider* Box(const std::string& name, const vec3& position, const vec3& size, bool trigger = false) {
    auto* box = Object(name, position)->AddComponent<BoxCollider>();
    box->size = size;
    box->isTrigger = trigger;
    return box;
  }
  // A wide floor whose top is at y = 0.
  BoxCollider* Floor() { return Box("Floor", vec3(0, -0.5f, 0), vec3(60, 1, 60)); }

  TriggerProbe* Probe(GameObject* go) {
    auto* p = go->AddComponent<TriggerProbe>();
    p->log = &log;
    return p;
  }
  void Step(int n = 1) { test_support::StepFrames(engine, n, engine.time().fixedDeltaTime); }

  Engine engine;
  std::vector<Entry> log;
};

}  // namespace physics_test
