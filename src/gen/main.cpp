// rzlgen: prints files generated from the compiler's own tables, so that
// documents and editor files never drift from what the compiler accepts.
//
//   rzlgen routines-md     the routine reference, docs/routines.md
//
// A build tool: run from the build tree, not installed.
#include <cstdio>
#include <string>
#include <string_view>

#include "describe/describe.h"

namespace {

using Command = int (*)(int argc, char** argv);

int routines_md(int, char**) {
  std::string text = rzl::routines_reference_markdown();
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}

struct Entry {
  std::string_view name;
  Command run;
  std::string_view help;
};

constexpr Entry COMMANDS[] = {
    {"routines-md", routines_md, "print the routine reference (docs/routines.md)"},
};

int usage(std::FILE* out) {
  std::fputs("usage: rzlgen <command> [arguments]\ncommands:\n", out);
  for (const Entry& e : COMMANDS) {
    std::fprintf(out, "  %-16.*s %.*s\n", static_cast<int>(e.name.size()), e.name.data(),
                 static_cast<int>(e.help.size()), e.help.data());
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage(stderr);
  std::string_view command = argv[1];
  if (command == "--help" || command == "-h") {
    usage(stdout);
    return 0;
  }
  for (const Entry& e : COMMANDS) {
    if (e.name == command) return e.run(argc - 2, argv + 2);
  }
  std::fprintf(stderr, "rzlgen: unknown command '%s'\n", argv[1]);
  return usage(stderr);
}
