// rzl-lsp: the RZL language server over standard input and output.
#include <cstdio>
#include <string>
#include <string_view>

#include "base/memory.h"
#include "base/platform.h"
#include "base/version.h"
#include "lsp/lsp.h"

namespace {

constexpr const char* USAGE =
    "Usage: rzl-lsp [--stdio]\n"
    "The RZL language server: speaks the Language Server Protocol 3.17\n"
    "(JSON-RPC with Content-Length headers) over standard input and output,\n"
    "for an editor to start.\n"
    "\n"
    "Options:\n"
    "  --stdio    talk over standard input and output (the only way; accepted\n"
    "             because clients pass it)\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "Settings come from the client (initializationOptions,\n"
    "workspace/didChangeConfiguration); see rzl-lsp(1).\n";

}  // namespace

int main(int argc, char** argv) {
  rzl::sy_binary_stdio();  // the protocol counts bytes
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      std::fputs(USAGE, stdout);
      return 0;
    }
    if (arg == "--version") {
      // As rzlc --version prints it.
      std::printf("%s\n", rzl::sy_version_line().c_str());
      return 0;
    }
    if (arg != "--stdio") {
      std::fprintf(stderr, "rzl-lsp: unknown option %s\nTry 'rzl-lsp --help'.\n", std::string(arg).c_str());
      return 2;
    }
  }
  // As rzlc: a heap that grows in large steps, since every compile of a
  // large module allocates its names and uses anew; on small pages, so
  // that no request waits while a large one is cleared.
  rzl::sy_tune_heap(false);
  if (!rzl::lsp::start_compiler(argv[0])) {
    std::fprintf(stderr, "rzl-lsp: can't set up program memory\n");
    return 1;
  }
  return rzl::lsp::run_stdio(0, 1);
}
