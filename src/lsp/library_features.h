// The features that reach across a library of modules: workspace symbols,
// the call hierarchy of PART statements, inlay hints in a PART call and the
// rename of a module name in every module that places it. Like features.h,
// plain functions over analyses and the library, answering in the
// compiler's terms (places are lines and byte columns of a file's text as
// the compiler reads it); the protocol layer writes them as JSON.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compile/library.h"
#include "lsp/features.h"

namespace rzl::lsp {

// ---- the modules of a library ------------------------------------------------

// A formal parameter where its module declares it.
struct IndexedParam {
  std::string name;  // UTF-8
  std::string type;  // as declared
  bool by_reference = false;
  std::string default_value;
  Span span;         // its name in the module's source (line 0: unknown)
};

// One module file of the library, or an open document, as the
// cross-module features see it.
struct IndexedModule {
  std::string path;         // the file (normalised, see library_path)
  std::string name;         // the module's name as declared (UTF-8); "" when none was read
  LibraryForm form = LibraryForm::source;
  std::string source_path;  // the source the places below lie in: the file
                            // itself, the source beside an object, or ""
  Span name_span;           // the module's name in it (line 0: unknown)
  std::string detail;       // "GEOMETRY MODULE bolt(FLOAT d, VAR INT n)"
  std::vector<IndexedParam> params;
  std::vector<std::string> names;  // its declared names, folded (no identities)
  std::vector<PartCall> calls;  // its PART statements; places in source_path
                                // (line 0 for the calls of an object, and for
                                // a call that names its module by a STRING)
  std::vector<Span> call_places;  // where each of calls stands in source_path,
                                  // one named by a STRING at that STRING's
                                  // name (line 0 for the calls of an object)
};

// An open document that stands for its file (or joins the library when
// the file lies outside its folders).
struct OpenModule {
  std::string path;
  std::shared_ptr<const Analysis> analysis;
};

// A path as the index keeps it: "." and ".." taken out, '/' between its
// parts, as the workspace spells the paths of its folders and documents
// (lsp/workspace.h), so that a folder given as "lib/" and a document's path
// name a file alike.
std::string library_path(const std::string& path);

// The folder a file's PART calls are looked up in first.
std::string own_folder_of(const std::string& path);

// Every module of a library and of the open documents, each file read once
// per change of it: a file when it joins the library or is forgotten (the
// server forgets the files the client reports changed on disk), an open
// document when its analysis changed, and a file again once its document
// closes. An update reads nothing else and looks at no file, so a library
// of n modules costs time linear in n once and then in what changes.
class ModuleIndex {
 public:
  void update(Library& library, std::span<const OpenModule> open);
  // Reads up to `count` files of the library that the index has not read
  // yet, skipping `open` (the open documents' paths as library_path gives
  // them: they are read from their analyses), as update
  // would read them; true while some are left. Lets the index be read a
  // few files at a time while the server is idle, so that the first
  // request across the library does not wait for the whole of it. Answers
  // are the same: update reads what is still missing, and only update
  // decides which files the index holds.
  bool read_ahead(Library& library, std::span<const std::string> open, std::size_t count);
  // Whether the index is as update would leave it for `open`: then an
  // update costs a comparison of the library's listing and nothing else.
  bool current(Library& library, std::span<const OpenModule> open);
  // The file at `path` changed, appeared or went on disk.
  void forget(const std::string& path);
  // In the library's search order, the open documents outside it last.
  const std::vector<const IndexedModule*>& modules() const { return order_; }
  // The module of the file at `path` (as library_path gives it), or nullptr.
  const IndexedModule* at(const std::string& path) const;

  // The names workspace_symbols searches, as each update leaves them: each
  // module that stands for itself, then its parameters, in order, their
  // names folded one after another in `folded`.
  struct Searched {
    const IndexedModule* module;
    std::int32_t param;  // -1: the module's name
    std::uint32_t begin, end;  // in folded
  };
  const std::vector<Searched>& searched() const { return searched_; }
  const std::string& folded() const { return folded_; }

 private:
  struct Slot {
    std::unique_ptr<IndexedModule> module;
    std::weak_ptr<const Analysis> analysis;  // when read from an open document
    bool from_open = false;
    bool seen = false;
  };
  std::unordered_map<std::string, Slot> slots_;
  std::vector<const IndexedModule*> order_;
  std::vector<std::string> listed_;      // the library's files as last listed
  std::uint64_t listing_ = 0;            // the library's listing() then
  std::vector<std::string> normalised_;  // the first of them through library_path,
                                         // as far as read_ahead or update came
  std::size_t ahead_ = 0;                // read_ahead's place in normalised_
  // What the last update was given: while the library's listing, the open
  // documents and their analyses stay as they were and no file was
  // forgotten, order_ is still current and an update does nothing more.
  std::vector<std::pair<std::string, std::weak_ptr<const Analysis>>> updated_open_;
  bool current_ = false;
  std::vector<Searched> searched_;
  std::string folded_;
  bool same_open(std::span<const OpenModule> open) const;
  void list(Library& library);
  bool listed(const Library& library);
  void normalise_to(std::size_t count);
};

// The module that stands for `m`: an object whose source the index holds
// is shown and edited by that source; any other module stands for itself.
const IndexedModule* standing_for(const ModuleIndex& index, const IndexedModule* m);

// The module a PART call of `module` reaches from the file at `caller`
// (its folder first, then the library), or nullptr.
const IndexedModule* resolve_call(Library& library, const ModuleIndex& index, std::string_view module,
                                  const std::string& caller);

// ---- workspace symbols --------------------------------------------------------

enum class LibrarySymbolKind : std::uint8_t { module, parameter };

struct LibrarySymbol {
  std::string name;       // UTF-8
  LibrarySymbolKind kind = LibrarySymbolKind::module;
  std::string container;  // a parameter's module, "" for a module
  std::string detail;     // the module's head, or the parameter's declaration
  std::string path;       // the file the place lies in
  Span span;              // line 0: unknown (an object without its source)
};

// The modules and parameters whose names hold the characters of `query` in
// order, regardless of case ("" finds every one), modules first and then
// as the library orders them; at most `limit` (as many as a client lists
// at once: a longer query narrows them). An object whose source is in
// the index is found once, by its source.
std::vector<LibrarySymbol> workspace_symbols(const ModuleIndex& index, std::string_view query,
                                             std::size_t limit = 128);

// ---- call hierarchy ---------------------------------------------------------------

struct CallItem {
  const IndexedModule* module = nullptr;  // the module file the item stands for
  std::vector<Span> from;                  // the PART statements' module names, in the caller's source
};

// The item at a cursor is the module module_at (below) finds there.

// The modules that place `callee`, each with its calls of it, in the
// library's order.
std::vector<CallItem> incoming_calls(Library& library, const ModuleIndex& index, const IndexedModule& callee);

// The modules `caller` places, each once with the places it does, in the
// order of their first call. Calls of modules not found are left out.
std::vector<CallItem> outgoing_calls(Library& library, const ModuleIndex& index, const IndexedModule& caller);

// ---- inlay hints ------------------------------------------------------------------

struct InlayHint {
  CompilerPos at;          // the hint goes before this place
  std::string label;       // UTF-8: "d:", or ", depth := 2" for a left-out parameter
  std::string tooltip;     // the parameter's declaration
  bool is_default = false; // a left-out parameter's default
};

// In each PART call of lines first_line .. last_line whose module the
// library holds, the name of the parameter each argument binds to, before
// it; with `defaults`, after the last argument the parameters left out with
// their defaults. An argument left empty between commas gets no hint.
std::vector<InlayHint> inlay_hints(Library& library, const Analysis& a, const std::string& path,
                                   std::int32_t first_line, std::int32_t last_line, bool defaults);

// ---- rename of a module ---------------------------------------------------------------

struct FileEdits {
  std::string path;
  std::vector<Span> spans;  // in text order
};

struct ModuleRename {
  std::string refusal;                 // "" when done
  std::string new_text;                // UTF-8
  const IndexedModule* module = nullptr;
  std::vector<FileEdits> files;        // the module's source first, then its callers
  std::vector<std::string> by_string;  // callers that name it in a STRING (left as they are)
};

// The module named at the cursor of the indexed file `path`: its own
// module when on the name in its header, the module a PART statement
// places when on the statement's module name (and the library holds it);
// nullptr elsewhere.
const IndexedModule* module_at(Library& library, const ModuleIndex& index, const std::string& path,
                               CompilerPos at);

// Renames `module` to `new_name`: its name in its header and every PART
// statement of the library that places it by name. Refused for what is no
// module name, a reserved word, a built-in name, and a name another module
// of the library has, or one the module declares. An object without its
// source cannot be renamed; calls from objects without source, or by a
// STRING, are listed in `by_string` and left as they are.
ModuleRename rename_module(Library& library, const ModuleIndex& index, const IndexedModule& module,
                           std::string_view new_name);

}  // namespace rzl::lsp
