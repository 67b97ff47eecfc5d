// Large buffers on Windows: zero-filled pages from the system.
#include "base/memory.h"

#include <malloc.h>

#include <windows.h>

#include <utility>

namespace rzl {

// Large pages need a privilege that ordinary users lack, so the hint is
// not taken; committed pages are zero-filled and backed as they are touched.
MappedMemory::MappedMemory(std::size_t size, bool) {
  void* m = ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (m == nullptr) return;
  map_ = data_ = static_cast<std::uint8_t*>(m);
  map_length_ = size;
}

MappedMemory::~MappedMemory() { release(); }

MappedMemory::MappedMemory(MappedMemory&& other) noexcept { *this = std::move(other); }

MappedMemory& MappedMemory::operator=(MappedMemory&& other) noexcept {
  if (this != &other) {
    release();
    std::swap(map_, other.map_);
    std::swap(map_length_, other.map_length_);
    std::swap(data_, other.data_);
  }
  return *this;
}

void MappedMemory::release() {
  if (map_ != nullptr) ::VirtualFree(map_, 0, MEM_RELEASE);
  map_ = nullptr;
  map_length_ = 0;
  data_ = nullptr;
}

void sy_tune_heap() {}

void sy_return_free_memory() { ::_heapmin(); }

}  // namespace rzl
