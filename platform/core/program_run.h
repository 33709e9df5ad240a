#pragma once
// Program-run state: the static members that live for one run of the game
// (single instances, static events, settings flags). A new Engine resets them
// all, so each test starts as a fresh program run.
#include <functional>
#include <utility>

namespace engine {

class ProgramRun {
 public:
  // Calls every registered reset, the newest registration first.
  static void Reset();
  // Registers a reset for as long as the returned token lives.
  class Registration {
   public:
    explicit Registration(std::function<void()> reset);
    ~Registration();
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

   private:
    friend class ProgramRun;
    std::function<void()> reset_;
    Registration* prev_ = nullptr;
    Registration* next_ = nullptr;
  };
};

// A static value that returns to its initial value at each program run.
// Use it for single instances and flags: `static inline RunStatic<bool> loaded{false};`
template <class T>
class RunStatic {
 public:
  RunStatic() : RunStatic(T{}) {}
  explicit RunStatic(T initial)
      : initial_(initial), value_(std::move(initial)), reg_([this] { value_ = initial_; }) {}
  RunStatic& operator=(T v) {
    value_ = std::move(v);
    return *this;
  }
  T& operator*() { return value_; }
  const T& operator*() const { return value_; }
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }
  T& get() { return value_; }
  const T& get() const { return value_; }
  operator const T&() const { return value_; }

 private:
  T initial_;
  T value_;
  ProgramRun::Registration reg_;
};

}  // namespace engine
