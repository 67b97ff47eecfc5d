// Large buffers on Windows: zero-filled pages from the system.
#include "base/memory.h"

#include <malloc.h>

#include <windows.h>


namespace rzl {

// Large pages need a privilege that ordinary users lack, so the hint is
// not taken; committed pages are zero-filled and backed as they are touched.
MappedMemory::MappedMemory(std::size_t size, bool) {
  void* m = ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (m == nullptr) return;
  map_ = data_ = static_cast<std::uint8_t*>(m);
  map_length_ = size;
}

void MappedMemory::unmap(std::uint8_t* map, std::size_t) { ::VirtualFree(map, 0, MEM_RELEASE); }

void sy_tune_heap(bool) {}

void sy_return_free_memory() { ::_heapmin(); }

}  // namespace rzl
