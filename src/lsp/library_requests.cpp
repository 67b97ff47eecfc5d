// The requests of the features across a library: workspace symbols, the
// call hierarchy of PART statements, inlay hints, and the rename of a
// module name. Each reads its parameters, asks the plain functions of
// lsp/library_features.h and writes LSP 3.17 JSON.
#include <algorithm>
#include <filesystem>

#include "lsp/library_features.h"
#include "lsp/protocol.h"

namespace rzl::lsp {

namespace {

// LSP SymbolKind values: Module, and TypeParameter for a parameter as the
// outline has them.
constexpr int SYMBOL_MODULE = 2;
constexpr int SYMBOL_PARAMETER = 26;
// An InlayHintKind of LSP, numbered apart from SymbolKind: 2 is Parameter here, while the same 2
// is Module above.
constexpr int INLAY_PARAMETER = 2;

Reply no_cursor_reply() { return Reply::fail(INVALID_PARAMS, "Invalid params: no open document or position"); }

// The file name a renamed module's source gets: the new name in the case
// the old file name had (all capitals, all small letters, or a capital
// first), else as written; its extension kept. "" when the file is not
// named after the module.
std::string renamed_file(const std::string& path, const std::string& old_name, const std::string& new_name) {
  // Only the stem is recased, so "BOLT" with the new name "Nut" gives "NUT", "bolt" gives "nut",
  // "Bolt" with "nutHex" gives "Nuthex", and a mixed stem such as "boltHex" takes the new name as
  // written.
  const std::filesystem::path p(path);
  const std::string stem = p.stem().string();
  if (library_fold(stem) != library_fold(old_name)) return "";
  const auto all = [&](auto pred) { return std::all_of(stem.begin(), stem.end(), pred); };
  // Each test only rules out letters of the other case, so digits and underscores fit both:
  // "BOLT_2" still counts as all capitals.
  const auto is_upper = [](char c) { return !(c >= 'a' && c <= 'z'); };
  const auto is_lower = [](char c) { return !(c >= 'A' && c <= 'Z'); };
  std::string name = new_name;
  if (all(is_upper)) {
    for (char& c : name) if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  } else if (all(is_lower)) {
    for (char& c : name) if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  } else if (stem.size() > 1 && !is_lower(stem[0]) && std::all_of(stem.begin() + 1, stem.end(), is_lower)) {
    for (char& c : name) if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
  }
  // The result keeps '/' between its parts, as the index spells its paths, so module_rename can
  // compare it with source_path as plain text.
  return (p.parent_path() / (name + p.extension().string())).generic_string();
}

}  // namespace

ModuleIndex& Server::module_index() {
  std::vector<OpenModule> open;
  // A document whose URI is no file has no path to be indexed under. For the others analysis_of
  // must run before doc.analysis is copied, since it compiles changed text; the index then gets
  // the analysis of the current text.
  for (auto& [key, doc] : documents_) {
    if (doc.path.empty()) continue;
    if (const Analysis* a = analysis_of(doc); a != nullptr) open.push_back({doc.path, doc.analysis});
  }
  // An update may read modules anew or drop them, so a handler calls this once, first, and takes
  // its IndexedModule pointers afterwards.
  module_index_.update(workspace_.library(), open);
  return module_index_;
}

// The item shows the module at its source when there is one, but its "data" carries the path of
// the module file itself. The client sends "data" back with the incoming and outgoing requests,
// where call_item_module finds the same module by it.
Json Server::call_item_json(const IndexedModule& m) {
  const std::string where = m.source_path.empty() ? m.path : m.source_path;
  const Json at = module_location({where, m.name_span});
  Json item = {{"name", m.name.empty() ? std::filesystem::path(m.path).stem().string() : m.name},
               {"kind", SYMBOL_MODULE},
               {"uri", at["uri"]},
               {"range", at["range"]},
               {"selectionRange", at["range"]},
               {"data", {{"path", m.path}}}};
  if (!m.detail.empty()) item["detail"] = m.detail;
  return item;
}

// Brings the index up to date before looking the item up. The two handlers that call it then use
// module_index_ directly, with no second update that could invalidate the pointer returned here.
const IndexedModule* Server::call_item_module(const Json& params) {
  const Json* item = field(params, "item");
  if (item == nullptr) return nullptr;
  ModuleIndex& index = module_index();
  if (const Json* data = field(*item, "data")) {
    if (const auto path = string_field(*data, "path")) {
      if (const IndexedModule* m = index.at(library_path(*path))) return m;
    }
  }
  // Reached when the item has no usable "data" or its path is no longer indexed; the item's URI is
  // then the only trace of the module.
  const auto uri = string_field(*item, "uri");
  return uri ? index.at(library_path(uri_path(*uri))) : nullptr;
}

Reply Server::workspace_symbol(const Json& params) {
  // Only a missing query is an error; an empty one is valid and finds every module and parameter,
  // up to the default limit of workspace_symbols.
  const auto query = string_field(params, "query");
  if (!query) return Reply::fail(INVALID_PARAMS, "Invalid params: no query");
  // Written straight as JSON text, each SymbolInformation's keys in Json's
  // order.
  std::string result = "[";
  bool first = true;
  for (const LibrarySymbol& s : workspace_symbols(module_index(), *query)) {
    result += first ? "{" : ",{";
    first = false;
    if (!s.container.empty()) {
      result += R"("containerName":)";
      append_json_string(result, s.container);
      result += ',';
    }
    result += R"("kind":)";
    append_number(result, s.kind == LibrarySymbolKind::module ? SYMBOL_MODULE : SYMBOL_PARAMETER);
    result += R"(,"location":)";
    append_module_location(result, {s.path, s.span});
    result += R"(,"name":)";
    append_json_string(result, s.name);
    result += '}';
  }
  result += ']';
  Reply r;
  // The text goes out through Reply::written instead of result, so no Json tree is built for the
  // answer.
  r.written = std::make_shared<const std::string>(std::move(result));
  return r;
}

Reply Server::prepare_call_hierarchy(const Json& params) {
  const auto cursor = cursor_of(params);
  if (!cursor) return no_cursor_reply();
  const Analysis& a = *cursor->analysis;
  ModuleIndex& index = module_index();
  const IndexedModule* m =
      module_at(workspace_.library(), index, cursor->doc->path, compiler_pos(a, cursor->position));
  // A cursor on no module name is a valid question with a null answer, unlike the malformed
  // request above.
  if (m == nullptr) return Reply::ok(nullptr);
  return Reply::ok(Json::array({call_item_json(*m)}));
}

Reply Server::incoming_calls(const Json& params) {
  const IndexedModule* callee = call_item_module(params);
  if (callee == nullptr) return Reply::ok(nullptr);
  Json result = Json::array();
  // The qualified name is needed: inside the member function, the plain name would find the member
  // itself, not the free function.
  for (const CallItem& c : rzl::lsp::incoming_calls(workspace_.library(), module_index_, *callee)) {
    Json ranges = Json::array();
    // The places in c.from lie in the calling module's text, so the file is worked out anew for
    // each caller. In outgoing_calls they all lie in the one caller's text, and it is worked out
    // once before the loop.
    const std::string where = c.module->source_path.empty() ? c.module->path : c.module->source_path;
    for (const Span& s : c.from) ranges.push_back(module_location({where, s})["range"]);
    result.push_back({{"from", call_item_json(*c.module)}, {"fromRanges", ranges}});
  }
  return Reply::ok(result);
}

Reply Server::outgoing_calls(const Json& params) {
  const IndexedModule* caller = call_item_module(params);
  if (caller == nullptr) return Reply::ok(nullptr);
  const std::string where = caller->source_path.empty() ? caller->path : caller->source_path;
  Json result = Json::array();
  for (const CallItem& c : rzl::lsp::outgoing_calls(workspace_.library(), module_index_, *caller)) {
    Json ranges = Json::array();
    for (const Span& s : c.from) ranges.push_back(module_location({where, s})["range"]);
    result.push_back({{"to", call_item_json(*c.module)}, {"fromRanges", ranges}});
  }
  return Reply::ok(result);
}

Reply Server::inlay_hint(const Json& params) {
  Document* doc = document_of(params);
  const auto range = range_of(field(params, "range"));
  if (doc == nullptr || !range) return Reply::fail(INVALID_PARAMS, "Invalid params: no open document or range");
  const Analysis& a = *analysis_of(*doc);
  // With hints switched off or no library the answer is an empty list, not an error, so the client
  // simply shows none.
  if (!settings_.inlay_hints || workspace_.empty()) return Reply::ok(Json::array());
  const auto first = static_cast<std::int32_t>(std::min<std::int64_t>(range->start.line + 1, INT32_MAX));
  const auto last = static_cast<std::int32_t>(std::min<std::int64_t>(range->end.line + 1, INT32_MAX));
  // Written straight as JSON text: a module placing many parts has
  // thousands.
  const std::vector<InlayHint> hints =
      inlay_hints(workspace_.library(), a, doc->path, first, last, settings_.inlay_defaults);
  std::string result = "[";
  // An estimate of 160 bytes a hint, plus the two brackets: 1000 hints reserve 160002 bytes.
  // Longer hints only make the string grow again.
  result.reserve(hints.size() * 160 + 2);
  for (std::size_t i = 0; i < hints.size(); ++i) {
    if (i > 0) result += ',';
    append_inlay_hint(result, a, hints[i]);
  }
  result += ']';
  Reply r;
  r.written = std::make_shared<const std::string>(std::move(result));
  return r;
}

void append_inlay_hint(std::string& out, const Analysis& a, const InlayHint& h) {
  out += R"({"kind":)";
  append_number(out, INLAY_PARAMETER);
  out += R"(,"label":)";
  append_json_string(out, h.label);
  // An argument's label such as "d:" needs a gap before the argument that follows it. A default's
  // label brings its own ", " and must sit right against the last argument.
  out += h.is_default ? R"(,"paddingLeft":false,"position":)" : R"(,"paddingRight":true,"position":)";
  append_position(out, a, h.at.line, h.at.column);
  out += R"(,"tooltip":)";
  append_json_string(out, h.tooltip);
  out += '}';
}

std::optional<Reply> Server::prepare_module_rename(const Cursor& cursor) {
  if (workspace_.empty() || cursor.doc->path.empty()) return std::nullopt;
  const Analysis& a = *cursor.analysis;
  const CompilerPos at = compiler_pos(a, cursor.position);
  ModuleIndex& index = module_index();
  const IndexedModule* m = module_at(workspace_.library(), index, cursor.doc->path, at);
  if (m == nullptr) return std::nullopt;
  // The word under the cursor, as written there.
  const IndexedModule* self = index.at(library_path(cursor.doc->path));
  // m is the module to be renamed, while self is the one whose text the cursor is in; they differ
  // when the cursor is on a PART statement. The range must lie in self's text, so it comes from
  // self's header or calls, not from m.
  Span span = self->name_span;
  // Both ends count: for a name from column 8 to end column 12, a cursor at 12, just behind its
  // last letter, is still on it.
  if (!(span.line == at.line && span.column <= at.column && at.column <= span.end_column)) {
    for (const PartCall& c : self->calls)
      if (c.line == at.line && c.column <= at.column && at.column <= c.end_column)
        span = span_on_line(c.line, c.column, c.end_column);
  }
  if (m->form == LibraryForm::object) {
    return Reply::fail(REQUEST_FAILED, m->name + " is an object module without its source in the library");
  }
  // Compiler columns count bytes, one to a character, so the difference of the columns is the
  // length to cut: 8 to 12 gives 4 bytes. The placeholder thus keeps the spelling at the cursor,
  // converted to UTF-8 for the client.
  const std::size_t begin = offset_of(a, {span.line, span.column});
  const std::string written = a.compiled.bytes.substr(begin, static_cast<std::size_t>(span.end_column - span.column));
  return Reply::ok({{"range", range_json(a, span)}, {"placeholder", latin1_to_utf8(written)}});
}

std::optional<Reply> Server::module_rename(const Cursor& cursor, const std::string& new_name) {
  if (workspace_.empty() || cursor.doc->path.empty()) return std::nullopt;
  const Analysis& a = *cursor.analysis;
  ModuleIndex& index = module_index();
  const IndexedModule* m = module_at(workspace_.library(), index, cursor.doc->path, compiler_pos(a, cursor.position));
  if (m == nullptr) return std::nullopt;
  const ModuleRename r = rename_module(workspace_.library(), index, *m, new_name);
  // Checked before any edit is built, so a refused rename changes nothing and the client gets the
  // reason as the error's message.
  if (!r.refusal.empty()) return Reply::fail(REQUEST_FAILED, r.refusal);
  for (const std::string& p : r.by_string) {
    log(3, "rzl-lsp: " + p + " places " + m->name + " by a STRING or is an object: left as it is");
  }
  // Each file's edits, with its URI.
  const auto edits_of = [&](const FileEdits& f, std::string& uri) {
    // uri is set from the places themselves and stays empty for a file without any; both callers
    // leave such a file out.
    Json edits = Json::array();
    for (const Span& s : f.spans) {
      const Json at = module_location({f.path, s});
      uri = at["uri"].get<std::string>();
      edits.push_back({{"range", at["range"]}, {"newText", r.new_text}});
    }
    return edits;
  };
  // The "changes" form maps URIs to text edits and has no room for a file operation, so here only
  // the texts change and the source keeps its file name.
  if (!rename_files_) {
    Json changes = Json::object();
    for (const FileEdits& f : r.files) {
      std::string uri;
      Json edits = edits_of(f, uri);
      if (!uri.empty()) changes[uri] = std::move(edits);
    }
    return Reply::ok({{"changes", changes}});
  }
  // With the client's resource operations: the source file takes the new
  // name too, so that the library finds the module under it. Without
  // "overwrite", a client leaves a file that is there already alone.
  Json document_changes = Json::array();
  for (const FileEdits& f : r.files) {
    std::string uri;
    Json edits = edits_of(f, uri);
    if (uri.empty()) continue;
    // Null stands for a file that is not open. For an open document the version tells the client
    // which text the edits were computed for.
    Json version = nullptr;
    for (auto& [key, doc] : documents_)
      if (library_path(doc.path) == f.path) version = doc.version;
    document_changes.push_back({{"textDocument", {{"uri", uri}, {"version", version}}}, {"edits", edits}});
  }
  // No file operation follows when the file is not named after the module, or when the recased
  // name is the one it has: renaming bolt to BOLT leaves an all-small file name as it was.
  const std::string target = renamed_file(m->source_path, m->name, r.new_text);
  if (!target.empty() && target != m->source_path) {
    // Comes after the text edits because a client applies the operations in order, and those edits
    // name the source by its old URI.
    document_changes.push_back({{"kind", "rename"},
                                {"oldUri", module_location({m->source_path, Span{}})["uri"]},
                                {"newUri", path_uri(target)}});
  }
  return Reply::ok({{"documentChanges", document_changes}});
}

}  // namespace rzl::lsp
