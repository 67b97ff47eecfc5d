// What large buffers do alike on every platform: moving and releasing.
#include "base/memory.h"

#include <utility>

namespace rzl {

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
  if (map_ != nullptr) unmap(map_, map_length_);
  map_ = nullptr;
  map_length_ = 0;
  data_ = nullptr;
}

}  // namespace rzl
