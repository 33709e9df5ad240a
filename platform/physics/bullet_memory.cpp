// Bullet's memory: its small blocks (broadphase nodes and proxies, shapes, contact
// algorithms) come from free lists kept for the program's life, so the churn of a running
// level (a proxy moved between the broadphase's trees, a collider leaving the world and
// entering again) reuses blocks instead of going to the heap each step.
#include <LinearMath/btAlignedAllocator.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "platform/physics/physics_world.h"

namespace engine::physics_detail {

namespace {

constexpr std::size_t kHeader = 16;  // keeps the block as aligned as malloc's
constexpr std::size_t kGrain = 32;
constexpr std::size_t kClasses = 32;  // blocks up to 1 KB, header included, are kept
// Marks a block this allocator made: one Bullet took from the heap before the lists were
// in place goes back to the heap.
constexpr std::uint64_t kMark = 0x6865'6d6c'696e'6542ull;

struct FreeBlock {
  FreeBlock* next;
};

struct Lists {
  std::mutex mutex;
  FreeBlock* free[kClasses + 1] = {};
  int count[kClasses + 1] = {};
  bool installed = false;
};

Lists& TheLists() {
  static Lists* lists = new Lists;  // never destroyed: Bullet may free blocks during exit
  return *lists;
}

[[maybe_unused]] void* Allocate(std::size_t size) {
  const std::size_t total = size + kHeader;
  const std::size_t cls = (total + kGrain - 1) / kGrain;
  char* block = nullptr;
  if (cls <= kClasses) {
    Lists& lists = TheLists();
    std::lock_guard<std::mutex> lock(lists.mutex);
    if (FreeBlock* b = lists.free[cls]) {
      lists.free[cls] = b->next;
      --lists.count[cls];
      block = reinterpret_cast<char*>(b);
    }
  }
  if (!block) block = static_cast<char*>(std::malloc(cls <= kClasses ? cls * kGrain : total));
  if (!block) return nullptr;
  auto* header = reinterpret_cast<std::uint64_t*>(block);
  header[0] = kMark;
  header[1] = cls <= kClasses ? cls : 0;
  return block + kHeader;
}

[[maybe_unused]] void Release(void* p) {
  if (!p) return;
  char* block = static_cast<char*>(p) - kHeader;
  auto* header = reinterpret_cast<std::uint64_t*>(block);
  if (header[0] != kMark) {
    std::free(p);
    return;
  }
  const std::uint64_t cls = header[1];
  if (cls == 0 || cls > kClasses) {
    header[0] = 0;
    std::free(block);
    return;
  }
  Lists& lists = TheLists();
  std::lock_guard<std::mutex> lock(lists.mutex);
  auto* b = reinterpret_cast<FreeBlock*>(block);
  b->next = lists.free[cls];
  lists.free[cls] = b;
  ++lists.count[cls];
}

}  // namespace

void UseBulletFreeLists() {
#if defined(__SANITIZE_ADDRESS__)
  // The address sanitizer watches Bullet's blocks one by one from the heap.
#else
  static std::once_flag once;
  std::call_once(once, [] {
    btAlignedAllocSetCustom(Allocate, Release);
    TheLists().installed = true;
  });
#endif
}

void KeepSpareBlocks() {
  // Shapes, broadphase nodes and proxies are a few hundred bytes at most.
  constexpr std::size_t kSpareClasses = 12;
  constexpr int kSpares = 32;
  Lists& lists = TheLists();
  std::lock_guard<std::mutex> lock(lists.mutex);
  if (!lists.installed) return;
  for (std::size_t cls = 1; cls <= kSpareClasses; ++cls) {
    while (lists.count[cls] < kSpares) {
      auto* b = static_cast<FreeBlock*>(std::malloc(cls * kGrain));
      if (!b) return;
      b->next = lists.free[cls];
      lists.free[cls] = b;
      ++lists.count[cls];
    }
  }
}

namespace {
// In place before main, so no block Bullet frees was taken from the heap directly.
[[maybe_unused]] const bool kInstalled = (UseBulletFreeLists(), true);
}  // namespace

}  // namespace engine::physics_detail
