// Replacing a file in one step in the browser, whose files are the
// in-memory ones of the page (no exchange of names there, and no disk that
// a rename over a file would make write out).
#include "base/platform.h"

#include <cstdio>

namespace rzl {

bool sy_replace_file(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace rzl
