// rzlgen: prints files and lists that other parts of the project generate
// from the compiler's own tables, so that documents and editor files never
// drift from what the compiler accepts. A build tool, not installed.
#include <cstdio>
#include <string>
#include <string_view>

#include "base/version.h"
#include "describe/describe.h"
#include "gen/grammar.h"

namespace {

int routines_md(int, char**) {
  const std::string text = rzl::routines_reference_markdown();
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}

struct Command {
  std::string_view name;
  std::string_view args;  // the arguments it takes
  std::string_view what;  // what it prints
  int (*run)(int argc, char** argv);
};

constexpr Command COMMANDS[] = {
    {"routine-names", "", "built-in routine names, one a line", rzl::gen_cmd_routine_names},
    {"named-params", "", "named-parameter names, one a line", rzl::gen_cmd_named_params},
    {"keywords", "", "keywords with their highlighting class", rzl::gen_cmd_keywords},
    {"tmlanguage", "TEMPLATE", "the TextMate grammar filled from TEMPLATE", rzl::gen_cmd_tmlanguage},
    {"vim-syntax", "TEMPLATE", "the Vim syntax file filled from TEMPLATE", rzl::gen_cmd_vim_syntax},
    {"codemirror", "TEMPLATE", "the playground's CodeMirror language filled from TEMPLATE", rzl::gen_cmd_codemirror},
    {"routines-md", "", "the routine reference, docs/routines.md", routines_md},
};

void usage(std::FILE* to) {
  std::fputs("usage: rzlgen COMMAND [ARGUMENTS] | --help | --version\n", to);
  for (const Command& c : COMMANDS) {
    std::string line = std::string(c.name) + " " + std::string(c.args);
    std::fprintf(to, "  %-26s %.*s\n", line.c_str(), static_cast<int>(c.what.size()), c.what.data());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    usage(stderr);
    return 2;
  }
  const std::string_view name = argv[1];
  if (name == "-h" || name == "--help") {
    usage(stdout);
    return 0;
  }
  if (name == "--version") {
    std::printf("%s\n", rzl::sy_version_line().c_str());
    return 0;
  }
  for (const Command& c : COMMANDS) {
    if (c.name == name) return c.run(argc - 2, argv + 2);
  }
  std::fprintf(stderr, "rzlgen: unknown command '%s'\n", argv[1]);
  usage(stderr);
  return 2;
}
