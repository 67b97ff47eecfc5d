// rzl-lsp: the RZL language server over standard input and output.
#include <cstdio>

#include "lsp/lsp.h"

int main(int argc, char** argv) {
  (void)argc;
  if (!rzl::lsp::start_compiler(argv[0])) {
    std::fprintf(stderr, "rzl-lsp: can't set up program memory\n");
    return 1;
  }
  return rzl::lsp::run_stdio(0, 1);
}
