// PART statements across the library: the module a statement names, its
// source, interface and parameters, the library's modules for completion,
// and every call of a module.
#include "lsp/modules.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "lang/module.h"
#include "lsp/text.h"

namespace rzl::lsp {

namespace fs = std::filesystem;

namespace {

// Lines before the cursor's that a PART statement is looked for in.
constexpr std::int64_t STATEMENT_LINES = 50;

bool is_part_word(std::string_view word) { return library_fold(word) == "PART"; }

std::string_view text_of(const Analysis& a, const Tok& t) {
  return std::string_view(a.compiled.bytes).substr(t.begin, t.end - t.begin);
}

// Whether tokens [k-4, k) are `PART ( #n ,`.
bool opens_part_call(const Analysis& a, const std::vector<Tok>& t, std::ptrdiff_t k) {
  if (k < 4) return false;
  return t[k - 1].kind == ',' && t[k - 2].kind == Tok::REF && t[k - 3].kind == '(' && t[k - 4].kind == Tok::WORD &&
         is_part_word(text_of(a, t[k - 4]));
}

// The light tokens of the lines up to the cursor's, and the index of the
// first token that does not end before the cursor (a word the cursor is in
// or just after counts as at the cursor).
struct Around {
  std::vector<Tok> tokens;
  std::ptrdiff_t at = 0;
};

Around tokens_around(const Analysis& a, CompilerPos p) {
  Around r;
  r.tokens = lex_lines(a, p.line - STATEMENT_LINES, p.line);
  const std::size_t offset = offset_of(a, p);
  r.at = std::lower_bound(r.tokens.begin(), r.tokens.end(), offset,
                          [](const Tok& x, std::size_t o) { return x.end < o || (x.end == o && x.kind != Tok::WORD); }) -
         r.tokens.begin();
  return r;
}

// The module a PART call names, its interface as found from `path`.
const ModuleInterface* callee(Workspace& ws, const std::string& path, std::string_view name) {
  if (ws.empty() && path.empty()) return nullptr;
  const ModuleInterface* m = ws.library().interface(name, Workspace::own_folder(path));
  return m != nullptr && m->read ? m : nullptr;
}

// The span of `name` (folded) on line `line` of `text`, the whole line's
// start when it is not found there.
Span name_span(std::string_view text, std::int32_t line, std::string_view name) {
  std::size_t start = 0;
  for (std::int32_t l = 1; l < line && start != std::string_view::npos; ++l) {
    start = text.find('\n', start);
    if (start != std::string_view::npos) ++start;
  }
  if (start == std::string_view::npos) return span_on_line(line, 1, 1);
  const std::size_t end = std::min(text.find('\n', start), text.size());
  const std::string folded = library_fold(name);
  const std::string line_text = library_fold(text.substr(start, end - start));
  for (std::size_t at = line_text.find(folded); at != std::string::npos; at = line_text.find(folded, at + 1)) {
    const bool before = at == 0 || !is_word_char(static_cast<std::uint8_t>(line_text[at - 1]));
    const std::size_t after = at + folded.size();
    if (before && (after >= line_text.size() || !is_word_char(static_cast<std::uint8_t>(line_text[after])))) {
      const auto column = static_cast<std::int32_t>(at + 1);
      return span_on_line(line, column, column + static_cast<std::int32_t>(folded.size()));
    }
  }
  return span_on_line(line, 1, 1);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string parameter_text(const InterfaceParam& p) {
  std::string s;
  if (p.by_reference) s += "VAR ";
  s += p.type + " " + p.name;
  if (!p.default_value.empty()) s += " := " + p.default_value;
  if (!p.prompt.empty()) s += " > \"" + p.prompt + "\"";
  return s;
}

// Where a file lies, for a reader: its path.
std::string where_text(const ModuleInterface& m) {
  return latin1_to_utf8(m.path) + (m.form == LibraryForm::object ? " (object module)" : " (source)");
}

}  // namespace

std::string interface_header(const ModuleInterface& m) {
  std::string s = m.type == MODULE_TYPE_2D ? "DRAWING " : "GEOMETRY ";
  if (m.attribute == MODULE_GLOBAL) s += "GLOBAL ";
  if (m.attribute == MODULE_BASIC) s += "BASIC ";
  if (m.attribute == MODULE_MACRO) s += "MACRO ";
  s += "MODULE " + m.name + "(";
  for (std::size_t i = 0; i < m.params.size(); ++i) {
    if (i > 0) s += "; ";
    s += parameter_text(m.params[i]);
  }
  return s + ")";
}

std::optional<ModuleName> part_module_at(const Analysis& a, CompilerPos p) {
  if (p.line < 1 || static_cast<std::size_t>(p.line) > a.compiled_lines.size()) return std::nullopt;
  const Around r = tokens_around(a, p);
  if (r.at >= static_cast<std::ptrdiff_t>(r.tokens.size())) return std::nullopt;
  const Tok& t = r.tokens[r.at];
  const CompilerPos start = place_of(a, t.begin);
  if (t.kind != Tok::WORD || start.line != p.line || start.column > p.column) return std::nullopt;
  if (!opens_part_call(a, r.tokens, r.at)) return std::nullopt;
  return ModuleName{std::string(text_of(a, t)),
                    span_on_line(start.line, start.column, start.column + static_cast<std::int32_t>(t.end - t.begin))};
}

std::optional<ModuleLocation> module_definition(Workspace& ws, const std::string& path, const Analysis& a,
                                                CompilerPos at) {
  const auto name = part_module_at(a, at);
  if (!name) return std::nullopt;
  const ModuleInterface* m = callee(ws, path, name->name);
  if (m == nullptr) return std::nullopt;
  auto& places = ws.name_places();
  if (const auto known = places.find(m->path); known != places.end()) {
    if (known->second.source.empty()) return std::nullopt;
    return ModuleLocation{known->second.source, known->second.span};
  }
  // An object's source is the one beside it; its head is looked for in
  // the text, which costs a look at its lines and no compile.
  const bool object = m->form == LibraryForm::object;
  const std::string source = object ? source_beside(m->path) : m->path;
  Workspace::NamePlace& place = places[m->path];
  if (source.empty()) return std::nullopt;  // an object without its source
  const std::string* open = ws.text_of(source);
  const std::string text = open != nullptr ? *open : read_file(source);
  const std::int32_t line = object || m->line < 1 ? module_line(text) : m->line;
  place = {source, name_span(text, std::max(line, 1), m->name)};
  return ModuleLocation{place.source, place.span};
}

std::optional<HoverInfo> module_hover(Workspace& ws, const std::string& path, const Analysis& a, CompilerPos at) {
  const auto name = part_module_at(a, at);
  if (!name) return std::nullopt;
  HoverInfo h;
  h.range = name->span;
  const ModuleInterface* m = callee(ws, path, name->name);
  if (m == nullptr) {
    const bool known = !ws.empty() || !path.empty();
    const std::string* file = known ? ws.library().find(name->name, Workspace::own_folder(path)) : nullptr;
    h.markdown = file == nullptr ? "module `" + latin1_to_utf8(name->name) + "`: not found in the library"
                                 : "module `" + latin1_to_utf8(name->name) + "`: " + latin1_to_utf8(*file) +
                                       " cannot be read";
    return h;
  }
  std::string md = "```rzl\n" + latin1_to_utf8(interface_header(*m)) + "\n```\n";
  if (m->params.empty()) md += "\nNo parameters.\n";
  for (std::size_t i = 0; i < m->params.size(); ++i) {
    const InterfaceParam& p = m->params[i];
    md += '\n';
    md += std::to_string(i + 1);
    md += ". `";
    md += latin1_to_utf8(p.name);
    md += p.by_reference ? "` VAR " : "` ";
    md += latin1_to_utf8(p.type);
    if (!p.default_value.empty()) md += ", default " + latin1_to_utf8(p.default_value);
    if (!p.prompt.empty()) md += ", prompt \"" + latin1_to_utf8(p.prompt) + "\"";
  }
  md += "\n\nFound in " + where_text(*m);
  h.markdown = std::move(md);
  return h;
}

std::optional<SignatureInfo> module_signature_help(Workspace& ws, const std::string& path, const Analysis& a,
                                                   CompilerPos at) {
  if (at.line < 1 || static_cast<std::size_t>(at.line) > a.compiled_lines.size()) return std::nullopt;
  const Around r = tokens_around(a, at);
  // Back to the first unclosed '(' before the cursor, counting the commas
  // at its level.
  int depth = 0;
  int commas = 0;
  for (std::ptrdiff_t i = r.at - 1; i >= 0; --i) {
    const Tok& t = r.tokens[i];
    if (t.kind == ';') return std::nullopt;
    if (t.kind == ')') {
      ++depth;
    } else if (t.kind == '(') {
      if (depth > 0) {
        --depth;
        continue;
      }
      if (i < 1 || r.tokens[i - 1].kind != Tok::WORD) {
        commas = 0;  // parentheses in an argument: the call is further out
        continue;
      }
      if (!opens_part_call(a, r.tokens, i - 1)) return std::nullopt;  // a routine's own arguments
      const ModuleInterface* m = callee(ws, path, text_of(a, r.tokens[i - 1]));
      if (m == nullptr) return std::nullopt;
      SignatureInfo info;
      info.label = latin1_to_utf8(m->name) + "(";
      for (std::size_t k = 0; k < m->params.size(); ++k) {
        if (k > 0) info.label += "; ";
        const std::string text = latin1_to_utf8(parameter_text(m->params[k]));
        const auto begin = static_cast<int>(utf16_length(info.label));
        info.label += text;
        info.parameters.emplace_back(begin, static_cast<int>(utf16_length(info.label)));
      }
      info.label += ")";
      info.documentation = "Found in " + where_text(*m);
      info.active = static_cast<std::size_t>(commas) < m->params.size() ? commas : -1;
      return info;
    } else if (depth == 0 && t.kind == ',') {
      ++commas;
    }
  }
  return std::nullopt;
}

std::optional<CompletionList> module_completion(Workspace& ws, const std::string& path, const Analysis& a,
                                                CompilerPos at) {
  if (at.line < 1 || static_cast<std::size_t>(at.line) > a.compiled_lines.size()) return std::nullopt;
  const Around r = tokens_around(a, at);
  // The word being typed, if any, is the token at the cursor: the four
  // before it open the call.
  if (!opens_part_call(a, r.tokens, r.at)) return std::nullopt;
  CompletionList list;
  std::set<std::string> seen;
  const auto offer = [&](const std::string& file) {
    const fs::path p(file);
    const std::string stem = p.stem().string();
    if (!seen.insert(library_fold(stem)).second) return;
    list.items.push_back({latin1_to_utf8(stem), CompletionKind::module, "module in " + latin1_to_utf8(file), ""});
  };
  // The document's own folder first, as the search goes.
  if (const std::string own = Workspace::own_folder(path); !own.empty()) {
    std::vector<std::string> files;
    std::error_code ec;
    for (fs::directory_iterator it(own, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string ext = library_fold(it->path().extension().string());
      if ((ext == ".RZL" || ext == ".RZO") && !it->is_directory(ec)) files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    for (const std::string& f : files) offer(f);
  }
  for (const std::string& f : ws.library().files()) offer(f);
  return list;
}

std::optional<std::vector<ModuleLocation>> module_references(Workspace& ws, const ModuleIndex& index,
                                                            const std::string& path, const Analysis& a,
                                                            CompilerPos at) {
  const IndexedModule* target = nullptr;
  if (const auto name = part_module_at(a, at)) {
    target = resolve_call(ws.library(), index, name->name, library_path(path));
  } else {
    // The module's own name in its header: the word after MODULE.
    if (path.empty() || !a.outcome.module.built || at.line < 1 ||
        static_cast<std::size_t>(at.line) > a.compiled_lines.size())
      return std::nullopt;
    const Around r = tokens_around(a, at);
    if (r.at < 1 || r.at >= static_cast<std::ptrdiff_t>(r.tokens.size())) return std::nullopt;
    const Tok& word = r.tokens[r.at];
    const Tok& before = r.tokens[r.at - 1];
    if (word.kind != Tok::WORD || word.begin > offset_of(a, at) || before.kind != Tok::WORD ||
        library_fold(text_of(a, before)) != "MODULE" ||
        library_fold(text_of(a, word)) != library_fold(a.outcome.module.name))
      return std::nullopt;
    target = standing_for(index, index.at(library_path(path)));
  }
  if (target == nullptr) return std::nullopt;
  std::vector<ModuleLocation> found;
  // Each module once, from its source where it has one: a source and an
  // object of one module are not two callers.
  const auto calls_in = [&](const IndexedModule& m) {
    if (standing_for(index, &m) != &m) return;
    for (std::size_t k = 0; k < m.calls.size(); ++k) {
      if (resolve_call(ws.library(), index, m.calls[k].module, m.path) != target) continue;
      found.push_back({m.path, k < m.call_places.size() ? m.call_places[k] : Span{}});
    }
  };
  // The document asked about first when it is not a file of the library.
  const IndexedModule* self = path.empty() ? nullptr : index.at(library_path(path));
  const std::vector<std::string>& files = ws.library().files();
  const bool outside = self != nullptr && std::find(files.begin(), files.end(), path) == files.end();
  if (outside) calls_in(*self);
  for (const IndexedModule* m : index.modules())
    if (!(outside && m == self)) calls_in(*m);
  return found;
}

}  // namespace rzl::lsp
