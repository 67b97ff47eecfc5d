// The features across a library: its modules read once per change, and
// the workspace symbols, call hierarchy, inlay hints and module rename
// that look into them.
#include "lsp/library_features.h"

#include <algorithm>
#include <filesystem>
#include <unordered_set>

#include "lang/letters.h"
#include "lang/tokens.h"
#include "lsp/modules.h"

namespace rzl::lsp {

namespace fs = std::filesystem;

// Gives the form of path the index uses as key, by text alone and without looking at the disk:
// "lib/./a/../b.rzl/" becomes "lib/b.rzl". The slots are keyed by this form and at() does not
// normalise, so a path must come through here before it is looked up. A lone "/" is kept.
std::string library_path(const std::string& path) {
  std::string p = fs::path(path).lexically_normal().generic_string();
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

std::string own_folder_of(const std::string& path) { return fs::path(path).parent_path().string(); }

namespace {

// Spells a parameter as its declaration would, so a by-reference N of type T with default 1 reads
// "VAR T N := 1".
std::string param_text(const IndexedParam& p) {
  std::string s = p.by_reference ? "VAR " : "";
  s += p.type + " " + p.name;
  if (!p.default_value.empty()) s += " := " + p.default_value;
  return s;
}

// Whether the text at a PART call's place spells its module's name (a
// name written as such, not a STRING or a constant that holds it).
bool named_there(std::string_view text, const std::vector<std::size_t>& line_starts, const PartCall& c) {
  if (c.line < 1 || static_cast<std::size_t>(c.line) > line_starts.size() || c.module.empty()) return false;
  const std::size_t at = line_starts[c.line - 1] + static_cast<std::size_t>(c.column - 1);
  // substr throws when its start lies past the end of the text, so the room for the whole name is
  // checked first.
  if (at + c.module.size() > text.size()) return false;
  if (!lang_same_name(text.substr(at, c.module.size()), c.module)) return false;
  // The name must end where the word ends. Otherwise a call of module AB would be found in the
  // text ABC, and a rename would cut that word in two.
  const std::size_t after = at + c.module.size();
  return after == text.size() || !lang_is_name_char(static_cast<std::uint8_t>(text[after]));
}

// The column after the word at a PART call's place (the STRING constant
// that names its module), or the compile's end column when no word starts
// there.
std::int32_t word_end(std::string_view text, const std::vector<std::size_t>& line_starts, const PartCall& c) {
  if (c.line < 1 || static_cast<std::size_t>(c.line) > line_starts.size() || c.column < 1) return c.end_column;
  const std::size_t at = line_starts[c.line - 1] + static_cast<std::size_t>(c.column - 1);
  std::size_t end = at;
  while (end < text.size() && lang_is_name_char(static_cast<std::uint8_t>(text[end]))) ++end;
  // The end column is exclusive: a word of 4 characters at column 5 gives 9. When the place lies
  // past the text the loop does not run, so end stays at its start and the compile's column is
  // used.
  return end == at ? c.end_column : c.column + static_cast<std::int32_t>(end - at);
}

// Where the module's name stands in its header: the first word after
// MODULE (line 0 when there is none), among a compile's tokens.
Span header_name_span(const std::vector<SourceToken>& tokens) {
  bool after_module = false;
  for (const SourceToken& t : tokens) {
    // This test relies on the order of the token kinds, with the keywords numbered from TK_MODULE
    // up. Keywords count as words here, so a name that is spelled like one still gets its place.
    if (t.kind != TK_IDENT && t.kind < TK_MODULE) continue;  // words only: names and keywords
    if (after_module) return span_on_line(t.line, t.column, t.end_column);
    after_module = t.kind == TK_MODULE;
  }
  return {};
}

// The same among an analysis's tokens.
Span header_name_span(const Analysis& a) {
  bool after_module = false;
  for (const Tok& t : a.tokens) {
    if (t.kind != Tok::WORD) continue;
    if (after_module) {
      // These tokens carry offsets instead of columns, so the start is turned into a place and the
      // token's length in bytes is added for the end.
      const CompilerPos p = place_of(a, t.begin);
      return span_on_line(p.line, p.column, p.column + static_cast<std::int32_t>(t.end - t.begin));
    }
    after_module = t.token == TK_MODULE;
  }
  return {};
}

// The module as a compile describes it. `text` is what was compiled (its
// lines give the calls' places); calls not named literally lose their place.
// `name_span`: where the module's name stands in its header.
std::unique_ptr<IndexedModule> from_outcome(const std::string& path, const Outcome& o, std::string_view text,
                                            const Span& name_span) {
  auto m = std::make_unique<IndexedModule>();
  m->path = path;
  m->form = LibraryForm::source;
  m->source_path = path;
  // A module that was not built keeps an empty name, which leaves it out of the symbol search, but
  // its declared names and calls are still recorded below.
  if (o.module.built) {
    m->name = latin1_to_utf8(o.module.name);
    m->name_span = name_span;
  }
  if (o.module.built) m->detail = latin1_to_utf8(module_header(o.module));
  for (const DeclaredName& n : o.names) {
    // The length is taken from the compiler's bytes, one for each character, before the name is
    // turned into UTF-8. Afterwards a letter outside ASCII would count twice.
    const Span span = span_on_line(n.line, n.column, n.column + static_cast<std::int32_t>(n.name.size()));
    if (n.kind == NameKind::module) {
      // The place the compile itself reports for the module's name takes precedence over the one
      // found among the tokens.
      m->name_span = span;
    } else if (n.kind == NameKind::parameter) {
      m->params.push_back({latin1_to_utf8(n.name), n.type, n.by_reference, latin1_to_utf8(n.default_value), span});
    }
    // These are folded names in the compiler's characters, which rename_module compares the new
    // name with. The module's own name is among them.
    if (n.kind != NameKind::identity) m->names.push_back(library_fold(n.name));
  }
  const std::vector<std::size_t> starts = [&] {
    // Offset 0 starts the first line and each line end starts another: "a\nbc" gives 0 and 2.
    std::vector<std::size_t> s{0};
    for (std::size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\n') s.push_back(i + 1);
    return s;
  }();
  // calls and call_places grow together, one entry each per call, so the same index means the same
  // call in both.
  for (const PartCall& c : o.part_calls) {
    PartCall call = c;
    call.module = latin1_to_utf8(c.module);
    // The untouched call is compared, not its copy: the text is in the compiler's bytes, while
    // call.module is already UTF-8.
    if (named_there(text, starts, c)) {
      call.end_column = c.column + static_cast<std::int32_t>(c.module.size());
      m->call_places.push_back(span_on_line(call.line, call.column, call.end_column));
    } else {
      // call_places keeps the word that stands at the call even though the call itself loses its
      // line just below. Code that needs the place of a literal name tests calls for a line above
      // 0.
      m->call_places.push_back(c.line > 0 ? span_on_line(c.line, c.column, word_end(text, starts, c)) : Span{});
      call.line = 0;  // named by a STRING: no place of the name to show or rename
    }
    m->calls.push_back(std::move(call));
  }
  return m;
}

std::unique_ptr<IndexedModule> read_source(const std::string& path) {
  CompileOptions options;
  options.want_names = true;
  options.want_uses = false;
  options.want_part_calls = true;
  options.want_tokens = true;  // for the place of the module's name
  // from_outcome needs the very text that was compiled, to see whether the calls spell their
  // module's name.
  options.keep_source = true;
  options.log_in_memory = true;  // nothing written into the library's folders
  Outcome o;
  if (compile_path(path, options, o) == COMPILE_NO_MEMORY || !o.opened) {
    // A file that can't be read still gets a module, with nothing but its path. The slot is then
    // filled, so the file is not tried again at each update, but after forget() or once it is open
    // in the editor.
    auto m = std::make_unique<IndexedModule>();
    m->path = path;
    return m;
  }
  return from_outcome(path, o, o.source, header_name_span(o.tokens));
}

std::unique_ptr<IndexedModule> read_object(const std::string& path) {
  auto m = std::make_unique<IndexedModule>();
  m->path = path;
  m->form = LibraryForm::object;
  ModuleInterface i = read_interface(path);
  // An object that can't be read keeps its path and form only. Without a name it is left out of
  // the symbol search.
  if (!i.read) return m;
  take_source_lines(i);
  m->name = latin1_to_utf8(i.name);
  // Brought to the form of the index's keys, so that standing_for can look the source up with
  // at().
  m->source_path = i.source_path.empty() ? "" : library_path(i.source_path);
  // An interface gives a line but no column, so the span is an empty one at the line's start.
  m->name_span = span_on_line(i.line, 1, 1);
  for (const InterfaceParam& p : i.params) {
    m->params.push_back({latin1_to_utf8(p.name), p.type, p.by_reference, latin1_to_utf8(p.default_value),
                         span_on_line(p.line, 1, 1)});
    m->names.push_back(library_fold(p.name));
  }
  m->detail = latin1_to_utf8(interface_header(i));
  for (PartCall c : module_part_calls(path)) {
    c.module = latin1_to_utf8(c.module);
    c.line = 0;
    m->calls.push_back(std::move(c));
    m->call_places.emplace_back();
  }
  return m;
}

bool is_object_path(const std::string& path) {
  const std::string ext = library_fold(fs::path(path).extension().string());
  return ext == ".RZO";
}

// Whether the characters of `query` appear in `name` in order (both folded).
bool subsequence(std::string_view name, std::string_view query) {
  // One pass that takes each character at its first chance: PRT is found in PART by passing over
  // the A. An empty query matches every name.
  std::size_t q = 0;
  for (std::size_t i = 0; i < name.size() && q < query.size(); ++i) {
    if (name[i] == query[q]) ++q;
  }
  return q == query.size();
}

bool on(const Span& s, CompilerPos p) {
  return s.line == p.line && s.column <= p.column && p.column <= s.end_column;
}

}  // namespace

// ---- the index ------------------------------------------------------------------

bool ModuleIndex::same_open(std::span<const OpenModule> open) const {
  if (open.size() != updated_open_.size()) return false;
  for (std::size_t i = 0; i < open.size(); ++i) {
    // The analyses are held weakly, so the index does not keep an old one alive. One that is gone
    // locks to null and so differs from any live analysis. The order of the open documents counts
    // too.
    if (open[i].path != updated_open_[i].first || updated_open_[i].second.lock() != open[i].analysis) return false;
  }
  return true;
}

bool ModuleIndex::current(Library& library, std::span<const OpenModule> open) {
  return current_ && listed(library) && same_open(open);
}

void ModuleIndex::update(Library& library, std::span<const OpenModule> open) {
  if (current(library, open)) return;
  // Mark and sweep: every slot starts unseen, take() marks those still wanted, and the rest are
  // erased once all files have been taken.
  for (auto& [path, slot] : slots_) slot.seen = false;
  // These are plain pointers into the slots, so they are dropped before any slot's module is
  // replaced.
  order_.clear();
  std::unordered_map<std::string, const OpenModule*> open_by_path;
  for (const OpenModule& o : open) open_by_path.emplace(library_path(o.path), &o);

  const auto take = [&](const std::string& path) {
    Slot& slot = slots_[path];
    if (slot.seen) return;  // one file under two folders of the library
    slot.seen = true;
    if (const auto o = open_by_path.find(path); o != open_by_path.end() && o->second->analysis) {
      const std::shared_ptr<const Analysis>& a = o->second->analysis;
      // An open document is converted again only when its analysis is another one. Otherwise the
      // module object stays, and so do pointers to it.
      if (!slot.module || !slot.from_open || slot.analysis.lock() != a) {
        slot.module = from_outcome(path, a->outcome, a->compiled.bytes, header_name_span(*a));
        slot.analysis = a;
        slot.from_open = true;
      }
      order_.push_back(slot.module.get());
      return;
    }
    // A file read from disk is kept until forget() drops it; a change on disk alone is not noticed
    // here. A module that came from the editor is read anew once its document is closed, as the
    // disk may hold other text.
    if (!slot.module || slot.from_open) {
      slot.module = is_object_path(path) ? read_object(path) : read_source(path);
      slot.analysis.reset();
      slot.from_open = false;
    }
    order_.push_back(slot.module.get());
  };
  list(library);
  normalise_to(listed_.size());
  for (const std::string& file : normalised_) take(file);
  // Open documents come after the library's files. Those inside the library were already taken
  // above and return at once; this adds the ones outside it.
  for (const OpenModule& o : open) take(library_path(o.path));
  // Files gone from the library are forgotten.
  for (auto it = slots_.begin(); it != slots_.end();) it = it->second.seen ? std::next(it) : slots_.erase(it);
  updated_open_.clear();
  for (const OpenModule& o : open) updated_open_.emplace_back(o.path, o.analysis);
  current_ = true;
  searched_.clear();
  folded_.clear();
  const auto add = [&](const IndexedModule* m, std::int32_t param, std::string_view name) {
    // All folded names stand in one string and each entry keeps offsets, since views would dangle
    // when the string grows. Module AB with parameter C gives "ABC" with the ranges 0 to 2 and 2
    // to 3.
    const auto begin = static_cast<std::uint32_t>(folded_.size());
    for (const char c : name) folded_ += static_cast<char>(lang_fold(static_cast<std::uint8_t>(c)));
    searched_.push_back({m, param, begin, static_cast<std::uint32_t>(folded_.size())});
  };
  for (const IndexedModule* m : order_) {
    // An object whose source is in the index is passed over, or its module would be found twice.
    // standing_for asks at(), which answers for seen slots only, so this has to wait until every
    // file has been taken.
    if (m->name.empty() || standing_for(*this, m) != m) continue;
    add(m, -1, m->name);
    for (std::size_t i = 0; i < m->params.size(); ++i) add(m, static_cast<std::int32_t>(i), m->params[i].name);
  }
}

// Whether the library's files are still listed_: a look at its listing
// while that stays, the files compared only once it moved.
bool ModuleIndex::listed(const Library& library) {
  if (library.listing() == listing_) return true;
  if (library.files() != listed_) return false;
  // The files turned out the same, so the new listing is remembered and the next call ends at the
  // first test.
  listing_ = library.listing();
  return true;
}

void ModuleIndex::list(Library& library) {
  if (listed(library)) return;
  listed_ = library.files();
  listing_ = library.listing();
  // The normalised paths run parallel to listed_, and ahead_ counts into both, so they are reset
  // together. The slots stay: files already read need not be read again.
  normalised_.clear();
  ahead_ = 0;
  current_ = false;
}

// Normalised as they are come to, so that no step of read_ahead goes
// through the whole list.
void ModuleIndex::normalise_to(std::size_t count) {
  // Starts where the last call stopped, so a path is normalised once per listing, and a count
  // already reached does nothing.
  for (std::size_t k = normalised_.size(); k < std::min(count, listed_.size()); ++k)
    normalised_.push_back(library_path(listed_[k]));
}

// Fills slots ahead of update(), at most count files a call, and tells whether the end of the list
// is still to be reached. The paths in `open` must be in library_path's form, as they are compared
// as they stand.
bool ModuleIndex::read_ahead(Library& library, std::span<const std::string> open, std::size_t count) {
  list(library);
  while (count > 0 && ahead_ < listed_.size()) {
    normalise_to(ahead_ + 1);
    const std::string& path = normalised_[ahead_++];
    if (std::find(open.begin(), open.end(), path) != open.end()) continue;
    Slot& slot = slots_[path];
    if (slot.module) continue;
    slot.module = is_object_path(path) ? read_object(path) : read_source(path);
    slot.analysis.reset();
    slot.from_open = false;
    // Files passed over, because they are open or already read, do not use up the count.
    --count;
  }
  return ahead_ < listed_.size();
}

void ModuleIndex::forget(const std::string& path) {
  // Ends the life of the module, and with it any pointer got from at(). The list behind modules()
  // is rebuilt by the next update(), which the cleared flag makes run in full, so update() comes
  // before modules() is used again.
  slots_.erase(library_path(path));
  current_ = false;
  searched_.clear();  // it may point into the module let go
  ahead_ = 0;  // read again when next idle
}

const IndexedModule* ModuleIndex::at(const std::string& path) const {
  const auto it = slots_.find(path);
  // A slot that read_ahead filled but update() has not marked counts as absent. The path must
  // already be in library_path's form.
  return it == slots_.end() || !it->second.seen ? nullptr : it->second.module.get();
}

// Lets a source speak for its compiled object, so that each module has one pointer to compare. The
// names must agree as well: a source that now holds another module, or was not built and has no
// name, does not stand for the object.
const IndexedModule* standing_for(const ModuleIndex& index, const IndexedModule* m) {
  if (m == nullptr || m->form != LibraryForm::object || m->source_path.empty()) return m;
  const IndexedModule* source = index.at(m->source_path);
  return source != nullptr && library_fold(source->name) == library_fold(m->name) ? source : m;
}

const IndexedModule* resolve_call(Library& library, const ModuleIndex& index, std::string_view module,
                                  const std::string& caller) {
  if (module.empty()) return nullptr;
  // The caller's folder is part of the lookup, so the same module name may lead two callers to
  // different files.
  const std::string* found = library.find(module, own_folder_of(caller));
  if (found == nullptr) return nullptr;
  // The result has been through standing_for, so callers may compare it by address. It is null
  // when the file found is not in the index.
  return standing_for(index, index.at(library_path(*found)));
}

// ---- workspace symbols ------------------------------------------------------------

std::vector<LibrarySymbol> workspace_symbols(const ModuleIndex& index, std::string_view query, std::size_t limit) {
  std::vector<LibrarySymbol> modules, params;
  const std::string folded_query = lang_folded(query);
  const std::string_view folded = index.folded();
  for (const ModuleIndex::Searched& s : index.searched()) {
    const bool is_module = s.param < 0;
    // Once enough parameters are found the scan still goes on for modules, which come first in the
    // answer and may push parameters out.
    if (!is_module && params.size() >= limit) continue;
    if (!subsequence(folded.substr(s.begin, s.end - s.begin), folded_query)) continue;
    const IndexedModule& m = *s.module;
    // An object leads the editor to its source where it names one, since its spans are lines of
    // that source.
    const std::string& where = m.source_path.empty() ? m.path : m.source_path;
    if (is_module) {
      modules.push_back({m.name, LibrarySymbolKind::module, "", m.detail, where, m.name_span});
      if (modules.size() >= limit) break;  // modules come first: no room is left for parameters
    } else {
      const IndexedParam& p = m.params[static_cast<std::size_t>(s.param)];
      params.push_back({p.name, LibrarySymbolKind::parameter, m.name, latin1_to_utf8(param_text(p)), where, p.span});
    }
  }
  // Matters for a limit of 0, where one module is added before the test above ends the loop.
  modules.resize(std::min(modules.size(), limit));
  // With a limit of 5, 3 modules and 5 parameters found, the first 2 parameters are kept.
  const std::size_t room = limit - modules.size();
  if (params.size() > room) params.resize(room);
  modules.insert(modules.end(), std::make_move_iterator(params.begin()), std::make_move_iterator(params.end()));
  return modules;
}

// ---- call hierarchy -----------------------------------------------------------------

const IndexedModule* module_at(Library& library, const ModuleIndex& index, const std::string& path,
                               CompilerPos at) {
  const std::string key = library_path(path);
  const IndexedModule* self = index.at(key);
  if (self == nullptr) return nullptr;
  if (on(self->name_span, at)) return self;
  for (const PartCall& c : self->calls) {
    if (c.line > 0 && on(span_on_line(c.line, c.column, c.end_column), at))
      return resolve_call(library, index, c.module, key);
  }
  return nullptr;
}

std::vector<CallItem> incoming_calls(Library& library, const ModuleIndex& index, const IndexedModule& callee) {
  std::vector<CallItem> result;
  for (const IndexedModule* m : index.modules()) {
    if (standing_for(index, m) != m) continue;  // its source tells its calls
    CallItem item{m, {}};
    bool places = false;
    for (const PartCall& c : m->calls) {
      // Compared by address, so the callee must be the module that standing_for gives. An object
      // whose source is in the index would match no call.
      if (resolve_call(library, index, c.module, m->path) != &callee) continue;
      places = true;
      if (c.line > 0) item.from.push_back(span_on_line(c.line, c.column, c.end_column));
    }
    if (places) {
      // Some call was found but none with a place, so the caller's own name is shown and the item
      // never goes out without a span.
      if (item.from.empty()) item.from.push_back(m->name_span);
      result.push_back(std::move(item));
    }
  }
  return result;
}

std::vector<CallItem> outgoing_calls(Library& library, const ModuleIndex& index, const IndexedModule& caller) {
  std::vector<CallItem> result;
  for (const PartCall& c : caller.calls) {
    const IndexedModule* target = resolve_call(library, index, c.module, caller.path);
    if (target == nullptr) continue;
    // Calls are gathered by target in the order of their first call: calls of A, B and A give two
    // items, A with two spans.
    auto it = std::find_if(result.begin(), result.end(), [&](const CallItem& i) { return i.module == target; });
    if (it == result.end()) it = result.insert(result.end(), CallItem{target, {}});
    if (c.line > 0) it->from.push_back(span_on_line(c.line, c.column, c.end_column));
  }
  for (CallItem& i : result)
    if (i.from.empty()) i.from.push_back(caller.name_span);
  return result;
}

// ---- inlay hints -------------------------------------------------------------------

namespace {

// Where the argument list of the call whose module name ends at `after`
// closes: the place of its ')', or line 0 when the name has no argument
// list, or it does not close within the 64 lines from the name's on, or a
// stretch of 16 of them (counted from the name's) holds no token. The
// compile's tokens are walked from the name on, so a call costs the tokens
// of its own argument list.
CompilerPos closing_paren(const Analysis& a, CompilerPos after) {
  const std::size_t from = offset_of(a, after);
  const auto lines = static_cast<std::int64_t>(a.compiled_lines.size());
  if (after.line < 1 || after.line > lines) return {};
  std::int64_t line = after.line;  // the line of the token looked at
  std::int64_t stretch = 0;        // the stretch of 16 lines the last token was in
  int depth = 0;
  bool first = true;
  for (std::size_t k = token_index_at(a, from); k < a.tokens.size(); ++k) {
    const Tok& t = a.tokens[k];
    if (t.begin < from) continue;
    while (line < lines && a.compiled_lines[static_cast<std::size_t>(line)] <= t.begin) ++line;
    const std::int64_t here = (line - after.line) / 16;
    if (here >= 4 || here > stretch + 1) return {};
    stretch = here;
    // The very next token must open the list. Otherwise the call has no arguments and a later
    // parenthesis belongs to something else.
    if (first && t.kind != '(') return {};
    first = false;
    if (t.kind == '(') ++depth;
    // Nested parentheses raise the depth, so in (F(1), 2) the first ')' brings it to 1 and the
    // second to 0.
    if (t.kind == ')' && --depth == 0) return place_of(a, t.begin);
  }
  return {};
}

// An argument left empty between commas: its place is the comma or
// parenthesis after it.
bool empty_argument(const Analysis& a, const ArgFact& arg) {
  const std::size_t at = offset_of(a, {arg.line, arg.column});
  // A place at or past the end of the text has no argument either.
  if (at >= a.compiled.bytes.size()) return true;
  const char c = a.compiled.bytes[at];
  return c == ',' || c == ')';
}

}  // namespace

std::vector<InlayHint> inlay_hints(Library& library, const Analysis& a, const std::string& path,
                                   std::int32_t first_line, std::int32_t last_line, bool defaults) {
  std::vector<InlayHint> hints;
  const std::string folder = own_folder_of(library_path(path));
  for (const PartCall& c : a.outcome.part_calls) {
    // The range is tested against the line of the module's name, so a call that starts within it
    // gets all its hints, even on arguments further down.
    if (c.line < first_line || c.line > last_line || c.module.empty()) continue;
    const ModuleInterface* callee = library.interface(c.module, folder);
    if (callee == nullptr || !callee->read) continue;
    const auto tooltip = [&](const InterfaceParam& p) {
      std::string s = p.by_reference ? "VAR " : "";
      s += p.type + " " + p.name;
      if (!p.default_value.empty()) s += " := " + p.default_value;
      if (!p.prompt.empty()) s += " > \"" + p.prompt + "\"";
      // The position comes from the address of p within callee->params, so p must be a reference
      // to an element there; a copy would give a meaningless number. The third parameter reads
      // "parameter 3 of".
      return latin1_to_utf8(s) + " (parameter " + std::to_string(&p - callee->params.data() + 1) + " of " +
             latin1_to_utf8(callee->name) + ")";
    };
    // Arguments beyond the callee's parameters get no hint, and neither list is read past its end.
    const std::size_t bound = std::min(c.args.size(), callee->params.size());
    for (std::size_t i = 0; i < bound; ++i) {
      const ArgFact& arg = c.args[i];
      if (arg.mode == ARG_DEFAULT || arg.line < 1 || empty_argument(a, arg)) continue;
      const InterfaceParam& p = callee->params[i];
      hints.push_back({{arg.line, arg.column}, latin1_to_utf8(p.name) + ":", tooltip(p), false});
    }
    if (!defaults || c.args.size() >= callee->params.size()) continue;
    const CompilerPos close = closing_paren(a, {c.line, c.end_column});
    if (close.line == 0) continue;
    // Decides the comma before the first default. With parameters A, N := 2 and K := 3, a call
    // with one argument shows ", N := 2" and ", K := 3"; with defaults for all and an empty list,
    // the first has no comma.
    bool after_something = !c.args.empty();
    for (std::size_t i = c.args.size(); i < callee->params.size(); ++i) {
      const InterfaceParam& p = callee->params[i];
      if (p.default_value.empty()) continue;
      std::string label = after_something ? ", " : "";
      label += latin1_to_utf8(p.name + " := " + p.default_value);
      hints.push_back({close, std::move(label), tooltip(p), true});
      after_something = true;
    }
  }
  // The defaults of one call all stand at its ')', and their commas were set in parameter order. A
  // stable sort keeps that order among equal places.
  std::stable_sort(hints.begin(), hints.end(), [](const InlayHint& x, const InlayHint& y) {
    return x.at.line != y.at.line ? x.at.line < y.at.line : x.at.column < y.at.column;
  });
  return hints;
}

// ---- rename of a module ----------------------------------------------------------------

ModuleRename rename_module(Library& library, const ModuleIndex& index, const IndexedModule& module,
                           std::string_view new_name) {
  ModuleRename r;
  r.module = &module;
  r.refusal = new_name_refusal(new_name, true);
  // A refusal that is not empty goes with no new text and no edits. All the checks run before the
  // first edit is collected.
  if (!r.refusal.empty()) return r;
  const std::string shown(new_name);
  // Folded in the compiler's characters, the form module.names holds, while the new name arrives
  // as UTF-8.
  const std::string folded = library_fold(to_compiler_text(new_name).bytes);
  if (module.form == LibraryForm::object || module.name_span.line < 1) {
    r.refusal = module.name + " has no source in the library to rename it in";
    return r;
  }
  // True when the name changes in letter case only. The module's own name is among its declared
  // names, so without this such a rename would be refused as a clash with itself.
  const bool same_name = library_fold(to_compiler_text(module.name).bytes) == folded;
  for (const std::string& n : module.names) {
    if (n == folded && !same_name) {
      r.refusal = shown + " is already declared in " + module.name;
      return r;
    }
  }
  for (const IndexedModule* m : index.modules()) {
    // The module's own compiled object carries the same name and is no rival, so whatever stands
    // for this module is passed over.
    if (m->name.empty() || standing_for(index, m) == &module || m == &module || same_name) continue;
    if (library_fold(to_compiler_text(m->name).bytes) == folded) {
      r.refusal = shown + " is the name of the module in " + m->path;
      return r;
    }
  }
  r.new_text = shown;
  // Begins with the name in the header; calls the module makes to itself are added to the same
  // entry, so its file appears once.
  FileEdits own{module.source_path, {module.name_span}};
  std::vector<FileEdits> callers;
  for (const IndexedModule* m : index.modules()) {
    if (standing_for(index, m) != m) continue;
    std::vector<Span> spans;
    bool unplaced = false;
    for (const PartCall& c : m->calls) {
      if (resolve_call(library, index, c.module, m->path) != &module) continue;
      if (c.line > 0) {
        spans.push_back(span_on_line(c.line, c.column, c.end_column));
      } else {
        unplaced = true;
      }
    }
    // Calls without a literal name can't be edited, so their file is reported instead, once
    // however many there are. It may also have edits for its other calls.
    if (unplaced) r.by_string.push_back(m->path);
    if (m == &module) {
      own.spans.insert(own.spans.end(), spans.begin(), spans.end());
    } else if (!spans.empty()) {
      callers.push_back({m->source_path, std::move(spans)});
    }
  }
  const auto by_place = [](const Span& x, const Span& y) {
    return x.line != y.line ? x.line < y.line : x.column < y.column;
  };
  // The header's name was put in first and the module's calls after it in the order they were
  // recorded, so the spans are brought into text order.
  std::sort(own.spans.begin(), own.spans.end(), by_place);
  r.files.push_back(std::move(own));
  for (FileEdits& f : callers) r.files.push_back(std::move(f));
  return r;
}

}  // namespace rzl::lsp
