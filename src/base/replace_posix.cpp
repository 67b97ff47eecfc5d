// Replacing a file in one step on Linux and other POSIX systems.
#include "base/platform.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace rzl {

bool sy_replace_file(const std::string& from, const std::string& to) {
  // rename() replaces an existing target in one step: at no moment is the
  // name missing. Renaming over a regular file makes ext4 start writing the
  // new file out at once (its auto_da_alloc), which for a large module costs
  // more than the rest of writing it; exchanging the two names and then
  // removing the older file, now at the temporary name, does not, and is
  // just as atomic for a reader. Where the exchange is not supported, or
  // the target is no regular file (a folder in the way must stay one and
  // make the renaming fail), a plain rename does it.
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
    ::unlink(from.c_str());
    return true;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace rzl
