// The browser's build has no threads: jobs run on the calling one.
#include "base/jobs.h"

namespace rzl {

unsigned sy_job_threads(unsigned) { return 1; }

}  // namespace rzl
