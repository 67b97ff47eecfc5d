// What a tool does when the system gives it no more memory.
#pragma once

namespace rzl {

// From now on an allocation that the system refuses ends the process with
// `message` (a whole line) on standard error and exit status `status`,
// after what standard output holds has been written out, instead of
// std::terminate's abort. For the command-line tools, which have nothing
// better to do then.
void sy_end_when_memory_runs_out(const char* message, int status);

}  // namespace rzl
