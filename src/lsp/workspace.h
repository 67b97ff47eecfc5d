// The library a server works in: the folders where the modules that PART
// statements place are found, and the open documents that stand for their
// files.
//
// The library is the workspace folders of `initialize` (workspaceFolders,
// else rootUri, else rootPath) followed by the `libraryPaths` setting, in
// that order, each searched with its subfolders exactly as `rzlc
// --library=FOLDER` searches it; a document's own folder is searched first.
// An open document's text stands for its file; a file that changes on disk
// is forgotten and read again when next asked for.
//
// How features get at it: a feature that looks across the library is a
// plain function taking `Workspace&` beside the analysis (as
// `module_definition(ws, a, at)` in lsp/modules.h does); it asks
// `ws.library()` for modules and interfaces (compile/library.h), and
// `ws.own_folder(path)` for the folder a document searches first. The
// server holds one Workspace and keeps it current; a feature never changes
// it. Reading an interface compiles a source, so a feature runs only
// between compiles (as every request does), never inside one.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "compile/compile.h"
#include "compile/library.h"
#include "lsp/analysis.h"

namespace rzl::lsp {

// The file path of a "file:" URI, or of an "untitled:" one that gives the
// path a new document will be saved as ("" for any other URI).
std::string uri_path(std::string_view uri);
// The "file:" URI of a path.
std::string path_uri(const std::string& path);

class Workspace {
 public:
  // The folders of `initialize` (paths or file URIs). Lists the library
  // again when the folders change.
  void set_workspace_folders(std::vector<std::string> folders);
  // The `libraryPaths` setting: paths (a relative one is taken from the
  // first workspace folder) or file URIs.
  void set_library_paths(std::vector<std::string> paths);

  // Every folder of the library, in search order.
  const std::vector<std::string>& folders() const { return folders_; }
  bool empty() const { return folders_.empty(); }

  // The library: modules, interfaces and files (compile/library.h).
  Library& library();

  // The folder a document at `path` searches first ("" for none).
  static std::string own_folder(const std::string& path);

  // An open document's text (as the compiler reads it) stands for the
  // file at `path` until closed, whether the file is on disk or not yet.
  // True when that made it a file of the library that was not one before
  // (a document not saved yet): the documents that place its module are
  // to be checked again.
  bool open_text(const std::string& path, std::string compiled);
  void close_text(const std::string& path);
  // The open document's text of `path`, or nullptr.
  const std::string* text_of(const std::string& path) const;

  // A file of the library changed, was created or was deleted on disk.
  enum class Change { created, changed, deleted };
  void file_changed(const std::string& path, Change change);

  // How many module files have been read for their interfaces since the
  // workspace was set up: what the server's benchmarks count. (The PART
  // calls every file makes are the module index's, lsp/library_features.h.)
  std::size_t files_read() const { return library_ ? library_->reads() : 0; }

  // Where a module's name stands in its source, as a definition of it
  // found it (see module_definition), by the file the module was read
  // from: what is read to find it is read once. Kept until a file of the
  // library changes on disk, a text opens, changes or closes, or the
  // folders change, whatever of it that touches: the library forgets what
  // it read then too.
  struct NamePlace {
    std::string source;
    Span span;
  };
  std::unordered_map<std::string, NamePlace>& name_places() { return name_places_; }

 private:
  void rebuild();

  std::vector<std::string> workspace_;
  std::vector<std::string> library_paths_;
  std::vector<std::string> folders_;
  std::unique_ptr<Library> library_ = std::make_unique<Library>();
  bool listed_ = true;  // library_ lists folders_
  std::map<std::string, std::string> texts_;  // path -> compiled text of the open document
  std::unordered_map<std::string, NamePlace> name_places_;
};

}  // namespace rzl::lsp
