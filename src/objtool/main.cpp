// rzlobj: info, dump, check and diff of object modules.
//
// Exit status, the same for every command: 0 sound (diff: equal), 1 an
// object module with problems (diff: different), 2 a file that cannot be
// read or is not an object module, or a command line that is not understood.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "base/encoding.h"
#include "base/memory.h"
#include "base/out_of_memory.h"
#include "base/version.h"
#include "dump/dump.h"
#include "eval/value.h"
#include "compile/library.h"
#include "compile/object_read.h"
#include "objtool/open.h"
#include "objtool/library.h"
#include "pm/pm.h"

namespace rzl {

namespace {

// Turns a command line into one of six commands and the outcome into the exit status of the
// process. Control goes from main, which prepares the heap and the ending for exhausted memory, to
// run, which picks the command's help text, reads options and paths in one loop, checks them, and
// sets up program memory before any command starts. Three commands (check, dump, diff) are carried
// out here on files opened through the obj_ functions; the others are handed on with their paths
// and options. Each command returns its status instead of ending the process, so main stays the
// one place that does.
constexpr const char* USAGE =
    "usage: rzlobj COMMAND [OPTIONS] FILE...\n"
    "\n"
    "Looks into, checks and compares object modules (.RZO).\n"
    "\n"
    "commands:\n"
    "  info [--json] FILE.RZO...  name, type, attribute, highest id, data size, compiler\n"
    "                             and platform, and the formal parameters\n"
    "  dump FILE.RZO              the tree and symbol list, as rzlc -d prints them\n"
    "  check FILE.RZO...          checks every record; one line per problem\n"
    "  diff A.RZO B.RZO           the first difference, apart from the platform fields\n"
    "\n"
    "Each command takes --help; --version prints the version line. Exit status:\n"
    "0 sound (diff: equal), 1 an object module with problems (diff: different),\n"
    "2 a file that cannot be read or is not an object module.\n";

constexpr const char* INFO_HELP =
    "usage: rzlobj info [--json] FILE.RZO...\n"
    "\n"
    "Prints the module name, module type (DRAWING or GEOMETRY), attribute, highest\n"
    "id, data size, the compiler version and platform recorded in the header, and\n"
    "the formal parameters in order, each with its type, default value and prompt,\n"
    "written as in the module's source, and the modules it places (PART statements:\n"
    "identity and module name, '?' for a name computed when it is placed). The file\n"
    "is checked first; a module with\n"
    "problems is refused with its first problem (exit 1).\n"
    "\n"
    "  --json   one JSON array with an object per file (docs/rzlobj-info.schema.json)\n";

constexpr const char* DUMP_HELP =
    "usage: rzlobj dump FILE.RZO\n"
    "\n"
    "Prints the module's tree and symbol list exactly as 'rzlc -d' printed them when\n"
    "the module was compiled. The file is checked first; a module with problems is\n"
    "refused with its first problem (exit 1).\n";

// The quoted line forms are those run_check prints, so a change to either needs the other changed
// too.
constexpr const char* CHECK_HELP =
    "usage: rzlobj check FILE.RZO...\n"
    "\n"
    "Reads each file as the loader would and checks every record: the length field,\n"
    "the header, every link (inside the module, or to a real entry of the built-in\n"
    "scope), kinds and sub-kinds, lists and chains (they end, nothing loops), texts\n"
    "(terminated), symbol entries and type descriptors. Prints 'FILE: sound' or one\n"
    "line 'FILE: offset N: problem' per problem, N being the byte offset in the file.\n"
    "Exit 0 when every file is sound, 1 when one has problems, 2 when one cannot be\n"
    "read or is no object module.\n";

// Only problems raise the exit status; the notes about cycles leave it alone. The --unused list is
// part of the text and JSON output.
constexpr const char* LINK_HELP =
    "usage: rzlobj link [--json|--dot] [--unused] PATH...\n"
    "\n"
    "Reads the object modules named, and those of each folder named (with its\n"
    "subfolders), as the CAD system will see them, and resolves every PART call by\n"
    "the placed module's name. Problems, one line each: a module no object holds,\n"
    "two objects holding the same module, an object whose file name is not its\n"
    "module's name, more arguments than the placed module has parameters, an\n"
    "argument of a type the parameter cannot take (where the tree fixes it:\n"
    "literals, variables, function results, operators on those), a value that is\n"
    "no variable for a VAR parameter. Notes: modules that place themselves,\n"
    "directly or through others.\n"
    "\n"
    "  --json     one JSON object: modules, what each places and who places it,\n"
    "             problems, cycles (docs/libraries.md)\n"
    "  --dot      the call graph for Graphviz (unresolved modules dashed)\n"
    "  --unused   also list the modules no module of the set places\n"
    "\n"
    "Exit 0 when nothing is wrong, 1 with a problem, 2 when a file cannot be read or\n"
    "is no object module.\n";

// The parser in run takes the values of --fail-on and --callers in both forms, after '=' or as the
// next argument, and also accepts the spelling 'behavior'.
constexpr const char* INTERFACE_HELP =
    "usage: rzlobj interface [--json|--sarif] [--fail-on=breaking|behaviour|any]\n"
    "                        [--callers DIR] OLD NEW\n"
    "\n"
    "Compares the interfaces of two versions of a module (objects or sources) or of\n"
    "two folders of them (modules matched by name): module type, attribute and the\n"
    "formal parameters (order, names, types, VAR or value, defaults, prompts). Each\n"
    "change is one of\n"
    "  breaking    breaks callers: module removed, parameter removed or inserted\n"
    "              before others, a type that does not take the old values, VAR\n"
    "              changed, GEOMETRY/DRAWING changed\n"
    "  behaviour   changes behaviour: a default changed\n"
    "  compatible  a parameter added at the end, a prompt or a name changed, ...\n"
    "\n"
    "  --fail-on=C     exit 1 when a change of class C is found: breaking (the\n"
    "                  default), behaviour (breaking or behaviour), any\n"
    "  --json          one JSON object with every change\n"
    "  --sarif         SARIF 2.1.0, at the new module's source line where the\n"
    "                  object's source sits beside it\n"
    "  --callers DIR   for each breaking change, the modules of DIR that place the\n"
    "                  changed module\n"
    "\n"
    "Exit 0 otherwise, 2 when a file cannot be read.\n";

constexpr const char* DIFF_HELP =
    "usage: rzlobj diff A.RZO B.RZO\n"
    "\n"
    "Compares two object modules. Exit 0 when they are the same apart from the\n"
    "platform fields of the header (platform name and version), else exit 1 and the\n"
    "first difference as a path through the module, for example\n"
    "  statement 3 of the body: ASSIGN_STAT value: LIT FLOAT 2.5 vs 2.25\n";

// Goes through all the files even after a bad one and returns the worst status met. For a sound
// file, one with problems, an unreadable one and another with problems, the status goes 0, 1, 2
// and stays 2.
int run_check(const std::vector<std::string>& paths) {
  int status = OBJ_EXIT_SOUND;
  for (const std::string& path : paths) {
    ObjFile file;
    if (!obj_read_file(path, file)) {
      status = OBJ_EXIT_UNREADABLE;
      continue;
    }
    const std::vector<ObjProblem> problems = obj_check(file.bytes);
    if (problems.empty()) std::printf("%s: sound\n", path.c_str());
    for (const ObjProblem& p : problems)
      std::printf("%s: offset %lld: %s\n", path.c_str(), static_cast<long long>(p.offset), p.text.c_str());
    // Raised only from sound: a plain assignment would let a later file with problems lower the
    // status of an earlier unreadable one from 2 to 1.
    if (!problems.empty() && status == OBJ_EXIT_SOUND) status = OBJ_EXIT_PROBLEMS;
  }
  return status;
}

// Works in three steps that depend on each other: the file is checked, its bytes are loaded into
// program memory, and the tree is printed from the module base there.
int run_dump(const std::string& path) {
  ObjFile file;
  if (int st = obj_open_sound(path, file); st != OBJ_EXIT_SOUND) return st;
  // The || keeps the order: when the load fails, the print is not tried, as there would be no
  // module of this file to print.
  if (obj_load(file.bytes) != 0 || pm_print_module_to(stdout, pm_get_module_base()) != 0) {
    std::fprintf(stderr, "rzlobj: %s: cannot print the module\n", path.c_str());
    return OBJ_EXIT_PROBLEMS;
  }
  return OBJ_EXIT_SOUND;
}

// Both files are opened before either status is judged, and the larger one is returned: a first
// file with problems (1) and a second that cannot be read (2) give 2. This relies on the exit
// codes rising with severity.
int run_diff(const std::string& a, const std::string& b) {
  ObjFile fa;
  ObjFile fb;
  const int sa = obj_open_sound(a, fa);
  const int sb = obj_open_sound(b, fb);
  if (sa != OBJ_EXIT_SOUND || sb != OBJ_EXIT_SOUND) return std::max(sa, sb);
  // An empty text means equal; otherwise it is the description of the first difference, which is
  // the command's result and so goes to stdout.
  const std::string difference = obj_diff(fa.bytes, fb.bytes);
  if (difference.empty()) return OBJ_EXIT_SOUND;
  std::printf("%s\n", difference.c_str());
  return OBJ_EXIT_PROBLEMS;
}

// Writes to stderr, so that a script reading stdout gets no help text among its data, and returns
// the status for the caller to pass straight on.
int usage_error(const char* text, const char* help) {
  std::fprintf(stderr, "rzlobj: %s\n%s", text, help);
  return OBJ_EXIT_UNREADABLE;
}

// Help, version and command line errors are all settled before obj_init, so they work without
// program memory.
int run(int argc, char** argv) {
  if (argc < 2) return usage_error("no command", USAGE);
  const std::string_view command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(USAGE, stdout);
    return OBJ_EXIT_SOUND;
  }
  if (command == "--version") {
    std::printf("%s\n", sy_version_line().c_str());
    return OBJ_EXIT_SOUND;
  }
  // This choice is also the list of known commands: a null help means the command is unknown. A
  // new command needs an entry here as well as a call at the end of the function.
  const char* help = command == "info"        ? INFO_HELP
                     : command == "dump"      ? DUMP_HELP
                     : command == "check"     ? CHECK_HELP
                     : command == "diff"      ? DIFF_HELP
                     : command == "link"      ? LINK_HELP
                     : command == "interface" ? INTERFACE_HELP
                                              : nullptr;
  // The temporary string lives until the end of the full expression, so the pointer from c_str()
  // holds throughout the call.
  if (help == nullptr) return usage_error(("unknown command '" + std::string(command) + "'").c_str(), USAGE);
  bool json = false;
  bool dot = false;
  bool sarif = false;
  bool unused = false;
  ChangeClass fail_on = ChangeClass::breaking;
  std::string callers;
  bool options_done = false;
  std::vector<std::string> paths;
  const bool is_link = command == "link";
  const bool is_interface = command == "interface";
  // Options and paths may be mixed in any order. The branches name the commands an option belongs
  // to, so one given to another command, such as 'dump --json', falls through to the unknown
  // option error.
  for (int k = 2; k < argc; ++k) {
    const std::string_view arg = argv[k];
    if (!options_done && arg == "--") {
      // From here on each argument is a path, a second '--' included, so a file whose name starts
      // with '-' can be given.
      options_done = true;
    } else if (!options_done && (arg == "--help" || arg == "-h")) {
      // Acts as soon as it is met, before the number of paths is checked, so 'dump --help' needs
      // no file. A wrong option ahead of it is still refused first.
      std::fputs(help, stdout);
      return OBJ_EXIT_SOUND;
    } else if (!options_done && arg == "--json" && (command == "info" || is_link || is_interface)) {
      json = true;
    } else if (!options_done && arg == "--dot" && is_link) {
      dot = true;
    } else if (!options_done && arg == "--unused" && is_link) {
      unused = true;
    } else if (!options_done && arg == "--sarif" && is_interface) {
      sarif = true;
    } else if (!options_done && is_interface && (arg == "--fail-on" || arg.starts_with("--fail-on="))) {
      std::string_view value;
      if (arg == "--fail-on") {
        if (k + 1 >= argc) return usage_error("--fail-on needs a value", help);
        // Advancing k uses up the value, which the loop would otherwise take for a path.
        value = argv[++k];
      } else {
        // '--fail-on=' is 10 characters long, and so is '--callers=' below. With nothing after the
        // '=', the value is empty and is refused.
        value = arg.substr(10);
      }
      if (value == "breaking") {
        fail_on = ChangeClass::breaking;
      } else if (value == "behaviour" || value == "behavior") {
        fail_on = ChangeClass::behaviour;
      } else if (value == "any") {
        // fail_on is a threshold, so the lowest class stands for any change at all.
        fail_on = ChangeClass::compatible;
      } else {
        return usage_error(("--fail-on takes breaking, behaviour or any, not '" + std::string(value) + "'").c_str(),
                           help);
      }
    } else if (!options_done && is_interface && (arg == "--callers" || arg.starts_with("--callers="))) {
      if (arg == "--callers") {
        if (k + 1 >= argc) return usage_error("--callers needs a folder", help);
        callers = argv[++k];
      } else {
        // An empty value leaves callers as it is when the option is not given.
        callers = std::string(arg.substr(10));
      }
    } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
      return usage_error(("unknown option '" + std::string(arg) + "'").c_str(), help);
    } else {
      // A lone '-' is taken as a path too, since an option must have more than one character.
      paths.emplace_back(arg);
    }
  }
  if (paths.empty()) return usage_error("no file given", help);
  // Keeps paths[0] and paths[1] below within bounds. The commands not named here take one path or
  // more.
  if ((command == "dump" && paths.size() != 1) || (command == "diff" && paths.size() != 2) ||
      (is_interface && paths.size() != 2))
    return usage_error(command == "dump" ? "dump takes one file" : "two paths wanted: OLD NEW", help);
  // Counts the different formats asked for: '--json --dot' makes 2 and is refused, while '--json'
  // given twice still makes 1.
  if ((json ? 1 : 0) + (dot ? 1 : 0) + (sarif ? 1 : 0) > 1) return usage_error("one output format only", help);
  // Comes before every command, since checking and loading a module need the built-in table and
  // program memory it sets up.
  if (obj_init() != 0) {
    std::fprintf(stderr, "rzlobj: cannot set up program memory\n");
    return OBJ_EXIT_UNREADABLE;
  }
  if (command == "check") return run_check(paths);
  if (command == "info") return obj_run_info(paths, json);
  if (command == "dump") return run_dump(paths[0]);
  if (is_link) return run_link(paths, json ? LinkFormat::json : dot ? LinkFormat::dot : LinkFormat::text, unused);
  if (is_interface)
    return run_interface(paths[0], paths[1], json ? InterfaceFormat::json : sarif ? InterfaceFormat::sarif
                                                                               : InterfaceFormat::text,
                         fail_on, callers);
  // Only diff is left at this point; a command that has a help text but no call above would end up
  // here.
  return run_diff(paths[0], paths[1]);
}

}  // namespace

}  // namespace rzl

int main(int argc, char** argv) {
  // Status 2 as for a file that cannot be read: 1 would say the module has
  // problems.
  rzl::sy_tune_heap();
  // Set before run, so that it already covers the first strings and lists built from the command
  // line.
  rzl::sy_end_when_memory_runs_out("rzlobj: not enough memory\n", 2);
  const int status = rzl::run(argc, argv);
  // The status reaches the system through this call alone; main has no return of its own, and
  // running off its end would give 0.
  rzl::sy_end_process(status);  // every file it writes is complete and closed by now
}
