#include "platform/core/program_run.h"

namespace engine {
namespace {
// Intrusive list so registration never allocates and static-init order does not matter.
ProgramRun::Registration*& Head() {
  static ProgramRun::Registration* head = nullptr;
  return head;
}
}  // namespace

ProgramRun::Registration::Registration(std::function<void()> reset) : reset_(std::move(reset)) {
  next_ = Head();
  if (next_) next_->prev_ = this;
  Head() = this;
}

ProgramRun::Registration::~Registration() {
  if (prev_) prev_->next_ = next_;
  else Head() = next_;
  if (next_) next_->prev_ = prev_;
}

void ProgramRun::Reset() {
  // Walks the live list: a reset must not register or unregister anything.
  for (Registration* r = Head(); r; r = r->next_) {
    if (r->reset_) r->reset_();
  }
}

}  // namespace engine
