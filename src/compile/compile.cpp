// One compilation as data. The steps are those of every compiler run:
// source, error log, module rule and end-of-module checks, tree dump,
// object module; then the log is read back into diagnostics and the
// module's symbols are described before its PM region is dropped.
#include "compile/compile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <system_error>
#include <unordered_map>

#include "analyser/analyser.h"
#include "base/big_stack.h"
#include "compile/hints.h"
#include "base/sysdata.h"
#include "compile/warnings.h"
#include "compile/library.h"
#include "diag/errlog.h"
#include "dump/dump.h"
#include "eval/evaluator.h"
#include "pm/nodes.h"
#include "pm/object.h"
#include "pm/pm.h"
#include "scanner/source.h"
#include "scanner/tokens.h"
#include "symtab/symtab.h"

namespace rzl {

namespace {

// Program memory sized automatically starts from room for the text: a
// module's tree and symbols take a few times its source size (the areas
// are mapped, so what a module does not use costs nothing). A module
// denser than that runs out and is compiled again with twice the room,
// up to the largest areas that sizes of the object format allow.
constexpr std::int64_t PM_PER_SOURCE_BYTE = 16;
constexpr std::int64_t PM_LARGEST = std::int64_t{1} << 30;

// ---- Diagnostics ----------------------------------------------------------------------

// The end of the token that starts at (line, column), from the tokens in
// source order; column + 1 when none starts there.
std::int32_t token_end(const std::vector<TokenExtent>& tokens, std::int32_t line,
                       std::int32_t column) {
  auto at = std::lower_bound(tokens.begin(), tokens.end(), std::pair{line, column},
                             [](const TokenExtent& t, const std::pair<std::int32_t, std::int32_t>& p) {
                               return t.line != p.first ? t.line < p.first : t.column < p.second;
                             });
  if (at != tokens.end() && at->line == line && at->column == column && at->end_column > column)
    return at->end_column;
  return column + 1;
}

// The place of the name a diagnostic without a position is about, from the
// analyser's end-of-module checks.
void place_name(Diagnostic& d) {
  if (d.context.empty()) return;
  for (const AnNamePlace& p : an_name_places()) {
    if (p.code != d.code || p.name != d.context[0]) continue;
    d.name_range = {p.line, p.column, p.line, p.column + static_cast<std::int32_t>(p.name.size())};
    return;
  }
}

void read_log(const std::vector<TokenExtent>& tokens, Outcome& out) {
  er_log_read(out.diagnostics, out.log_failure);
  for (Diagnostic& d : out.diagnostics) {
    if (d.line > 0)
      d.end_column = tokens.empty() ? d.column + 1 : token_end(tokens, d.line, d.column);
    else
      place_name(d);
    if (d.severity == DiagSeverity::warning) ++out.warning_count;
  }
  out.error_count = er_error_count();
}

// ---- Values ---------------------------------------------------------------------------

std::string expr_value_text(PmAddress expr) {
  if (expr == 0) return "";
  Value value;
  PmAddress type = 0;
  if (inevex(expr, value, type) != 0) return "";
  return in_literal_text(value);
}

// ---- Module and symbols -------------------------------------------------------------

// The formal parameters in order; `prompts` gets each one's prompt by its
// symbol entry, for the declared names.
void describe_params(const ModuleInfo& info, ModuleSummary& module,
                     std::unordered_map<PmAddress, std::string>& prompts) {
  PmAddress cell = 0;
  pm_get_first_cell(info.params, cell);
  while (cell != 0) {
    PmAddress next = 0;
    PmAddress element = 0;
    if (pm_get_list_cell(cell, next, element) != 0) return;
    std::uint8_t* node = nullptr;
    pm_get_param_node(element, node);
    if (node == nullptr) return;
    FormalParam p;
    SymClass cls = SymClass::NONE;
    const char* name = nullptr;
    const PmAddress symbol = pm_get_i32(node, PARAM_SYMBOL);
    if (st_get_entry(symbol, cls, name) == 0 && name != nullptr) p.name = name;
    VarInfo var;
    if (st_get_var(symbol, var) == 0) {
      p.type = st_type_text(var.type);
      p.by_reference = var.var_kind == VarKind::VAR_PARAM;
      p.default_value = expr_value_text(var.default_value);
    }
    const char* prompt = nullptr;
    const PmAddress prompt_block = pm_get_i32(node, PARAM_PROMPT);
    if (prompt_block != 0 && pm_get_string(prompt_block, prompt) == 0 && prompt != nullptr)
      p.prompt = prompt;
    prompts[symbol] = p.prompt;
    module.params.push_back(std::move(p));
    cell = next;
  }
}

void describe_module(PmAddress module_address, ModuleSummary& module,
                     std::unordered_map<PmAddress, std::string>& prompts) {
  if (module_address == 0) return;
  ModuleInfo info;
  if (pm_get_module_info(info) != 0) return;
  module.built = true;
  module.name = info.name.data();
  module.type = info.type;
  module.attribute = info.attribute;
  module.highest_id = info.highest_id;
  module.data_size = info.data_size;
  describe_params(info, module, prompts);
}

// Type texts by descriptor: a module declares many names of a few types.
class TypeTexts {
 public:
  const std::string& of(PmAddress type) {
    auto [at, added] = texts_.try_emplace(type);
    if (added) at->second = st_type_text(type);
    return at->second;
  }

 private:
  std::unordered_map<PmAddress, std::string> texts_;
};

// Fills one declared name from its symbol entry.
bool describe_entry(PmAddress entry, TypeTexts& types, DeclaredName& d) {
  SymClass cls = SymClass::NONE;
  const char* name = nullptr;
  if (st_get_entry(entry, cls, name) != 0 || name == nullptr) return false;
  d.name = name;
  switch (cls) {
    case SymClass::VAR: {
      VarInfo var;
      if (st_get_var(entry, var) != 0) return false;
      const bool param = var.var_kind == VarKind::VALUE_PARAM || var.var_kind == VarKind::VAR_PARAM;
      d.kind = param ? NameKind::parameter : NameKind::variable;
      d.type = types.of(var.type);
      d.by_reference = var.var_kind == VarKind::VAR_PARAM;
      if (var.var_kind == VarKind::VALUE_PARAM) d.default_value = expr_value_text(var.default_value);
      return true;
    }
    case SymClass::CONST: {
      ConstInfo c;
      Value value;
      if (st_get_const(entry, c) != 0 || in_const_value(c, value) != 0) {
        d.kind = NameKind::constant;
        return true;  // its value did not fold
      }
      d.kind = NameKind::constant;
      d.type = types.of(c.type);
      d.value = in_literal_text(value);
      return true;
    }
    case SymClass::LABEL: d.kind = NameKind::label; return true;
    default: return false;
  }
}

// The end of each declared name's token. One forward pass over the tokens
// in source order: the names are nearly in it already (a label's comes
// after its statement), and a binary search per name would touch a far
// part of a large module's tokens each time.
void set_end_columns(const std::vector<TokenExtent>& tokens, std::vector<DeclaredName>& names) {
  std::vector<DeclaredName*> by_place;
  by_place.reserve(names.size());
  for (DeclaredName& d : names) by_place.push_back(&d);
  const auto before = [](const DeclaredName* x, const DeclaredName* y) {
    return x->line != y->line ? x->line < y->line : x->column < y->column;
  };
  if (!std::is_sorted(by_place.begin(), by_place.end(), before)) std::sort(by_place.begin(), by_place.end(), before);
  auto t = tokens.begin();
  for (DeclaredName* d : by_place) {
    while (t != tokens.end() && (t->line != d->line ? t->line < d->line : t->column < d->column)) ++t;
    const bool starts_here = t != tokens.end() && t->line == d->line && t->column == d->column &&
                             t->end_column > d->column;
    d->end_column = starts_here ? t->end_column : d->column + 1;
  }
}

// The declared names in order of declaration, and (want_uses) every use of
// them. Each step is a hash lookup or a step of a walk through the tokens
// in order: linear in the module's size.
void describe_names(const std::vector<DeclarationNote>& notes,
                    const TokenRecording& recording,
                    const std::unordered_map<PmAddress, std::string>& prompts, bool want_uses,
                    Outcome& out) {
  // Entries and identities to their index in out.names.
  std::unordered_map<PmAddress, std::int32_t> by_entry;
  std::unordered_map<std::int16_t, std::int32_t> by_identity;
  TypeTexts types;
  out.names.reserve(notes.size());
  if (want_uses) by_entry.reserve(notes.size());
  for (const DeclarationNote& note : notes) {
    DeclaredName d;
    d.line = note.line;
    d.column = note.column;
    const auto index = static_cast<std::int32_t>(out.names.size());
    if (note.entry == 0) {
      // Defined twice: the first one counts (the second is an error).
      if (!by_identity.emplace(note.identity, index).second) continue;
      d.kind = NameKind::identity;
      d.name = "#" + std::to_string(note.identity);
    } else {
      if (!describe_entry(note.entry, types, d)) continue;
      if (want_uses) by_entry.emplace(note.entry, index);
      if (auto prompt = prompts.find(note.entry); prompt != prompts.end()) d.prompt = prompt->second;
    }
    out.names.push_back(std::move(d));
  }

  set_end_columns(recording.tokens, out.names);
  if (!want_uses) return;

  // Every identifier that names a module entry or a built-in one, and every
  // reference literal's identity, except where a name is declared. (Notes
  // come in the order the rules finish, not in source order.)
  std::vector<std::pair<std::int32_t, std::int32_t>> declared_at;
  for (const DeclarationNote& note : notes) declared_at.emplace_back(note.line, note.column);
  std::sort(declared_at.begin(), declared_at.end());
  auto next_declared = declared_at.begin();  // tokens come in source order too
  // What each spelling of a name resolves to: a module uses the same few
  // names over and over, and every lookup of one gives the same entry.
  struct Resolved {
    bool named = false;  // a module entry (but not the module) or a built-in one
    std::int32_t declared = -1;
  };
  std::unordered_map<std::string_view, Resolved> resolved;
  const std::vector<TokenExtent>& tokens = recording.tokens;
  out.uses.reserve(tokens.size() / 4);
  for (const TokenExtent& t : tokens) {
    if (t.kind != TK_IDENT && !(t.kind == TK_REF_LIT && t.ref_seq > 0)) continue;
    // The declaration itself is no use.
    const std::pair place{t.line, t.column};
    while (next_declared != declared_at.end() && *next_declared < place) ++next_declared;
    if (next_declared != declared_at.end() && *next_declared == place) continue;
    NameUse use;
    use.line = t.line;
    use.column = t.column;
    use.end_column = t.end_column;
    if (t.kind == TK_REF_LIT) {
      if (auto at = by_identity.find(t.ref_seq); at != by_identity.end()) use.declared = at->second;
      use.name = "#" + std::to_string(t.ref_seq);
    } else {
      const std::string_view spelling(recording.text_of(t));
      auto [known, added] = resolved.try_emplace(spelling);
      if (added) {
        SymClass cls = SymClass::NONE;
        PmAddress entry = 0;
        st_lookup(recording.text_of(t), cls, entry);
        known->second.named = entry != 0 && cls != SymClass::MOD;
        if (auto at = by_entry.find(entry); at != by_entry.end()) known->second.declared = at->second;
      }
      if (!known->second.named) continue;
      use.declared = known->second.declared;
      use.name = spelling;
    }
    out.uses.push_back(std::move(use));
  }
}

// The tokens and comments of `recording` in one list, in source order.
void merge_tokens(const TokenRecording& recording, std::vector<SourceToken>& out) {
  out.reserve(recording.tokens.size() + recording.comments.size());
  const auto before = [](const TokenExtent& x, const TokenExtent& y) {
    return x.line != y.line ? x.line < y.line : x.column < y.column;
  };
  auto comment = recording.comments.begin();
  const auto take = [&out](const TokenExtent& e, std::int16_t kind) {
    out.push_back(SourceToken{e.line, e.column, e.end_column, kind});
  };
  for (const TokenExtent& t : recording.tokens) {
    for (; comment != recording.comments.end() && before(*comment, t); ++comment) take(*comment, TOKEN_COMMENT);
    take(t, t.kind);
  }
  for (; comment != recording.comments.end(); ++comment) take(*comment, TOKEN_COMMENT);
}

// ---- PART calls -----------------------------------------------------------------------

// The notes as data, while the module's types are still in PM.
void describe_part_calls(const std::vector<PartCallNote>& notes, Outcome& out) {
  TypeTexts types;
  out.part_calls.reserve(notes.size());
  for (const PartCallNote& note : notes) {
    PartCall call;
    call.identity = note.identity > 0 ? static_cast<std::uint32_t>(note.identity) : 0;
    call.module = note.module;
    call.line = note.line;
    call.column = note.column;
    call.end_column = note.end_column;
    for (const PartArgNote& a : note.args) {
      ArgFact fact;
      fact.mode = a.mode;
      fact.line = a.line;
      fact.column = a.column;
      if (a.type != 0) fact.type = types.of(a.type);
      call.args.push_back(std::move(fact));
    }
    out.part_calls.push_back(std::move(call));
  }
}

// A type for a message: the declared form without a string's length.
std::string message_type(const std::string& type) {
  const std::size_t star = type.find('*');
  return star == std::string::npos ? type : type.substr(0, star);
}

// Checks each call against the library and logs what cannot work. A call
// whose module's interface has not been read yet goes to `pending` (the
// interface is read after this compilation, which then runs again).
void check_part_calls(const std::vector<PartCall>& calls, Library& library, const std::string& own_folder,
                      std::vector<std::string>& pending) {
  constexpr char SEP = CONTEXT_SEPARATOR;
  for (const PartCall& call : calls) {
    if (call.module.empty()) continue;
    bool unread = false;
    const ModuleInterface* callee = library.peek(call.module, own_folder, unread);
    if (unread) {
      pending.push_back(call.module);
      continue;
    }
    if (callee == nullptr) {
      er_log(call.line, call.column, "AN9761", call.module);
      continue;
    }
    if (!callee->read) continue;  // told by the tools that read libraries
    const std::string module_where = callee->name + SEP + interface_where(*callee);
    for (const CallProblem& p : check_part_call(*callee, call)) {
      const ArgFact& arg = call.args[static_cast<std::size_t>(p.argument)];
      if (p.kind == CallProblemKind::too_many) {
        er_log(arg.line, arg.column, "AN9772",
               module_where + SEP + std::to_string(callee->params.size()) + SEP + std::to_string(p.argument + 1));
        continue;
      }
      const InterfaceParam& param = callee->params[static_cast<std::size_t>(p.argument)];
      const std::string which = std::to_string(p.argument + 1) + " " + param.name;
      if (p.kind == CallProblemKind::needs_variable)
        er_log(arg.line, arg.column, "AN9792", module_where + SEP + which + SEP + message_type(param.type));
      else
        er_log(arg.line, arg.column, "AN9782",
               module_where + SEP + which + SEP + message_type(param.type) + SEP + message_type(arg.type));
    }
  }
}

// ---- The compilation ----------------------------------------------------------------

struct Job {
  std::string_view text;
  const std::string* path = nullptr;  // nullptr: compile `text`
  const CompileOptions* options = nullptr;
  Outcome* out = nullptr;
  Status status = 0;
  std::vector<std::string> pending;  // modules whose interfaces are to be read
};

// The program memory for a first attempt: the size asked for, or, when
// sized automatically, room for `source_size` bytes of source in steps of
// a power of two from the default (so that small edits do not resize it),
// never less than what earlier modules grew it to.
std::int64_t first_pm_size(const CompileOptions& options, std::size_t source_size) {
  if (options.pm_size > 0) return options.pm_size;
  const std::int64_t fit = static_cast<std::int64_t>(std::min<std::size_t>(source_size, PM_LARGEST)) *
                           PM_PER_SOURCE_BYTE;
  std::int64_t size = PM_DEFAULT_SIZE;
  while (size < fit && size < PM_LARGEST) size *= 2;
  return std::max<std::int64_t>(size, pm_get_size());
}

Status ensure_pm(std::int64_t size) {
  if (size == pm_get_size() && pm_is_ready()) return 0;
  return compile_start(static_cast<std::int32_t>(size));
}

void run(Job& job) {
  const CompileOptions& options = *job.options;
  Outcome& out = *job.out;
  out = Outcome{};

  if (job.path != nullptr) {
    const std::size_t limit = options.source_limit != 0 ? options.source_limit : AS_SOURCE_LIMIT;
    if (asinit_file(job.path->c_str(), limit, &out.open_failure, options.source_charset) != 0) {
      job.status = -3;
      return;
    }
    if (options.log_in_memory) {
      er_log_open_memory(options.page_height, options.page_width, options.listing);
    } else {
      er_log_open(*job.path, options.page_height, options.page_width, options.listing);
    }
    as_log_load_problems();
  } else {
    if (asinit_buffer(job.text) != 0) {
      job.status = -3;
      return;
    }
    er_log_open_memory(options.page_height, options.page_width, options.listing);
  }
  out.opened = true;

  TokenRecording recording;
  std::vector<DeclarationNote> notes;
  // Only tools that show token ends or want the uses pay for recording
  // every token.
  const bool warnings = options.warnings != 0;
  const bool want_names = options.want_names || options.want_hints || warnings;
  if (options.want_end_columns || options.want_hints || warnings || (options.want_names && options.want_uses) ||
      options.want_tokens) {
    // Room for a dense module: about one token in three bytes, a third
    // of them identifiers. Their texts only serve to find the uses and
    // the hints.
    recording.with_texts = (options.want_names && options.want_uses) || options.want_hints || warnings;
    recording.with_comments = options.want_tokens;
    // A tool that wants every token (the formatter) mostly has a dense
    // module at hand: room for one in two bytes, so that the list is not
    // copied while it grows.
    recording.tokens.reserve(job.text.size() / (options.want_tokens ? 2 : 3));
    if (recording.with_texts) recording.texts.reserve(job.text.size() / 2);
    as_record_tokens(&recording);
  }
  if (want_names) an_note_declarations(&notes);
  std::vector<PartCallNote> part_notes;
  const bool want_calls = options.want_part_calls || options.library != nullptr;
  if (want_calls) an_note_part_calls(&part_notes);

  an_advance();
  PmAddress module = 0;
  an_module(module);
  an_check_ids();
  an_check_labels();
  an_check_memory();
  std::shared_ptr<SourceText> kept;
  if (options.keep_source || warnings) {
    kept = std::make_shared<SourceText>(as_close_keeping_text());
    if (options.keep_source) {
      out.source = kept->view();
      out.source_hold = kept;
    }
  } else {
    as_close();
  }
  as_record_tokens(nullptr);
  an_note_declarations(nullptr);
  an_note_part_calls(nullptr);
  if (want_calls) describe_part_calls(part_notes, out);
  if (options.library != nullptr)
    check_part_calls(out.part_calls, *options.library, options.source_folder, job.pending);

  // The warnings asked for, in a module without errors, logged before the
  // log is closed; the module, its names and uses are described for them
  // here, once (the uses are kept only when asked for).
  std::unordered_map<PmAddress, std::string> prompts;
  const bool described = warnings && er_error_count() == 0 && module != 0;
  if (described) {
    describe_module(module, out.module, prompts);
    describe_names(notes, recording, prompts, true, out);
    const int given = log_warnings(options.warnings, recording, kept->view(), out.names, out.uses);
    out.warnings_failed = options.warnings_as_errors && given > 0;
    if (!(options.want_names && options.want_uses)) out.uses = {};
  }

  if (options.debug && module != 0) pm_print_module_to(er_trace_stream(), module);  // 0: no header

  const bool error_free = er_error_count() == 0 && !out.warnings_failed;
  if (error_free && module != 0) {
    if (options.want_object && options.object_pieces) {
      pm_module_pieces(options.object_pieces);
    } else if (options.want_object) {
      pm_module_bytes(out.object);
    }
    if (options.write_object) {
      ModuleInfo info;
      if (!options.object_file.empty())
        out.object_path = options.object_file;
      else if (pm_get_module_info(info) == 0)
        out.object_path = sy_in_folder(options.object_dir.empty() ? "./" : options.object_dir,
                                       std::string(info.name.data()) + ".RZO");
      if (options.object_kept && options.object_kept(out.object_path))
        out.object_taken = true;
      else if (pm_save_module(module, out.object_path) != 0)
        out.object_failed = true;
      else
        out.object_written = true;
    }
  } else if (error_free && options.write_object) {
    out.object_failed = pm_save_module(module) != 0;  // PM1011: no module
  }

  er_log_close();
  read_log(recording.tokens, out);
  if (!described) {
    describe_module(module, out.module, prompts);
    if (want_names) describe_names(notes, recording, prompts, options.want_names && options.want_uses, out);
  }
  if (options.want_hints) {
    add_hints(recording, out.names, out.module.type, out.diagnostics);
    if (!options.want_names) out.names.clear();
  }
  if (options.want_tokens) merge_tokens(recording, out.tokens);
  er_log_finish(&out.finish_failure);
  // Refused allocations count even when the log's cap left their errors out.
  out.memory_exhausted = pm_refused_count() > 0 ||
                         std::any_of(out.diagnostics.begin(), out.diagnostics.end(),
                                     [](const Diagnostic& d) { return d.code == "AN9974"; });
  pm_reset_module();
}

// An allocation that fails gives the compilation up: what it set going is
// taken apart, the outcome left empty, COMPILE_NO_MEMORY handed back. The
// exception never leaves the stack it was thrown on.
void run_guarded(Job& job) {
  try {
    run(job);
  } catch (const std::bad_alloc&) {
    as_close();
    as_record_tokens(nullptr);
    an_note_declarations(nullptr);
    an_note_part_calls(nullptr);
    er_log_close();
    std::string ignored;
    er_log_finish(&ignored);
    pm_reset_module();
    *job.out = Outcome{};
    job.status = COMPILE_NO_MEMORY;
  }
}

// Runs the job on the big stack (the rules descend once per nesting level).
Status run_on_big_stack(Job& job) {
  sy_run_on_big_stack([](void* j) { run_guarded(*static_cast<Job*>(j)); }, &job);
  return job.status;
}

// The trace of an attempt that may be repeated is kept aside, so that only
// the attempt that counts shows its trace. Without a temporary file the
// trace goes out as it comes.
class HeldTrace {
 public:
  explicit HeldTrace(bool hold) : shown_(er_trace_stream()), held_(hold ? std::tmpfile() : nullptr) {
    if (held_ != nullptr) er_set_trace_stream(held_);
  }
  HeldTrace(const HeldTrace&) = delete;
  HeldTrace& operator=(const HeldTrace&) = delete;
  ~HeldTrace() {
    if (held_ == nullptr) return;
    er_set_trace_stream(shown_);
    std::fclose(held_);
  }
  // The attempt so far does not count: its trace is passed over.
  void drop() {
    if (held_ != nullptr) start_ = std::ftell(held_);
  }
  // The attempt counts: its trace is shown.
  void show() {
    if (held_ == nullptr || start_ < 0 || std::fseek(held_, start_, SEEK_SET) != 0) return;
    char buffer[4096];
    for (std::size_t n = 0; (n = std::fread(buffer, 1, sizeof buffer, held_)) > 0;) std::fwrite(buffer, 1, n, shown_);
  }

 private:
  std::FILE* shown_;
  std::FILE* held_;
  long start_ = 0;
};

// Compiles the job, with program memory of the size asked for, or sized
// automatically: again with twice the room for as long as a module runs
// out and the room can grow. When the machine does not give the larger
// areas, PM goes back to the size it had and the module keeps the outcome
// of that attempt.
Status compile_job(Job& job, std::size_t source_size) {
  const CompileOptions& options = *job.options;
  const bool automatic = options.pm_size == 0;
  const std::int64_t before = pm_get_size();
  std::int64_t size = first_pm_size(options, source_size);
  if (Status st = ensure_pm(size); st != 0) {
    // A first estimate that the machine does not give: the size PM had.
    if (!automatic || size == before || ensure_pm(before) != 0) {
      *job.out = Outcome{};
      return st;
    }
    size = before;
  }
  HeldTrace trace(automatic && options.debug);
  for (;;) {
    job.status = 0;
    run_on_big_stack(job);
    if (!automatic || !job.out->memory_exhausted || size >= PM_LARGEST) break;
    const std::int64_t larger = std::min(size * 2, PM_LARGEST);
    if (ensure_pm(larger) != 0) {
      if (Status st = ensure_pm(size); st != 0) return st;
      break;
    }
    trace.drop();
    size = larger;
  }
  trace.show();
  return job.status;
}

}  // namespace

static_assert(COMPILE_DEFAULT_PM_SIZE == PM_DEFAULT_SIZE);

Status compile_start(std::int32_t pm_size) {
  pm_set_size(pm_size);
  if (Status st = pm_init(); st != 0) return st;
  // The built-in scope at base 0, then the 8-byte block that closes the
  // system region; modules are built after it.
  if (Status st = pm_set_base(0); st != 0) return st;
  if (Status st = st_init(); st != 0) return st;
  if (Status st = pm_set_base(0); st != 0) return st;
  PmAddress system_end = 0;
  if (Status st = pm_alloc(2, system_end); st != 0) return st;
  if (Status st = pm_set_base(system_end); st != 0) return st;
  if (Status st = pm_set_module_base(system_end); st != 0) return st;
  in_set_pi(std::acos(-1.0));
  return 0;
}

namespace {

// Runs the job; when it called modules whose interfaces were not read yet,
// reads them (which compiles their sources) and runs it once more, so that
// no compilation ever runs inside another.
Status run_with_library(Job& job, std::size_t source_size) {
  Status st = compile_job(job, source_size);
  if (job.pending.empty() || job.options->library == nullptr) return st;
  for (const std::string& module : job.pending) job.options->library->interface(module, job.options->source_folder);
  job.pending.clear();
  st = compile_job(job, source_size);
  job.pending.clear();  // a module that cannot be read is left unchecked
  return st;
}

}  // namespace

Status compile_text(std::string_view text, const CompileOptions& options, Outcome& out) {
  Job job{text, nullptr, &options, &out, 0, {}};
  return run_with_library(job, text.size());
}

Status scan_records(std::string_view text, const std::function<void(std::span<const TokenExtent>)>& take) {
  // The recording is handed on and emptied every BATCH tokens, so that a
  // large module's tokens are never all held: the batch stays in the cache.
  // The comments are recorded among the tokens, in source order.
  constexpr std::size_t BATCH = 2048;
  TokenRecording recording;
  const auto hand_on = [&] {
    take(recording.tokens);
    recording.tokens.clear();
  };
  try {
    if (asinit_buffer(text) != 0) return COMPILE_NO_MEMORY;
    // Lexical errors are logged as they are met; nobody reads them here.
    er_log_open_memory(70, 80, false);
    recording.with_texts = false;
    recording.with_comments = true;
    recording.comments_in_order = true;
    recording.comment_kind = TOKEN_COMMENT;
    recording.tokens.reserve(2 * BATCH + 1024);
    as_record_tokens(&recording);
    while (as_advance()->kind != TK_EOF) {
      if (recording.tokens.size() >= BATCH) hand_on();
    }
    hand_on();
    as_record_tokens(nullptr);
    as_close();
    er_log_close();
    std::string ignored;
    er_log_finish(&ignored);
  } catch (const std::bad_alloc&) {
    as_record_tokens(nullptr);
    as_close();
    er_log_close();
    std::string ignored;
    er_log_finish(&ignored);
    return COMPILE_NO_MEMORY;
  }
  return 0;
}

Status scan_text(std::string_view text, const std::function<void(std::span<const SourceToken>)>& take) {
  std::vector<SourceToken> batch;
  return scan_records(text, [&](std::span<const TokenExtent> records) {
    batch.resize(records.size());
    SourceToken* to = batch.data();
    for (const TokenExtent& e : records) *to++ = SourceToken{e.line, e.column, e.end_column, e.kind};
    take(batch);
  });
}

Status scan_text(std::string_view text, std::vector<SourceToken>& tokens) {
  tokens.clear();
  const Status s = scan_text(text, [&tokens](std::span<const SourceToken> batch) {
    tokens.insert(tokens.end(), batch.begin(), batch.end());
  });
  if (s != 0) tokens = {};
  return s;
}

Status compile_path(const std::string& path, const CompileOptions& options, Outcome& out) {
  // Program memory for the file's length; a file past the source limit is
  // refused unread and needs none.
  std::error_code failed;
  const std::uintmax_t size = std::filesystem::file_size(path, failed);
  const std::size_t limit = options.source_limit != 0 ? options.source_limit : AS_SOURCE_LIMIT;
  Job job{{}, &path, &options, &out, 0, {}};
  return run_with_library(job, failed || size > limit ? 0 : static_cast<std::size_t>(size));
}

}  // namespace rzl
