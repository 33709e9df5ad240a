#pragma once
// Static multicast events. A handler is an owner plus a member function (or a
// plain function); subscribing and unsubscribing name the same handler. Raising
// with no subscribers does nothing. Handlers may subscribe or unsubscribe while
// the event is being raised: a handler removed during a raise is not called
// after its removal, a handler added during a raise is first called by the next
// raise. Every event empties at each program run.
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/core/program_run.h"

namespace engine {

template <class... Args>
class Event {
 public:
  Event() : reg_([this] { Clear(); }) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  template <class Owner>
  void Subscribe(Owner* owner, void (Owner::*method)(Args...)) {
    handlers_.push_back(MakeMember(owner, method));
  }
  template <class Owner>
  void Unsubscribe(Owner* owner, void (Owner::*method)(Args...)) {
    Remove(MakeMember(owner, method));
  }
  void Subscribe(void (*fn)(Args...)) { handlers_.push_back(MakeFree(fn)); }
  void Unsubscribe(void (*fn)(Args...)) { Remove(MakeFree(fn)); }

  // A callable with an explicit key (often `this`), removed by that key.
  void Subscribe(const void* key, std::function<void(Args...)> fn) {
    Handler h{};
    h.owner = const_cast<void*>(key);
    h.call = &CallFunction;
    h.fn = std::make_shared<std::function<void(Args...)>>(std::move(fn));
    handlers_.push_back(std::move(h));
  }
  void UnsubscribeKey(const void* key) {
    for (auto& h : handlers_)
      if (h.owner == key && h.call == &CallFunction) Kill(h);
    Compact();
  }

  // How many handlers are subscribed ("has subscribers" is Count() > 0).
  std::size_t Count() const {
    std::size_t n = 0;
    for (const auto& h : handlers_) n += h.call != nullptr;
    return n;
  }
  bool HasSubscribers() const { return Count() > 0; }
  explicit operator bool() const { return HasSubscribers(); }

  void Raise(Args... args) {
    ++depth_;
    const std::size_t n = handlers_.size();  // handlers added during the raise wait for the next
    for (std::size_t i = 0; i < n; ++i) {
      Handler& h = handlers_[i];
      if (!h.call) continue;
      // Copy what the call needs: the vector may grow (and move) inside the call.
      auto call = h.call;
      void* owner = h.owner;
      if (call == &CallFunction) {
        auto fn = h.fn;  // shared: the handler list may move during the call
        (*fn)(args...);
      } else {
        alignas(std::max_align_t) unsigned char method[kMethodSize];
        std::memcpy(method, h.method, kMethodSize);
        call(owner, method, nullptr, args...);
      }
    }
    --depth_;
    Compact();
  }
  void operator()(Args... args) { Raise(args...); }

  void Clear() {
    for (auto& h : handlers_) Kill(h);
    Compact();
  }

 private:
  static constexpr std::size_t kMethodSize = 2 * sizeof(void*);
  using Thunk = void (*)(void*, const unsigned char*, const std::function<void(Args...)>*, Args...);

  struct Handler {
    void* owner = nullptr;
    Thunk call = nullptr;
    alignas(std::max_align_t) unsigned char method[kMethodSize] = {};
    std::shared_ptr<std::function<void(Args...)>> fn;
  };

  template <class Owner>
  static void CallMember(void* owner, const unsigned char* method, const std::function<void(Args...)>*,
                         Args... args) {
    void (Owner::*m)(Args...);
    std::memcpy(&m, method, sizeof(m));
    (static_cast<Owner*>(owner)->*m)(args...);
  }
  static void CallFree(void*, const unsigned char* method, const std::function<void(Args...)>*, Args... args) {
    void (*f)(Args...);
    std::memcpy(&f, method, sizeof(f));
    f(args...);
  }
  static void CallFunction(void*, const unsigned char*, const std::function<void(Args...)>*, Args...) {}

  template <class Owner>
  static Handler MakeMember(Owner* owner, void (Owner::*method)(Args...)) {
    static_assert(sizeof(method) <= kMethodSize, "member function pointer too large");
    Handler h{};
    h.owner = owner;
    h.call = &CallMember<Owner>;
    std::memcpy(h.method, &method, sizeof(method));
    return h;
  }
  static Handler MakeFree(void (*fn)(Args...)) {
    Handler h{};
    h.call = &CallFree;
    std::memcpy(h.method, &fn, sizeof(fn));
    return h;
  }
  static bool Same(const Handler& a, const Handler& b) {
    return a.call && a.call == b.call && a.owner == b.owner && std::memcmp(a.method, b.method, kMethodSize) == 0;
  }
  // Removes the most recent matching subscription, as multicast delegates do.
  void Remove(const Handler& probe) {
    for (std::size_t i = handlers_.size(); i-- > 0;) {
      if (Same(handlers_[i], probe)) {
        Kill(handlers_[i]);
        break;
      }
    }
    Compact();
  }
  void Kill(Handler& h) {
    h.call = nullptr;
    if (depth_ == 0) h.fn.reset();
    dirty_ = true;
  }
  void Compact() {
    if (depth_ > 0 || !dirty_) return;
    std::erase_if(handlers_, [](const Handler& h) { return h.call == nullptr; });
    dirty_ = false;
  }

  std::vector<Handler> handlers_;
  int depth_ = 0;
  bool dirty_ = false;
  ProgramRun::Registration reg_;
};

}  // namespace engine
