// Large buffers in the browser: WebAssembly has one linear memory that only
// grows, without pages to map or large pages to ask for, so a buffer is
// plain zero-filled heap memory.
#include "base/memory.h"

#include <cstdlib>

namespace rzl {

MappedMemory::MappedMemory(std::size_t size, bool) {
  map_ = data_ = static_cast<std::uint8_t*>(std::calloc(size == 0 ? 1 : size, 1));
  map_length_ = data_ != nullptr ? size : 0;
}

void MappedMemory::unmap(std::uint8_t* map, std::size_t) { std::free(map); }

void sy_tune_heap(bool) {}

}  // namespace rzl
