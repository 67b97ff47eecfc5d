// rzlc: the compiler's command-line program.

#include "base/memory.h"
#include "base/out_of_memory.h"
#include "rzlc/run.h"

int main(int argc, char** argv) {
  rzl::sy_tune_heap();
  rzl::sy_end_when_memory_runs_out("rzlc : not enough memory\n", 1);
  const int status = rzl::rzlc_run(argc, argv);
  rzl::sy_end_process(status);  // every file it writes is complete and closed by now
}
