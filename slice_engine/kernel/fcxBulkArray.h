// Arrays of one value per record or node, which the axis builds hold by the million. Their blocks
// ask the system for huge pages (a fault on a small page costs about as much as clearing a huge
// one, and a fresh array is first touched page by page), and the bulk vector leaves the values
// that resize() adds unset, so that an array about to be written whole is not cleared first.
// Large blocks the bulk vectors free are kept, up to a bound, for the next build to take: their
// pages are already mapped, so that a rebuild does not fault them in again.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

// The bytes to ask the heap for so that a block of at least ABytes bytes lies in whole huge pages
// of its own (a large block is mapped on its own, with a small header in front).
size_t fcxBulkBytes(size_t ABytes);
// Advises huge pages for the huge pages that the block [AData, AData + ABytes) covers, those it
// shares only a page with included; a hint only.
void fcxAdviseHugePages(void* AData, size_t ABytes);
// A block of at least ABytes bytes (a multiple of 16, as fcxBulkBytes gives them): a kept one
// that is not much larger when there is one, else a fresh one advised for huge pages.
void* fcxTakeBulkBlock(size_t ABytes);
// Gives back a block of fcxTakeBulkBlock asked for ABytes bytes; kept while the kept blocks stay
// within their bound, else freed.
void fcxGiveBulkBlock(void* ABlock, size_t ABytes) noexcept;
// Frees every kept block.
void fcxReleaseBulkBlocks() noexcept;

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
