// rzlc: the compiler's command-line program.
#include <cstdio>
#include <cstdlib>

#include "base/memory.h"
#include "base/out_of_memory.h"
#include "rzlc/run.h"

int main(int argc, char** argv) {
  rzl::sy_tune_heap();
  rzl::sy_end_when_memory_runs_out("rzlc : not enough memory\n", 1);
  const int status = rzl::rzlc_run(argc, argv);
#if defined(__SANITIZE_ADDRESS__)
  return status;  // let the leak checker look at everything at exit
#else
  // Every file the compiler writes is complete and closed by now. Ending
  // without taking the process-wide state apart first (the symbol indexes,
  // program memory, the last source) hands its memory back to the system in
  // one piece, which costs less than freeing it bit by bit.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
#endif
}
