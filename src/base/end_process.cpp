// How a command-line tool ends.
#include <cstdio>
#include <cstdlib>

#include "base/memory.h"

namespace rzl {

void sy_end_process(int status) {
#if defined(__SANITIZE_ADDRESS__)
  std::exit(status);
#else
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
#endif
}

}  // namespace rzl
