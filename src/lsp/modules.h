// The language features of PART statements across the library: the module
// a PART statement names, looked up in the workspace's library (lsp/
// workspace.h). Plain functions over an analysis and the workspace, as the
// features of features.h; `path` is the analysed document's file ("" for a
// document that is no file: only the library's folders are searched).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lsp/features.h"
#include "lsp/library_features.h"
#include "lsp/workspace.h"

namespace rzl::lsp {

// The module name of the PART statement at the cursor: the word after
// `PART(#n,`.
struct ModuleName {
  std::string name;  // as written (the compiler's bytes)
  Span span;
};
std::optional<ModuleName> part_module_at(const Analysis& a, CompilerPos at);

// A place in a file of the library: compiler line and byte column of that
// file; line 0 for a file without lines to show (an object module).
struct ModuleLocation {
  std::string path;
  Span span;
};

// The called module's source: the module's name in its header. Nothing
// for an object module without a source beside it, or a module not found.
std::optional<ModuleLocation> module_definition(Workspace& ws, const std::string& path, const Analysis& a,
                                                CompilerPos at);

// The called module's interface: its header, each parameter with type,
// default and prompt, and the file it was found in.
std::optional<HoverInfo> module_hover(Workspace& ws, const std::string& path, const Analysis& a, CompilerPos at);

// Inside a PART statement's module call `name(...)`: the module's
// parameters, the one the cursor is in active.
std::optional<SignatureInfo> module_signature_help(Workspace& ws, const std::string& path, const Analysis& a,
                                                   CompilerPos at);

// After `PART(#n,`: the modules the library holds (the document's own
// folder first), by name. Nothing elsewhere.
std::optional<CompletionList> module_completion(Workspace& ws, const std::string& path, const Analysis& a,
                                                CompilerPos at);

// On a PART statement's module name, or on the module's own name in its
// header: every PART call of that module in the library, as `index` holds
// its modules (updated for the open documents, this one among them: their
// texts stand for their files), the document first when it is no file of
// the library, then in search order of the files. Nothing when the cursor
// is on neither, or the module is not found.
std::optional<std::vector<ModuleLocation>> module_references(Workspace& ws, const ModuleIndex& index,
                                                            const std::string& path, const Analysis& a,
                                                            CompilerPos at);

// The interface as one header line: "GEOMETRY MODULE bolt(FLOAT d := 20 >
// "Diameter"; VAR INT n)" (the compiler's bytes).
std::string interface_header(const ModuleInterface& m);

}  // namespace rzl::lsp
