// The threads of the machine.
#include <thread>

#include "base/jobs.h"

namespace rzl {

unsigned sy_job_threads(unsigned cap) {
  const unsigned machine = std::thread::hardware_concurrency();  // 0: not known
  if (machine < 1 || cap < 1) return 1;
  return machine < cap ? machine : cap;
}

}  // namespace rzl
