// The language features' requests: each reads its parameters, asks the
// plain feature function (features.h) and writes its answer as LSP 3.17
// JSON. Nothing here decides anything about the language.
#include <algorithm>
#include <charconv>

#include "lsp/features.h"
#include "lsp/formatting.h"
#include "lsp/modules.h"
#include "lsp/protocol.h"

namespace rzl::lsp {

namespace {

// The shared answer when cursor_of gives nothing; that can mean no open document or a missing or
// malformed position, so the message names both.
Reply no_cursor() { return Reply::fail(INVALID_PARAMS, "Invalid params: no open document or position"); }

// The span is in compiler places of `a`, so `uri` has to be the document `a` was made from: its
// lines are what the columns are converted against.
Json location(const Analysis& a, const std::string& uri, const Span& s) {
  return {{"uri", uri}, {"range", range_json(a, s)}};
}


}  // namespace

// Needs no analysis, only the clamped places. Any change here has to be made in
// append_file_location too, which writes the same object as text.
Json file_location(const ModuleLocation& l) {
  const auto position = [](std::int32_t line, std::int32_t column) {
    return Json{{"line", std::max(line, 1) - 1}, {"character", line < 1 ? 0 : std::max(column, 1) - 1}};
  };
  return {{"uri", path_uri(l.path)},
          {"range", {{"start", position(l.span.line, l.span.column)},
                     {"end", position(l.span.end_line, l.span.end_column)}}}};
}

// Clamps places just as file_location does. The keys go out in alphabetical order, so "character"
// comes before "line" and "end" before "start".
void append_file_location(std::string& out, const ModuleLocation& l) {
  const auto position = [&](std::int32_t line, std::int32_t column) {
    out += R"({"character":)";
    append_number(out, line < 1 ? 0 : std::max(column, 1) - 1);
    out += R"(,"line":)";
    append_number(out, std::max(line, 1) - 1);
    out += '}';
  };
  out += R"({"range":{"end":)";
  position(l.span.end_line, l.span.end_column);
  out += R"(,"start":)";
  position(l.span.line, l.span.column);
  out += R"(},"uri":)";
  append_json_string(out, path_uri(l.path));
  out += '}';
}

namespace {

// LSP CompletionItemKind values.
int completion_item_kind(CompletionKind k) {
  // There is no default label, so a compiler that warns about unhandled enumerators can point here
  // when a kind is added.
  switch (k) {
    case CompletionKind::keyword: return 14;
    case CompletionKind::function: return 3;
    case CompletionKind::variable: return 6;
    case CompletionKind::constant: return 21;
    case CompletionKind::module: return 9;
    case CompletionKind::reference: return 18;
    case CompletionKind::property: return 10;
  }
  // Reached only by a value outside the enumerators; 1 is the protocol's Text.
  return 1;
}

// LSP SymbolKind values.
int symbol_kind(SymbolKind k) {
  switch (k) {
    case SymbolKind::module: return 2;
    case SymbolKind::parameter: return 26;  // TypeParameter
    case SymbolKind::variable: return 13;
    case SymbolKind::constant: return 14;
    case SymbolKind::label: return 20;      // Key
  }
  return 13;
}

// The lines the symbols lie on, as the editor has them: the same symbols on
// the same lines are the same answer (the protocol counts their columns in
// UTF-16 units, which the compiler's places do not tell).
std::string symbol_lines(const Analysis& a, const std::vector<Symbol>& symbols) {
  std::string lines;
  // Lines are clamped to 1 or more below, so -1 equals none of them and the first line is taken.
  std::int32_t last = -1;
  const auto take = [&](std::int32_t line) {
    line = std::max(line, 1);
    // Only a repeat in direct succession is dropped. A line met again later is written again,
    // which does not disturb the comparison, as both texts come from this same walk.
    if (line == last) return;
    last = line;
    // The number is part of the text, so a symbol that moves to another line with the same wording
    // still counts as changed.
    lines += std::to_string(line);
    lines += ':';
    lines += analysis_line(a, line - 1);
    lines += '\n';
  };
  // A lambda can't name itself, so it is handed in as `self`. The ends are taken after the
  // children, which keeps the lines mostly moving forward.
  const auto walk = [&](const auto& self, const Symbol& s) -> void {
    take(s.range.line);
    take(s.selection.line);
    for (const Symbol& c : s.children) self(self, c);
    take(s.range.end_line);
    take(s.selection.end_line);
  };
  for (const Symbol& s : symbols) walk(walk, s);
  return lines;
}

// A DocumentSymbol as JSON text, its keys in Json's order; "children" and
// "detail" only when there are any. A module's children are written before
// its own range, so that the places of one line are found moving forward.
void append_symbol(std::string& out, const Analysis& a, const Symbol& s) {
  out += '{';
  // Being first in key order, the children are complete, commas and all, before anything of the
  // parent but its brace is written.
  if (!s.children.empty()) {
    out += R"("children":[)";
    for (std::size_t i = 0; i < s.children.size(); ++i) {
      if (i > 0) out += ',';
      append_symbol(out, a, s.children[i]);
    }
    out += "],";
  }
  if (!s.detail.empty()) {
    out += R"("detail":)";
    append_json_string(out, s.detail);
    out += ',';
  }
  out += R"("kind":)";
  append_number(out, symbol_kind(s.kind));
  out += R"(,"name":)";
  append_json_string(out, s.name);
  out += R"(,"range":)";
  // Offsets rather than pointers, since the string may move in memory as it grows.
  const std::size_t range_at = out.size();
  append_range(out, a, s.range);
  const std::size_t range_end = out.size();
  out += R"(,"selectionRange":)";
  // When both spans are equal, copying the text just written saves converting the same columns to
  // UTF-16 a second time.
  if (s.selection == s.range) {
    out.append(out, range_at, range_end - range_at);  // the same text again
  } else {
    append_range(out, a, s.selection);
  }
  out += '}';
}

// The tokens as LSP's relative encoding, written straight as JSON text
// ({"data":[...]}): five numbers per token, lines and starts relative to
// the token before, starts and lengths in UTF-16 units. Each line's units
// are counted moving forward from its start, once.
std::string semantic_tokens_json(const Analysis& a, const std::vector<SemanticToken>& tokens) {
  constexpr std::string_view HEAD = R"({"data":[)";
  // Room for about what a token takes, grown when a line of long ones
  // needs more.
  std::string out(HEAD.size() + tokens.size() * 12 + 64, '\0');
  // `p` is the write position inside storage that already has its size; the string's own length
  // means nothing until it is cut at the end.
  char* p = std::copy(HEAD.begin(), HEAD.end(), out.data());
  constexpr std::size_t MOST = 5 * 12 + 2;  // a token's five numbers and commas, the closing "]}"
  std::int32_t last_line = 1, last_start = 0;
  std::int32_t line = 0;        // the line being counted
  std::string_view text;        // its UTF-8 text
  std::size_t byte = 0;         // where counting stands in it
  std::int64_t chars = 0, units = 0;
  // Only moves forward, so within a line the indexes asked for must not decrease: tokens have to
  // come in order of their columns. An index past the end of the line gives the units of the whole
  // line.
  const auto units_at = [&](std::int64_t char_index) {
    while (chars < char_index && byte < text.size()) {
      const auto c = static_cast<std::uint8_t>(text[byte]);
      // The lead byte tells the length of a UTF-8 character. One of four bytes lies beyond the
      // 16-bit range and takes two UTF-16 units; the others take one. A token after one four-byte
      // character thus starts at unit 2, though at character index 1.
      const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      units += n == 4 ? 2 : 1;
      byte += n;
      ++chars;
    }
    return units;
  };
  // Each number takes at most 11 characters and its comma.
  const auto put = [&](std::int32_t v) {
    p = std::to_chars(p, p + 11, v).ptr;
    *p++ = ',';
  };
  for (const SemanticToken& t : tokens) {
    // Checked once per token, so the writes below need no checks, and room for the closing "]}" is
    // left after the last token. One doubling is enough: the buffer starts with at least 73 bytes,
    // more than the 62 a token may need.
    if (static_cast<std::size_t>(out.data() + out.size() - p) < MOST) {
      // Resizing may move the storage, so the position is kept as a count and `p` is set again
      // from it.
      const std::size_t used = static_cast<std::size_t>(p - out.data());
      out.resize(out.size() * 2);
      p = out.data() + used;
    }
    if (t.line != line) {
      line = t.line;
      text = analysis_line(a, line - 1);
      byte = 0;
      chars = units = 0;
    }
    // The start has to be asked for before the end, as counting can't go back. Columns count from
    // 1, hence the minus one.
    const auto start = static_cast<std::int32_t>(units_at(t.column - 1));
    const auto end = static_cast<std::int32_t>(units_at(t.column - 1 + t.length));
    put(t.line - last_line);
    put(t.line == last_line ? start - last_start : start);
    put(end - start);
    put(static_cast<std::int32_t>(t.type));
    put(static_cast<std::int32_t>(t.modifiers));
    last_line = t.line;
    last_start = start;
  }
  // Steps back so that the bracket overwrites the comma. Without tokens there is no comma, and
  // stepping back would overwrite the opening bracket.
  if (!tokens.empty()) --p;  // the last comma
  *p++ = ']';
  *p++ = '}';
  // Drops the unused room; otherwise the answer would end in zero bytes.
  out.resize(static_cast<std::size_t>(p - out.data()));
  return out;
}

}  // namespace

// semantic_tokens_json sends types and modifiers as bare numbers, which a client looks up in these
// arrays: a type by its index, modifiers by their bits. The order of the names therefore has to
// match the enumerators' values.
Json semantic_tokens_legend() {
  Json types = Json::array(), modifiers = Json::array();
  for (const std::string_view n : TOKEN_TYPE_NAMES) types.push_back(std::string(n));
  for (const std::string_view n : TOKEN_MODIFIER_NAMES) modifiers.push_back(std::string(n));
  return {{"tokenTypes", types}, {"tokenModifiers", modifiers}};
}

Reply Server::semantic_tokens_full(const Json& params) {
  Document* doc = document_of(params);
  if (doc == nullptr) return Reply::fail(INVALID_PARAMS, "Invalid params: no open document");
  const Analysis& a = *analysis_of(*doc);
  Reply r;
  // The answer is handed over as finished JSON text in `written`, without building a Json value
  // for each number.
  r.written = std::make_shared<const std::string>(semantic_tokens_json(a, semantic_tokens(a)));
  return r;
}

Reply Server::semantic_tokens_range(const Json& params) {
  Document* doc = document_of(params);
  const auto range = range_of(field(params, "range"));
  if (doc == nullptr || !range) return Reply::fail(INVALID_PARAMS, "Invalid params: no open document or range");
  const Analysis& a = *analysis_of(*doc);
  // Lines arrive as 64-bit numbers, and a client may send a huge one to mean the end of the
  // document. Limiting it before the cast keeps it in range: 2147483647 plus one would not fit 32
  // bits and stays 2147483647.
  const auto first = static_cast<std::int32_t>(std::min<std::int64_t>(range->start.line + 1, INT32_MAX));
  const auto last = static_cast<std::int32_t>(std::min<std::int64_t>(range->end.line + 1, INT32_MAX));
  Reply r;
  // Whole lines are taken; the range's characters are not looked at. The first token is still
  // counted from the start of the document, not of the range.
  r.written = std::make_shared<const std::string>(semantic_tokens_json(a, semantic_tokens(a, first, last)));
  return r;
}

Json Server::module_location(const ModuleLocation& l) {
  // An open document's place is counted in its own text.
  for (auto& [key, doc] : documents_)
    if (doc.path == l.path && doc.analysis && !doc.dirty) return location(*doc.analysis, doc.uri, l.span);
  // Reached when no open document has this path, or when the one that has it is dirty or has no
  // analysis. It is not analysed for this; the span's columns are then taken as bytes.
  return file_location(l);
}

// The text form of module_location: both must choose between open document and file in the same
// way, or one place would get different columns depending on the request.
void Server::append_module_location(std::string& out, const ModuleLocation& l) {
  for (auto& [key, doc] : documents_) {
    if (doc.path == l.path && doc.analysis && !doc.dirty) {
      out += R"({"range":)";
      append_range(out, *doc.analysis, l.span);
      out += R"(,"uri":)";
      append_json_string(out, doc.uri);
      out += '}';
      return;
    }
  }
  append_file_location(out, l);
}

std::optional<Server::Cursor> Server::cursor_of(const Json& params) {
  Document* doc = document_of(params);
  const auto position = position_of(field(params, "position"));
  if (doc == nullptr || !position) return std::nullopt;
  // The analysis is asked for only once both parameters have proved good, so a malformed request
  // costs none.
  return Cursor{doc, analysis_of(*doc), *position};
}

Reply Server::hover(const Json& params) {
  const auto cursor = cursor_of(params);
  if (!cursor) return no_cursor();
  const Analysis& a = *cursor->analysis;
  const CompilerPos at = compiler_pos(a, cursor->position);
  // On a PART statement's module name this gives an answer even when the module is not found or
  // can't be read, so the general hover below is asked only for other places.
  std::optional<HoverInfo> h = module_hover(workspace_, cursor->doc->path, a, at);
  if (!h) h = rzl::lsp::hover(a, at);
  // Nothing to show is a successful null, not an error.
  if (!h) return Reply::ok(nullptr);
  Json result = {{"contents", {{"kind", "markdown"}, {"value", h->markdown}}}};
  if (h->range) result["range"] = range_json(a, *h->range);
  return Reply::ok(result);
}

Reply Server::definition(const Json& params) {
  const auto cursor = cursor_of(params);
  if (!cursor) return no_cursor();
  const Analysis& a = *cursor->analysis;
  const CompilerPos at = compiler_pos(a, cursor->position);
  // Asked separately because module_definition gives nothing both off a module name and for a
  // module without a source. Only the first case may go on to the search within the document.
  if (part_module_at(a, at)) {
    // The called module's source, nothing for an object without one.
    const std::optional<ModuleLocation> m = module_definition(workspace_, cursor->doc->path, a, at);
    if (!m) return Reply::ok(nullptr);
    return Reply::ok(module_location(*m));
  }
  const std::optional<Span> d = rzl::lsp::definition(a, at);
  if (!d) return Reply::ok(nullptr);
  return Reply::ok(location(a, cursor->doc->uri, *d));
}

Reply Server::references(const Json& params) {
  const auto cursor = cursor_of(params);
  if (!cursor) return no_cursor();
  const Analysis& a = *cursor->analysis;
  // Stays true when the context is absent or its field is not a boolean.
  bool with_declaration = true;
  if (const Json* context = field(params, "context")) {
    const Json* inc = field(*context, "includeDeclaration");
    if (inc != nullptr && inc->is_boolean()) with_declaration = inc->get<bool>();
  }
  Json result = Json::array();
  const CompilerPos at = compiler_pos(a, cursor->position);
  // A module without calls gives an empty list, not nothing, so the request ends here with [] and
  // does not fall through to the references within this document.
  if (const auto calls = module_references(workspace_, module_index(), cursor->doc->path, a, at)) {
    for (const ModuleLocation& l : *calls) result.push_back(module_location(l));
    return Reply::ok(result);
  }
  for (const Span& s : rzl::lsp::references(a, at, with_declaration)) {
    result.push_back(location(a, cursor->doc->uri, s));
  }
  return Reply::ok(result);
}

// The written outline is kept in the document with the symbols and lines it was made from. The
// same analysis reuses it at once; a new one reuses it if symbols and lines compare equal;
// otherwise it is written again.
Reply Server::document_symbol(const Json& params) {
  Document* doc = document_of(params);
  if (doc == nullptr) return Reply::fail(INVALID_PARAMS, "Invalid params: no open document");
  const Analysis& a = *analysis_of(*doc);
  const std::shared_ptr<const Analysis> current = doc->analysis;
  // Compares owners, not addresses: when neither orders before the other, both belong to the same
  // shared analysis, and the comparison of symbols can be skipped.
  const bool same = !doc->outline_of.owner_before(current) && !current.owner_before(doc->outline_of);
  // The outline of a new text is written anew only when it differs from
  // the one sent: the same symbols on the same lines.
  if (!same && doc->outline_current &&
      !(outline_is(a, doc->outline_symbols) && symbol_lines(a, doc->outline_symbols) == doc->outline_lines)) {
    doc->outline_current = false;
  }
  if (!doc->outline_current) {
    std::vector<Symbol> symbols = outline(a);
    // An earlier Reply may still share this string, and clearing it would change that answer. A
    // new one is made in that case; otherwise the old buffer is used again with its capacity.
    if (!doc->outline || doc->outline.use_count() > 1) doc->outline = std::make_shared<std::string>();
    std::string& result = *doc->outline;
    result.clear();
    // About 220 bytes a symbol: reserved once, not grown and copied on the way.
    result.reserve(256 * (a.outcome.names.size() + 1));
    result += '[';
    for (std::size_t i = 0; i < symbols.size(); ++i) {
      if (i > 0) result += ',';
      append_symbol(result, a, symbols[i]);
    }
    result += ']';
    // Has to come before the move below, which empties `symbols`.
    doc->outline_lines = symbol_lines(a, symbols);
    doc->outline_symbols = std::move(symbols);
    doc->outline_current = true;
  }
  // Set even when the old outline was kept, so that the next request on this analysis needs no
  // comparison.
  doc->outline_of = current;
  Reply r;
  // Shared, not copied; this is the second owner that the use count above looks for.
  r.written = doc->outline;
  return r;
}

Reply Server::completion(const Json& params) {
  const auto cursor = cursor_of(params);
  if (!cursor) return no_cursor();
  const Analysis& a = *cursor->analysis;
  const CompilerPos at = compiler_pos(a, cursor->position);
  std::optional<CompletionList> modules = module_completion(workspace_, cursor->doc->path, a, at);
  // An empty list of modules still wins: after `PART(#n,` the general completion is not offered,
  // even when the library has nothing.
  const CompletionList list = modules ? std::move(*modules) : rzl::lsp::completion(a, at);
  Json items = Json::array();
  for (const CompletionItem& c : list.items) {
    Json item = {{"label", c.label}, {"kind", completion_item_kind(c.kind)}};
    // Empty texts are left out. Without "insertText" a client inserts the label.
    if (!c.detail.empty()) item["detail"] = c.detail;
    if (!c.insert_text.empty()) item["insertText"] = c.insert_text;
    items.push_back(std::move(item));
  }
  return Reply::ok({{"isIncomplete", list.incomplete}, {"items", items}});
}

Reply Server::signature_help(const Json& params) {
  const auto cursor = cursor_of(params);
  if (!cursor) return no_cursor();
  const Analysis& a = *cursor->analysis;
  const CompilerPos at = compiler_pos(a, cursor->position);
  std::optional<SignatureInfo> sig = module_signature_help(workspace_, cursor->doc->path, a, at);
  if (!sig) sig = rzl::lsp::signature_help(a, at);
  if (!sig) return Reply::ok(nullptr);
  Json parameters = Json::array();
  // Each label is a pair of UTF-16 offsets into the signature's label, the end exclusive. In
  // "bolt(FLOAT d; INT n)" the parameters are [5,12] and [14,19].
  for (const auto& [begin, end] : sig->parameters) parameters.push_back({{"label", {begin, end}}});
  Json signature = {{"label", sig->label},
                    {"parameters", parameters},
                    {"documentation", {{"kind", "markdown"}, {"value", sig->documentation}}}};
  // -1 means that the cursor is past the last parameter: the signature then carries no active one,
  // while the outer field, which can't be negative, falls back to 0.
  if (sig->active >= 0) signature["activeParameter"] = sig->active;
  return Reply::ok({{"signatures", Json::array({signature})},
                    {"activeSignature", 0},
                    {"activeParameter", std::max(sig->active, 0)}});
}

Reply Server::document_highlight(const Json& params) {
  const auto cursor = cursor_of(params);
  if (!cursor) return no_cursor();
  const Analysis& a = *cursor->analysis;
  Json result = Json::array();
  for (const Highlight& h : highlights(a, compiler_pos(a, cursor->position))) {
    // LSP DocumentHighlightKind: Text 1, Read 2, Write 3.
    const int kind = h.kind == HighlightKind::text ? 1 : h.kind == HighlightKind::read ? 2 : 3;
    result.push_back({{"range", range_json(a, h.span)}, {"kind", kind}});
  }
  return Reply::ok(result);
}

Reply Server::prepare_rename(const Json& params) {
  const auto cursor = cursor_of(params);
  if (!cursor) return no_cursor();
  // A module's name is tried first; an empty optional means the cursor is not its concern, and the
  // rename within the document takes over.
  if (std::optional<Reply> module = prepare_module_rename(*cursor)) return std::move(*module);
  const Analysis& a = *cursor->analysis;
  const RenameTarget t = rzl::lsp::prepare_rename(a, compiler_pos(a, cursor->position));
  // The refusal is tested before the span: a refusal reaches the user as an error with its reason,
  // while a place with nothing to rename is a plain null.
  if (!t.refusal.empty()) return Reply::fail(REQUEST_FAILED, t.refusal);
  if (!t.span) return Reply::ok(nullptr);
  return Reply::ok({{"range", range_json(a, *t.span)}, {"placeholder", t.placeholder}});
}

Reply Server::rename(const Json& params) {
  const auto cursor = cursor_of(params);
  const auto new_name = string_field(params, "newName");
  if (!cursor || !new_name) return Reply::fail(INVALID_PARAMS, "Invalid params: no open document, position or newName");
  if (std::optional<Reply> module = module_rename(*cursor, *new_name)) return std::move(*module);
  const Analysis& a = *cursor->analysis;
  const RenameEdits r = rzl::lsp::rename(a, compiler_pos(a, cursor->position), *new_name);
  if (!r.refusal.empty()) return Reply::fail(REQUEST_FAILED, r.refusal);
  Json edits = Json::array();
  // Uses the text the rename gives back, not the name as the client sent it.
  for (const Span& s : r.spans) edits.push_back({{"range", range_json(a, s)}, {"newText", r.new_text}});
  // The inner braces hold one key and value, so "changes" becomes an object with this document's
  // URI as its only key.
  return Reply::ok({{"changes", {{cursor->doc->uri, edits}}}});
}

Reply Server::code_action(const Json& params) {
  Document* doc = document_of(params);
  const auto range = range_of(field(params, "range"));
  if (doc == nullptr || !range) return Reply::fail(INVALID_PARAMS, "Invalid params: no open document or range");
  const Analysis& a = *analysis_of(*doc);
  // Only quick fixes are offered: a client asking for other kinds alone gets none.
  if (const Json* context = field(params, "context")) {
    if (const Json* only = field(*context, "only"); only != nullptr && only->is_array()) {
      // The empty kind is the root of all kinds and so includes quick fixes. An empty "only" array
      // matches nothing and gets an empty answer.
      const bool quickfix = std::any_of(only->begin(), only->end(), [](const Json& k) {
        return k.is_string() && (k == "quickfix" || k == "");
      });
      if (!quickfix) return Reply::ok(Json::array());
    }
  }
  const auto first = static_cast<std::int32_t>(std::min<std::int64_t>(range->start.line + 1, INT32_MAX));
  const auto last = static_cast<std::int32_t>(std::min<std::int64_t>(range->end.line + 1, INT32_MAX));
  // Has to be made with the same hints setting as the fixes below, because each fix names its
  // problem by index into this list.
  const std::vector<Problem> problems = rzl::lsp::problems(a, settings_.hints);
  Json result = Json::array();
  for (const CodeFix& f : code_fixes(a, first, last, settings_.hints)) {
    Json edits = Json::array();
    for (const TextEdit& e : f.edits) edits.push_back({{"range", range_json(a, e.span)}, {"newText", e.text}});
    Json action = {{"title", f.title}, {"kind", "quickfix"}, {"edit", {{"changes", {{doc->uri, edits}}}}}};
    // An index past the end stands for a fix without a problem to show, which goes out without
    // "diagnostics".
    if (f.problem < problems.size()) action["diagnostics"] = Json::array({problem_json(a, doc->uri, problems[f.problem])});
    if (f.preferred) action["isPreferred"] = true;
    result.push_back(std::move(action));
  }
  return Reply::ok(result);
}

Reply Server::folding_range(const Json& params) {
  Document* doc = document_of(params);
  if (doc == nullptr) return Reply::fail(INVALID_PARAMS, "Invalid params: no open document");
  const Analysis& a = *analysis_of(*doc);
  // Written straight as JSON text: a large module has thousands.
  std::string result = "[";
  bool first = true;
  for (const Fold& f : folds(a)) {
    result += first ? R"({"endLine":)" : R"(,{"endLine":)";
    first = false;
    append_number(result, f.end_line - 1);
    result += f.comment ? R"(,"kind":"comment","startLine":)" : R"(,"kind":"region","startLine":)";
    append_number(result, f.start_line - 1);
    result += '}';
  }
  result += ']';
  Reply r;
  r.written = std::make_shared<const std::string>(std::move(result));
  return r;
}

Reply Server::selection_range(const Json& params) {
  Document* doc = document_of(params);
  const Json* positions = field(params, "positions");
  if (doc == nullptr || positions == nullptr || !positions->is_array()) {
    return Reply::fail(INVALID_PARAMS, "Invalid params: no open document or positions");
  }
  const Analysis& a = *analysis_of(*doc);
  Json result = Json::array();
  for (const Json& p : *positions) {
    const auto position = position_of(&p);
    // One bad position fails the whole request: a client matches results to its positions by
    // index, so none can be skipped.
    if (!position) return Reply::fail(INVALID_PARAMS, "Invalid params: a position is malformed");
    // Innermost first: each range's parent is the next one out.
    const std::vector<Span> chain = selection_ranges(a, compiler_pos(a, *position));
    Json range;
    // Walks from the outermost range inwards, so that each finished object can be moved into the
    // next as its parent. For word, statement and module, the module is made first and the word
    // ends up on top.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      Json r = {{"range", range_json(a, *it)}};
      if (!range.is_null()) r["parent"] = std::move(range);
      range = std::move(r);
    }
    result.push_back(std::move(range));
  }
  return Reply::ok(result);
}

// ---- formatting -----------------------------------------------------------

namespace {

// Format edits are already in protocol positions, so no analysis is needed and nothing is
// converted.
Json edits_json(const std::vector<FormatEdit>& edits) {
  const auto position = [](const Position& p) { return Json{{"line", p.line}, {"character", p.character}}; };
  Json out = Json::array();
  for (const FormatEdit& e : edits)
    out.push_back({{"range", {{"start", position(e.range.start)}, {"end", position(e.range.end)}}},
                   {"newText", e.new_text}});
  return out;
}

}  // namespace

// The whole document, or the statements a range touches, as rzlfmt lays
// them out; null for a module the formatter leaves as it is.
Reply Server::formatting(const Json& params) {
  Document* doc = document_of(params);
  if (doc == nullptr) return Reply::fail(INVALID_PARAMS, "Invalid params: no open document");
  // Works on the document's current text and asks for no analysis.
  const auto edits = format_document(doc->text, std::nullopt);
  // No value becomes null, while an empty list of edits stays [].
  return Reply::ok(edits ? edits_json(*edits) : Json(nullptr));
}

Reply Server::range_formatting(const Json& params) {
  Document* doc = document_of(params);
  const std::optional<Range> range = range_of(field(params, "range"));
  if (doc == nullptr || !range) return Reply::fail(INVALID_PARAMS, "Invalid params: no open document or range");
  // The range goes on in protocol positions as received, without the shift to compiler lines that
  // the other range requests make.
  const auto edits = format_document(doc->text, range);
  return Reply::ok(edits ? edits_json(*edits) : Json(nullptr));
}

}  // namespace rzl::lsp
