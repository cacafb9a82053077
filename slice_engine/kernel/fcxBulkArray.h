// Arrays of one value per record or node, which the axis builds hold by the million. Their blocks
// ask the system for huge pages (a fault on a small page costs about as much as clearing a huge
// one, and a fresh array is first touched page by page), and the bulk vector leaves the values
// that resize() adds unset, so that an array about to be written whole is not cleared first.
// Large blocks are the mappings of TfcxLargeArray, taken from and given back to its cache of
// released mappings: a rebuild, or the next computation, finds their pages backed already.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

// The bytes of the block made for a request of ABytes bytes: a large block is whole huge pages.
size_t fcxBulkBytes(size_t ABytes);
// Advises huge pages for the huge pages that the block [AData, AData + ABytes) covers, those it
// shares only a page with included; a hint only.
void fcxAdviseHugePages(void* AData, size_t ABytes);
// A block of ABytes bytes (as fcxBulkBytes gives them), its values unset: a large one is a mapping
// on huge pages, from the cache of released mappings when it holds one large enough.
void* fcxTakeBulkBlock(size_t ABytes);
// Gives back a block of fcxTakeBulkBlock asked for ABytes bytes; a large one goes to the cache.
void fcxGiveBulkBlock(void* ABlock, size_t ABytes) noexcept;

template <class T>
struct TfcxBulkAllocator : std::allocator<T> {
  static_assert(std::is_trivially_copyable_v<T>);
  using value_type = T;
  template <class U>
  struct rebind {
    using other = TfcxBulkAllocator<U>;
  };
  TfcxBulkAllocator() = default;
  template <class U>
  TfcxBulkAllocator(const TfcxBulkAllocator<U>&) noexcept {}

  T* allocate(size_t ACount) {
    if (ACount > static_cast<size_t>(-1) / 2 / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(fcxTakeBulkBlock(fcxBulkBytes(ACount * sizeof(T))));
  }
  void deallocate(T* P, size_t ACount) noexcept {
    fcxGiveBulkBlock(P, fcxBulkBytes(ACount * sizeof(T)));
  }
  // Default-initialised: nothing is written.
  template <class U>
  void construct(U* P) noexcept {
    ::new (static_cast<void*>(P)) U;
  }
  template <class U, class... A>
  void construct(U* P, A&&... AArgs) {
    ::new (static_cast<void*>(P)) U(std::forward<A>(AArgs)...);
  }
};

template <class T, class U>
bool operator==(const TfcxBulkAllocator<T>&, const TfcxBulkAllocator<U>&) {
  return true;
}

template <class T>
using TfcxBulkVector = std::vector<T, TfcxBulkAllocator<T>>;

// An empty AVector with room for ACount values in a fresh block advised for huge pages.
template <class T>
void fcxReserveBulk(std::vector<T>& AVector, size_t ACount) {
  std::vector<T>().swap(AVector);
  AVector.reserve(fcxBulkBytes(ACount * sizeof(T)) / sizeof(T));
  fcxAdviseHugePages(AVector.data(), AVector.capacity() * sizeof(T));
}

// Makes AVector hold ACount copies of AValue in a fresh block advised for huge pages.
template <class T>
void fcxAssignBulk(std::vector<T>& AVector, size_t ACount, const T& AValue) {
  fcxReserveBulk(AVector, ACount);
  AVector.assign(ACount, AValue);
}
