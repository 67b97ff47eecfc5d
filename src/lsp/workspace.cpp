// The library of the server's workspace: its folders, the open documents
// that stand for their files, and what changed on disk.
#include "lsp/workspace.h"

#include <filesystem>

#include "lsp/text.h"

namespace rzl::lsp {

namespace fs = std::filesystem;

namespace {

// A folder or file as the library spells its paths: lexically normal,
// with the system's separators (which the library's own joins use, so
// that one file has one spelling), without a trailing separator.
std::string normal_path(const std::string& path) {
  fs::path p = fs::path(path).lexically_normal();
  p.make_preferred();
  std::string s = p.string();
  while (s.size() > 1 && (s.back() == '/' || s.back() == fs::path::preferred_separator)) s.pop_back();
  return s;
}

// A folder given as a file URI or as a path.
std::string folder_of(const std::string& given) {
  if (given.compare(0, 5, "file:") == 0) return uri_path(given);
  return given;
}

}  // namespace

std::string uri_path(std::string_view uri) {
  const std::string key = document_key(uri);  // %XX decoded
  constexpr std::string_view FILE_SCHEME = "file://", UNTITLED = "untitled:";
  std::string path;
  if (key.compare(0, FILE_SCHEME.size(), FILE_SCHEME) == 0) {
    path = key.substr(FILE_SCHEME.size());
  } else if (key.compare(0, UNTITLED.size(), UNTITLED) == 0) {
    // A new document that names the file it will be saved as
    // (untitled:/lib/new.RZL); one named "Untitled-1" is no file.
    path = key.substr(UNTITLED.size());
  } else {
    return "";
  }
  // file:///c:/lib/a.RZL is the path c:/lib/a.RZL; an authority other than
  // the empty one (file://host/...) is no local file.
  if (path.empty() || path[0] != '/') return "";
  if (path.size() > 2 && path[2] == ':' && std::isalpha(static_cast<unsigned char>(path[1])) != 0)
    path.erase(0, 1);
  return normal_path(path);
}

std::string path_uri(const std::string& path) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  const std::string generic = fs::path(path).generic_string();
  std::string uri = "file://";
  if (generic.empty() || generic[0] != '/') uri += '/';
  for (const char ch : generic) {
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '-' || c == '.' || c == '_' || c == '~' || c == ':';
    if (plain) {
      uri += ch;
    } else {
      uri += '%';
      uri += HEX[c >> 4];
      uri += HEX[c & 15];
    }
  }
  return uri;
}

void Workspace::set_workspace_folders(std::vector<std::string> folders) {
  workspace_.clear();
  for (const std::string& f : folders) {
    const std::string folder = folder_of(f);
    if (!folder.empty()) workspace_.push_back(normal_path(folder));
  }
  rebuild();
}

void Workspace::set_library_paths(std::vector<std::string> paths) {
  library_paths_ = std::move(paths);
  rebuild();
}

void Workspace::rebuild() {
  std::vector<std::string> folders = workspace_;
  for (const std::string& given : library_paths_) {
    std::string folder = folder_of(given);
    if (folder.empty()) continue;
    if (fs::path(folder).is_relative() && !workspace_.empty()) folder = (fs::path(workspace_.front()) / folder).string();
    folders.push_back(normal_path(folder));
  }
  if (folders == folders_) return;
  // Listed when next asked for: initialize sets the workspace folders and
  // then the settings' paths, and the library is listed once.
  folders_ = std::move(folders);
  listed_ = false;
  name_places_.clear();
}

Library& Workspace::library() {
  if (!listed_) {
    library_ = std::make_unique<Library>();
    // The texts first, so that the folders are listed once, with the
    // documents not saved yet among their files.
    for (const auto& [path, text] : texts_) library_->set_text(path, text);
    for (const std::string& folder : folders_) library_->add_folder(folder);
    listed_ = true;
  }
  return *library_;
}

std::string Workspace::own_folder(const std::string& path) {
  if (path.empty()) return "";
  const std::string folder = fs::path(path).parent_path().string();
  return folder.empty() ? std::string(".") : folder;
}

bool Workspace::open_text(const std::string& path, std::string compiled) {
  if (path.empty()) return false;
  auto [at, added] = texts_.try_emplace(path);
  if (!added && at->second == compiled) return false;
  at->second = std::move(compiled);
  name_places_.clear();
  return library().set_text(path, at->second);
}

void Workspace::close_text(const std::string& path) {
  if (texts_.erase(path) == 0) return;
  name_places_.clear();
  library().drop_text(path);
}

const std::string* Workspace::text_of(const std::string& path) const {
  const auto at = texts_.find(path);
  return at == texts_.end() ? nullptr : &at->second;
}

void Workspace::file_changed(const std::string& path, Change change) {
  name_places_.clear();
  if (change != Change::changed) library().relist();
  // An open document's text still stands for the file.
  if (texts_.count(path) != 0) return;
  library().forget(path);
}

}  // namespace rzl::lsp
