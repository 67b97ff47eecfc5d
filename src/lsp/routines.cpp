// The built-in routines for the language features.
#include "lsp/routines.h"

#include <unordered_map>

#include "lsp/lsp.h"
#include "pm/nodes.h"

namespace rzl::lsp {

namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

}  // namespace

void for_each_routine(const std::function<void(const RoutineRef&)>& visit) {
  for (int g = 1; g <= ST_CATALOGUE_GROUPS; ++g) {
    for (const CatalogueRow& row : st_catalogue_group(g)) {
      if (row.cls != SymClass::FUNC && row.cls != SymClass::PROC) continue;  // placeholders
      visit(RoutineRef{&row});
    }
  }
}

std::optional<RoutineRef> find_routine(std::string_view name) {
  std::optional<RoutineRef> found;
  if (name.empty()) return found;
  for_each_routine([&](const RoutineRef& r) {
    if (!found && same_ignoring_case(r.row->name, name)) found = r;
  });
  return found;
}

bool routine_allowed(const RoutineRef& r, std::uint8_t module_type) {
  const std::string_view sig = st_signature(r.row->number);
  if (module_type == 0 || sig.size() < 2) return true;
  // The where-allowed digit: 2 DRAWING only, 3 GEOMETRY only, 5 both.
  const char where = sig[1];
  if (where == '2') return module_type == MODULE_TYPE_2D;
  if (where == '3') return module_type == MODULE_TYPE_3D;
  return true;
}

}  // namespace rzl::lsp

namespace rzl::lsp {

namespace {

RoutineDoc doc_of(const RoutineRef& r) {
  RoutineDoc doc;
  describe_routine(r.row->name, doc);
  return doc;
}

bool has_identity(RoutineKind k) { return k == RoutineKind::GEOMETRIC || k == RoutineKind::PART; }

// A parameter as the one-line signature writes it.
std::string param_label(const ParamDoc& p) {
  std::string out = p.by_variable ? "VAR " : "";
  out += p.type;
  if (p.may_be_empty) out += '?';
  if (!p.default_value.empty()) out += " := " + p.default_value;
  return out;
}

// Finds each parameter's text in the label, in order (a repeated group's
// parameters once, as the label shows them).
void place_params(const std::vector<ParamItem>& items, const std::string& label, std::size_t& from,
                  std::vector<std::pair<int, int>>& out) {
  for (const ParamItem& item : items) {
    if (item.repeat > 0) {
      place_params(item.items, label, from, out);
      continue;
    }
    const std::string text = param_label(item.param);
    const std::size_t at = label.find(text, from);
    const std::size_t begin = at == std::string::npos ? from : at;
    const std::size_t end = at == std::string::npos ? from : at + text.size();
    out.emplace_back(static_cast<int>(utf16_length(label.substr(0, begin))),
                     static_cast<int>(utf16_length(label.substr(0, end))));
    from = end;
  }
}

// The parameter (in the order of place_params) that argument `arg` fills:
// groups are walked as often as they repeat.
int walk(const std::vector<ParamItem>& items, int& arg, int& leaf) {
  for (const ParamItem& item : items) {
    if (item.repeat == 0) {
      if (arg == 0) return leaf;
      --arg;
      ++leaf;
      continue;
    }
    const int start = leaf;
    for (int r = 0; r < item.repeat; ++r) {
      leaf = start;
      const int found = walk(item.items, arg, leaf);
      if (found >= 0) return found;
    }
  }
  return -1;
}

}  // namespace

std::string routine_signature(const RoutineRef& r) {
  // Completion lists every routine each time: the lines are made once.
  static const std::unordered_map<const CatalogueRow*, std::string> lines = [] {
    std::unordered_map<const CatalogueRow*, std::string> all;
    for_each_routine([&](const RoutineRef& x) { all[x.row] = routine_signature_line(doc_of(x)); });
    return all;
  }();
  const auto it = lines.find(r.row);
  return it != lines.end() ? it->second : routine_signature_line(doc_of(r));
}

std::string routine_hover(const RoutineRef& r) { return routine_markdown(doc_of(r)); }

RoutineSignature routine_parameters(const RoutineRef& r) {
  RoutineSignature sig;
  sig.doc = doc_of(r);
  sig.label = routine_signature_line(sig.doc);
  std::size_t from = sig.label.find('(');
  if (from == std::string::npos) return sig;
  if (sig.doc.kind == RoutineKind::SET || sig.doc.kind == RoutineKind::SET_BASIC) return sig;
  const auto place = [&](std::string_view text) {
    const std::size_t at = sig.label.find(text, from);
    if (at == std::string::npos) return;
    sig.parameters.emplace_back(static_cast<int>(utf16_length(sig.label.substr(0, at))),
                                static_cast<int>(utf16_length(sig.label.substr(0, at + text.size()))));
    from = at + text.size();
  };
  if (has_identity(sig.doc.kind)) place("#n");
  if (sig.doc.kind == RoutineKind::PART) place("module(arguments...)");
  place_params(sig.doc.params, sig.label, from, sig.parameters);
  return sig;
}

int active_parameter(const RoutineSignature& sig, int argument) {
  int leading = 0;
  if (has_identity(sig.doc.kind)) ++leading;
  if (sig.doc.kind == RoutineKind::PART) ++leading;
  if (argument < leading) return argument < static_cast<int>(sig.parameters.size()) ? argument : -1;
  int arg = argument - leading;
  int leaf = 0;
  const int found = walk(sig.doc.params, arg, leaf);
  return found < 0 ? -1 : found + leading;
}

}  // namespace rzl::lsp
