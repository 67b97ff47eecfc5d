// rzl-lsp: the RZL language server over standard input and output.
#include <cstdio>

#include "base/memory.h"
#include "base/platform.h"
#include "lsp/lsp.h"

int main(int argc, char** argv) {
  (void)argc;
  // As rzlc: a heap that grows in large steps, since every compile of a
  // large module allocates its names and uses anew.
  rzl::sy_tune_heap();
  if (!rzl::lsp::start_compiler(argv[0])) {
    std::fprintf(stderr, "rzl-lsp: can't set up program memory\n");
    return 1;
  }
  rzl::sy_binary_stdio();  // the protocol counts bytes
  return rzl::lsp::run_stdio(0, 1);
}
