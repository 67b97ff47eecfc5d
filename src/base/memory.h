// Memory for the compiler's large buffers, taken straight from the system.
//
// Touching a page for the first time is expensive, and more so on a virtual
// machine: the source, program memory and the heap each touch hundreds of
// pages in a large module. So large buffers are asked for in large pages
// where the system offers them (one page fault per 2 MB instead of one per
// 4 KB), and the heap is set up to grow the same way.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rzl {

// Zero-filled memory of a given size, released on destruction.
class MappedMemory {
 public:
  MappedMemory() = default;
  // `large_pages`: placed on a 2 MB boundary and marked for large pages
  // (only a hint; ignored where unsupported). Without it the pages are all
  // made present at once, which costs less than faulting them in one by
  // one. Nothing is mapped (data() is nullptr) when the system refuses.
  MappedMemory(std::size_t size, bool large_pages);
  ~MappedMemory();
  MappedMemory(MappedMemory&& other) noexcept;
  MappedMemory& operator=(MappedMemory&& other) noexcept;
  MappedMemory(const MappedMemory&) = delete;
  MappedMemory& operator=(const MappedMemory&) = delete;

  std::uint8_t* data() const { return data_; }
  explicit operator bool() const { return data_ != nullptr; }

 private:
  void release();
  // Gives a mapping back to the system; each platform's file has its form.
  static void unmap(std::uint8_t* map, std::size_t length);
  std::uint8_t* map_ = nullptr;
  std::size_t map_length_ = 0;
  std::uint8_t* data_ = nullptr;
};

// The size of a large page, and the size from which a buffer is worth one
// (below it, the cost of clearing a whole large page outweighs the page
// faults saved).
inline constexpr std::size_t SY_LARGE_PAGE = std::size_t{2} << 20;
inline constexpr std::size_t SY_LARGE_BUFFER = std::size_t{256} << 10;

// Sets the heap up to grow in large steps that large pages back. Called
// once, first thing at start-up; without effect under the sanitizers,
// whose allocator is their own. Without `large_pages` the heap grows alike
// on the system's small pages: for a process that answers requests while
// its heap grows (the language server), since the first touch of a large
// page clears all of it at once, which can take milliseconds.
void sy_tune_heap(bool large_pages = true);

// Ends a command-line tool with `status` once everything it writes is
// complete and closed: standard output and error are flushed and the
// process ends without taking its state apart (the symbol indexes, program
// memory, what it read), which hands the memory back in one piece and
// costs less than freeing it bit by bit. Under AddressSanitizer it exits
// as a return from main does, so that the leak checker sees everything.
[[noreturn]] void sy_end_process(int status);

// Hands the heap's free memory back to the system (the heap set up by
// sy_tune_heap keeps it otherwise): for a long-running process after it
// let go of much, as the language server does when documents close.
void sy_return_free_memory();

}  // namespace rzl
