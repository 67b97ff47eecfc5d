// Large buffers in the browser: WebAssembly has one linear memory that only
// grows, without pages to map or large pages to ask for, so a buffer is
// plain zero-filled heap memory.
#include "base/memory.h"

#include <cstdlib>
#include <utility>

namespace rzl {

MappedMemory::MappedMemory(std::size_t size, bool) {
  map_ = data_ = static_cast<std::uint8_t*>(std::calloc(size == 0 ? 1 : size, 1));
  map_length_ = data_ != nullptr ? size : 0;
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
  std::free(map_);
  map_ = nullptr;
  map_length_ = 0;
  data_ = nullptr;
}

void sy_tune_heap() {}

}  // namespace rzl
