// Libraries of modules: finding the module a PART statement places, reading
// its interface, and checking a call against it.
//
// A library is a list of folders (each with its subfolders). A module NAME
// is found as NAME.RZO, or else NAME.RZL, the file name compared without
// regard to case; the calling source's own folder is searched first, then
// the library's folders in the order given. Objects are read through the
// object reader (checked first, never trusted), sources through the compile
// call. The folders are listed once and each interface is read once, so a
// library of n modules costs time linear in n.
//
// Reading an interface uses program memory: never call into a Library while
// a compilation runs.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compile/compile.h"
#include "diag/errlog.h"
#include "base/status.h"

namespace rzl {

// ---- Types as the interfaces write them -----------------------------------------------

// A type as the type rules see it: the kind of its elements (the kinds of
// the type rules: 1 INT, 2 FLOAT, 3 STRING, 4 VECTOR, 5 REF, 6 FILE, 7 BOOL;
// 0 unknown) and, for an array, the extent (high - low, negative for an open
// array) of each dimension, outermost first.
struct PlainType {
  std::uint8_t kind = 0;
  std::vector<std::int32_t> extents;
};

inline constexpr std::uint8_t PLAIN_INT = 1;
inline constexpr std::uint8_t PLAIN_FLOAT = 2;
inline constexpr std::uint8_t PLAIN_STRING = 3;
inline constexpr std::uint8_t PLAIN_VECTOR = 4;
inline constexpr std::uint8_t PLAIN_REF = 5;
inline constexpr std::uint8_t PLAIN_FILE = 6;
inline constexpr std::uint8_t PLAIN_BOOL = 7;

// Reads a type text as declarations write it ("FLOAT", "STRING*20",
// "INT(0:12)", "VECTOR(1:4,1:4)"); anything else is the unknown type.
PlainType plain_type(std::string_view text);

// The assignment rule of the type rules: equivalent types (strings of any
// length alike, arrays of equal extents or one of them open), or an INT
// into a FLOAT. The unknown type passes everywhere.
bool plain_assignable(const PlainType& target, const PlainType& source);

// "INT" ... "BOOL" for a kind; "" for 0.
std::string plain_kind_text(std::uint8_t kind);
std::string_view plain_kind_word(std::uint8_t kind);

// The kind an operator sees in a type text: plain_type's kind when the
// text is no array, else 0 (also for a text plain_type does not read).
std::uint8_t plain_operand_kind(std::string_view text);
// The kind of an operator's result from the kinds of its operands (as
// plain_operand_kind gives them), by the operator table of the type rules;
// 0 when it is not fixed.
std::uint8_t plain_unary_kind(std::uint8_t op, std::uint8_t operand);
std::uint8_t plain_binary_kind(std::uint8_t op, std::uint8_t left, std::uint8_t right);

// Whether a value of type `old_type` can always be passed where `new_type`
// is wanted: the same rule, for an interface that changed.
inline bool plain_takes(const PlainType& new_type, const PlainType& old_type) {
  return plain_assignable(new_type, old_type);
}

// ---- Interfaces -----------------------------------------------------------------------

enum class LibraryForm : std::uint8_t { object, source };

struct InterfaceParam {
  std::string name;
  std::string type;             // as declared: "FLOAT", "STRING*10", "INT(0:12)"
  bool by_reference = false;    // VAR parameter
  std::string default_value;    // literal text, "" for a VAR parameter
  std::string prompt;
  std::int32_t line = 0;        // in the source, when known (0 otherwise)
};

// What a caller needs of a module: name, type, attribute, formal parameters.
struct ModuleInterface {
  bool read = false;            // false: `problem` tells why
  std::string problem;
  std::string name;             // as stored in the module
  std::string path;             // the file it was read from
  LibraryForm form = LibraryForm::object;
  std::string source_path;      // its source: the file itself, or for an object
                                // NAME.RZL beside it once take_source_lines has
                                // looked ("" when there is none)
  std::int32_t line = 0;        // the module's name in the source (0: unknown)
  std::uint8_t type = 0;        // MODULE_TYPE_2D / MODULE_TYPE_3D
  std::uint8_t attribute = 0;   // MODULE_LOCAL ...
  std::vector<InterfaceParam> params;
};

// The interface of an object module's bytes (checked first) or of a source.
ModuleInterface read_object_interface(const std::string& path, std::span<const std::uint8_t> bytes);
ModuleInterface read_source_interface(const std::string& path);
ModuleInterface read_text_interface(const std::string& path, std::string_view text);
// The interface, and with `calls` the PART statements, of an object
// module's bytes through the bounded reader: only the header, the formal
// parameters and the statements down to the PART statements are read, each
// link checked before it is followed. Damage there, or a form the bounded
// reader leaves alone, goes to read_object_interface (the full check),
// whose first problem is then the interface's `problem`. Damage elsewhere
// in the module (statements and expressions that are no PART call and no
// part of one, entries no parameter or argument names, the symbol tree) is
// not looked for: `rzlobj check` finds it. Without `default_texts` the
// bounded reader checks each default as ever but leaves its text
// (`default_value`) empty, for a caller that never shows it.
ModuleInterface read_object_bounded(const std::string& path, std::span<const std::uint8_t> bytes,
                                    std::vector<PartCall>* calls, bool default_texts = true);
// read_object_bounded in two halves. The first, the bounded reader alone,
// runs on any thread once obj_init has run (it reads the bytes and the
// built-in table, nothing any thread writes): true when it decided, `m`
// then being what read_object_bounded gives. The second, when it did not,
// is the full check, which loads the module into program memory: only on
// the thread that owns it.
bool read_object_scanned(const std::string& path, std::span<const std::uint8_t> bytes, ModuleInterface& m,
                         std::vector<PartCall>* calls, bool default_texts = true);
ModuleInterface read_object_checked(const std::string& path, std::span<const std::uint8_t> bytes,
                                    std::vector<PartCall>* calls);
// The bounded reader itself: false when it does not decide (the caller
// then runs the full check; `m` is then left without name, type,
// attribute and parameters). obj_init must be able to run.
bool obj_scan_interface(std::span<const std::uint8_t> file, ModuleInterface& m, std::vector<PartCall>* calls,
                        bool default_texts = true);
// The source beside an object module's file: NAME.RZL in its folder, the
// name in any case ("" when there is none).
std::string source_beside(const std::string& object_path);
// The line of a source's module head: the first line, comments aside,
// that holds the word MODULE (0: none).
std::int32_t module_line(std::string_view text);
// The source beside an object (NAME.RZL in any case) and, when it
// declares the same module, the lines of its parameters.
void take_source_lines(ModuleInterface& object);
// Reads the file, as object (full check) or source by its extension.
ModuleInterface read_interface(const std::string& path);

// ---- PART calls -----------------------------------------------------------------------

enum class CallProblemKind : std::uint8_t {
  too_many,         // more arguments than parameters
  type,             // a value the parameter's type cannot take
  needs_variable,   // a non-variable for a VAR parameter
};

struct CallProblem {
  CallProblemKind kind = CallProblemKind::too_many;
  std::int32_t argument = 0;    // index into the call's args
};

// What cannot work in a call of `callee`: arguments bind to the parameters
// in order, trailing parameters may be left out.
std::vector<CallProblem> check_part_call(const ModuleInterface& callee, const PartCall& call);

// What the tree fixes of an operator's result from what it fixes of the
// operands: the type by the operator table of the type rules ("" when not
// fixed), a constant when every operand is one, else an expression.
ArgFact arg_unary_fact(std::uint8_t op, const ArgFact& operand);
ArgFact arg_binary_fact(std::uint8_t op, const ArgFact& left, const ArgFact& right);

// The PART statements of the object module loaded in PM (obj_load), in
// the order of the tree, with what the tree fixes of each argument.
std::vector<PartCall> object_part_calls();

// The PART statements of a module file: an object's by its tree, a
// source's by compiling it. Empty when it cannot be read.
std::vector<PartCall> module_part_calls(const std::string& path);

// ---- The library ----------------------------------------------------------------------

class Library {
 public:
  // Adds a folder and its subfolders (listed now, once).
  void add_folder(const std::string& folder);
  bool empty() const { return folders_.empty(); }
  const std::vector<std::string>& folders() const { return folders_; }

  // The file a PART call of `module` reaches from a source in `own_folder`
  // ("" for none): that folder first (without its subfolders), then the
  // library's. nullptr when none holds it.
  const std::string* find(std::string_view module, const std::string& own_folder);

  // The interface of the module `module` as found from `own_folder`;
  // nullptr when no file holds it. Each file is read once.
  const ModuleInterface* interface(std::string_view module, const std::string& own_folder);

  // The interface as far as it has been read: nullptr when no file holds
  // the module; `unread` when one does but has not been read yet. Reads
  // nothing but folder listings, so a compilation may ask.
  const ModuleInterface* peek(std::string_view module, const std::string& own_folder, bool& unread);

  // A text that stands for the file at `path` (an open document): its
  // interface is read from the text; cached interfaces of it are dropped.
  // The file is found where it lies whether it exists on disk or not (a
  // document not saved yet), as if it did: among its folder's files, in
  // their order. True when that made it a file of the library's folders
  // (files()) that was not one before.
  bool set_text(const std::string& path, std::string text);
  // The text no longer stands for the file; a file not on disk is no
  // longer found.
  void drop_text(const std::string& path);
  // Forgets what was read of `path` (the file changed).
  void forget(const std::string& path);

  // Every module file of the library's folders, in search order.
  const std::vector<std::string>& files() const { return files_; }
  // Changes whenever files() may have changed, and differs between any two
  // libraries: while it stays, files() is as it was, and a reader of the
  // list need not compare it again.
  std::uint64_t listing() const { return listing_; }
  // Every object module file (.RZO in any case) of `folder` and its
  // subfolders in the same order, appended to `files`, without building the
  // index of their names.
  static void list_object_files(const std::string& folder, std::vector<std::string>& files) {
    list_folder(folder, true, nullptr, &files, true);
  }

  // Lists the folders again (files were created or deleted); what was
  // read of the files that are still there is kept.
  void relist();
  // How many interfaces have been read (files or texts) so far.
  std::size_t reads() const { return reads_; }

 private:
  struct Found {
    std::string object;  // first NAME.RZO in search order
    std::string source;  // first NAME.RZL
  };
  using Index = std::unordered_map<std::string, Found>;  // by folded name
  // Lists `folder` (with its subfolders when `deep`): each module file's
  // name into `index` and its path onto `files`, either may be nullptr.
  // `texts`: paths of texts to list where they lie as the files they stand
  // for, when the folder does not hold them (nullptr: none).
  static void list_folder(const std::string& folder, bool deep, Index* index, std::vector<std::string>* files,
                          bool objects_only = false,
                          const std::unordered_map<std::string, std::string>* texts = nullptr);

  std::vector<std::string> folders_;
  std::vector<std::string> files_;
  Index index_;
  std::unordered_map<std::string, Index> own_;  // folder -> its modules
  std::unordered_map<std::string, std::unique_ptr<ModuleInterface>> read_;  // path -> interface
  std::unordered_map<std::string, std::string> texts_;
  // files_ as a set, to look one up; filled from files_ only when a text
  // asks (a compilation never does), up to listed_upto_.
  std::unordered_set<std::string> listed_;
  std::size_t listed_upto_ = 0;
  bool listed(const std::string& path);
  std::size_t reads_ = 0;
  std::uint64_t listing_ = next_listing();
  static std::uint64_t next_listing();
};


// The folded form of a module or file name as files are found by it: a-z
// to A-Z only, since a file name is the file system's bytes, not Latin-1
// text (names inside a module fold as the language folds them: lang_fold).
std::string library_fold(std::string_view name);
// One byte of it.
constexpr char library_fold_byte(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// "bolt" in a diagnostic: the file a module was found in, as given.
std::string interface_where(const ModuleInterface& callee);

}  // namespace rzl
