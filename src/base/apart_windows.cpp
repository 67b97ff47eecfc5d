// Work beside the caller on Windows, which has no fork: the work is done in
// the caller (Apart::start).
#include "base/apart.h"

namespace rzl {

bool sy_start_apart(const Apart::Work&, long&, int&, int&) { return false; }

void sy_tell_apart(int&, bool) {}

void sy_close_apart(int&) {}

bool sy_finish_apart(long, int, const char*&, std::size_t&, std::size_t&, std::string& reason) {
  reason = "no helper process was started";
  return false;
}

void sy_stop_apart(long, int) {}

void sy_unmap_apart(const char*, std::size_t, int) {}

}  // namespace rzl
