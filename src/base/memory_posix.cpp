// Large buffers and the heap's growth.
#include "base/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace rzl {

namespace {

// The block that fills the heap up to a 2 MB boundary; kept for the whole
// run, and held where the optimiser cannot drop the allocation.
void* volatile g_heap_filler = nullptr;

}  // namespace

MappedMemory::MappedMemory(std::size_t size, bool large_pages) {
  if (!large_pages) {
    void* m = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (m == MAP_FAILED) return;
    map_ = data_ = static_cast<std::uint8_t*>(m);
    map_length_ = size;
    return;
  }
  const std::size_t length = (size + SY_LARGE_PAGE - 1) / SY_LARGE_PAGE * SY_LARGE_PAGE;
  // One large page more than asked, so the memory can start on a boundary.
  // Reserved only as it is touched: program memory may be far larger than
  // what a module uses.
  void* m = ::mmap(nullptr, length + SY_LARGE_PAGE, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (m == MAP_FAILED) return;
  map_ = static_cast<std::uint8_t*>(m);
  map_length_ = length + SY_LARGE_PAGE;
  const auto at = reinterpret_cast<std::uintptr_t>(map_);
  data_ = map_ + (SY_LARGE_PAGE - at % SY_LARGE_PAGE) % SY_LARGE_PAGE;
  ::madvise(data_, length, MADV_HUGEPAGE);
}

void MappedMemory::unmap(std::uint8_t* map, std::size_t length) { ::munmap(map, length); }

void sy_tune_heap(bool large_pages) {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
  constexpr std::size_t GROWTH = std::size_t{16} << 20;
  // Everything from the heap proper (no separate mappings for large
  // blocks), grown 16 MB at a time and never given back: the process is
  // short-lived, and untouched growth costs nothing.
  ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(GROWTH));
  ::mallopt(M_TOP_PAD, static_cast<int>(GROWTH));
  ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(4 * GROWTH));
  if (!large_pages) return;
  // A block that reaches up to the next 2 MB boundary makes the heap grow
  // and puts all later blocks in the part that large pages can back.
  void* first = std::malloc(1);
  if (first == nullptr) return;
  const auto at = reinterpret_cast<std::uintptr_t>(first);
  const std::uintptr_t boundary = (at + SY_LARGE_PAGE - 1) / SY_LARGE_PAGE * SY_LARGE_PAGE;
  std::free(first);
  constexpr std::uintptr_t CHUNK_OVERHEAD = 64;
  if (boundary - at > CHUNK_OVERHEAD) g_heap_filler = std::malloc(boundary - at - CHUNK_OVERHEAD);
  const auto end = reinterpret_cast<std::uintptr_t>(::sbrk(0));
  if (end > boundary) ::madvise(reinterpret_cast<void*>(boundary), end - boundary, MADV_HUGEPAGE);
#endif
}

void sy_return_free_memory() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
  ::malloc_trim(0);  // also the free pages amid the heap, not only its top
#endif
}

}  // namespace rzl
