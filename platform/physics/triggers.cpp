// Trigger pairs: which overlap after each step, and the enter calls of the new ones.
#include "platform/physics/physics_world.h"

#include <algorithm>

namespace engine {

using namespace physics_detail;

void PhysicsSystem::FindTriggerPairs() {
  current_.clear();
  btBroadphasePairArray& pairs = broadphase_->getOverlappingPairCache()->getOverlappingPairArray();
  for (int i = 0; i < pairs.size(); ++i) {
    const btBroadphasePair& bp = pairs[i];
    auto* o0 = static_cast<const btCollisionObject*>(bp.m_pProxy0->m_clientObject);
    auto* o1 = static_cast<const btCollisionObject*>(bp.m_pProxy1->m_clientObject);
    const bool t0 = IsTriggerObject(o0), t1 = IsTriggerObject(o1);
    if (!t0 && !t1) continue;
    // The trigger goes first; of two triggers, the one that entered the world first.
    const btCollisionObject* trigger = t0 ? o0 : o1;
    const btCollisionObject* other = t0 ? o1 : o0;
    auto* tc = static_cast<Collider*>(trigger->getUserPointer());
    if (t0 && t1 && static_cast<Collider*>(other->getUserPointer())->state_->id < tc->state_->id) {
      std::swap(trigger, other);
      tc = static_cast<Collider*>(trigger->getUserPointer());
    }
    const ColliderState& ts = *tc->state_;
    const GameObject* tgo = &tc->gameObject();
    candidates_.clear();
    Expand(other, candidates_);
    for (const Candidate& cand : candidates_) {
      const ColliderState& os = *cand.collider->state_;
      const GameObject* ogo = &cand.collider->gameObject();
      if (ogo == tgo || (!ts.mobile && !cand.mobile)) continue;
      Pair key{std::min(ts.id, os.id), std::max(ts.id, os.id), tc, cand.collider,
               Layers::Collide(tgo->layer(), ogo->layer()), true};
      if (!key.met) {
        // Kept untested: whether it overlaps matters only once the layers meet, and then
        // it is tested whatever moved.
        key.tested = false;
        current_.push_back(key);
        continue;
      }
      bool overlapping;
      const auto before = std::lower_bound(previous_.begin(), previous_.end(), key);
      const bool known = before != previous_.end() && !(key < *before) && before->tested;
      if (ts.changed < pass_ && cand.changed < pass_ && (known || before == previous_.end() || key < *before)) {
        // Nothing moved since the last pass, which tested it: the answer is the same.
        overlapping = known;
      } else {
        overlapping = Overlaps(*trigger, *trigger->getCollisionShape(), trigger->getWorldTransform(), cand);
      }
      if (overlapping) current_.push_back(key);
    }
  }
  // Pairs whose layers do not meet are kept too, so a pair whose layers come to
  // meet while it overlaps enters then.
  std::sort(current_.begin(), current_.end());
  enters_.clear();
  auto before = previous_.begin();
  for (const Pair& p : current_) {
    while (before != previous_.end() && *before < p) ++before;
    const bool metBefore = before != previous_.end() && !(p < *before) && before->met;
    if (p.met && !metBefore) enters_.push_back(p);
  }
  previous_.swap(current_);
  ++pass_;
}

void PhysicsSystem::PurgePairs(std::uint32_t id) {
  std::erase_if(previous_, [id](const Pair& p) { return p.lo == id || p.hi == id; });
  if (dispatching_)
    for (Pair& p : enters_)
      if (p.lo == id || p.hi == id) p.first = p.second = nullptr;
}

namespace {
// Every enabled component of the receiver's object hears `other`. Handlers may
// destroy anything, even load a scene at once: the handles say what is left.
void CallEnter(const Ref<Collider>& receiver, const Ref<Collider>& other) {
  for (std::size_t k = 0; receiver && other && k < receiver->gameObject().components().size(); ++k) {
    Component* c = receiver->gameObject().components()[k].get();
    if (!c->HasEnabledSwitch() || !c->isActiveAndEnabled()) continue;
    if (auto* listener = dynamic_cast<TriggerListener*>(c)) listener->OnTriggerEnter(*other);
  }
}
}  // namespace

void PhysicsSystem::DispatchEnters() {
  if (enters_.empty()) return;
  dispatching_ = true;
  for (std::size_t i = 0; i < enters_.size(); ++i) {
    // A pair a handler already took out of the world is gone; one that began calls both sides.
    if (!enters_[i].first) continue;
    const Ref<Collider> first = enters_[i].first, second = enters_[i].second;
    CallEnter(first, second);
    CallEnter(second, first);
  }
  enters_.clear();
  dispatching_ = false;
}

}  // namespace engine
