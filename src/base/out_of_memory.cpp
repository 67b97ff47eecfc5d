// Ending a tool cleanly when memory runs out.
#include "base/out_of_memory.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace rzl {

namespace {

const char* g_message = "";
int g_status = 1;

// Called by operator new in place of throwing std::bad_alloc. Nothing here
// allocates: the streams' buffers exist already.
void end_the_process() {
  std::fflush(stdout);
  std::fputs(g_message, stderr);
  std::fflush(stderr);
  std::_Exit(g_status);
}

}  // namespace

void sy_end_when_memory_runs_out(const char* message, int status) {
  g_message = message;
  g_status = status;
  std::set_new_handler(end_the_process);
}

}  // namespace rzl
