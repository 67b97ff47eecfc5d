// The built-in routines for the language features.
#include "lsp/routines.h"

#include <unordered_map>

#include "lsp/lsp.h"
#include "lang/letters.h"
#include "lang/module.h"

namespace rzl::lsp {

// Rows are visited in group order, starting at group 1. Name lookup, the signature cache and the
// semantic token table all draw on this walk, so a row skipped here is unknown to each of them.
// The reference holds the row's address, not a copy, so rows must outlive it.
void for_each_routine(const std::function<void(const RoutineRef&)>& visit) {
  for (int g = 1; g <= ST_CATALOGUE_GROUPS; ++g) {
    for (const CatalogueRow& row : st_catalogue_group(g)) {
      if (row.cls != CatalogueKind::FUNC && row.cls != CatalogueKind::PROC) continue;  // placeholders
      visit(RoutineRef{&row});
    }
  }
}

std::optional<RoutineRef> find_routine(std::string_view name) {
  std::optional<RoutineRef> found;
  if (name.empty()) return found;
  for_each_routine([&](const RoutineRef& r) {
    // The walk has no early exit, so the test on `found` makes the first match win over later rows
    // of the same name.
    if (!found && lang_same_name(r.row->name, name)) found = r;
  });
  return found;
}

bool routine_allowed(const RoutineRef& r, std::uint8_t module_type) {
  const std::string_view sig = st_signature(r.row->number);
  // An unknown module type, or a signature too short to hold the digit, restricts nothing.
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

}  // namespace

std::string routine_signature(const RoutineRef& r) {
  // Completion lists every routine each time: the lines are made once.
  static const std::unordered_map<const CatalogueRow*, std::string> lines = [] {
    std::unordered_map<const CatalogueRow*, std::string> all;
    for_each_routine([&](const RoutineRef& x) { all[x.row] = routine_signature_line(doc_of(x)); });
    return all;
  }();
  const auto it = lines.find(r.row);
  // The cache is keyed by row address; a row the walk did not visit gets its line built on the
  // spot.
  return it != lines.end() ? it->second : routine_signature_line(doc_of(r));
}

std::string routine_hover(const RoutineRef& r) { return routine_markdown(doc_of(r)); }

RoutineSignature routine_parameters(const RoutineRef& r) {
  RoutineSignature sig;
  sig.doc = doc_of(r);
  const SignatureParts parts = routine_signature_parts(sig.doc);
  sig.label = parts.line;
  // Byte offsets to UTF-16 units (the line holds the two-byte sign ×).
  const auto units = [&](std::size_t byte) {
    // Measures the prefix before the offset: with one × ahead, byte 10 becomes unit 9. `sig.label`
    // must already be set.
    return static_cast<int>(utf16_length(std::string_view(sig.label).substr(0, byte)));
  };
  for (const auto& [begin, end] : parts.params) sig.parameters.emplace_back(units(begin), units(end));
  return sig;
}

int active_parameter(const RoutineSignature& sig, int argument) {
  // Arguments count from 0 here but from 1 in the callee, so argument 0 is passed as 1.
  return routine_active_parameter(sig.doc, argument + 1);
}

}  // namespace rzl::lsp
