// The built-in routines as the language features show them: lookup by
// name, where each is allowed, and their descriptions (from rzl_describe,
// the same code that writes the routine reference).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "describe/describe.h"
#include "lang/catalogue.h"

namespace rzl::lsp {

struct RoutineRef {
  const CatalogueRow* row = nullptr;
};

// The routine called `name` (any case), or nothing.
std::optional<RoutineRef> find_routine(std::string_view name);
void for_each_routine(const std::function<void(const RoutineRef&)>& visit);

// Whether the routine may be called in a module of `module_type`
// (MODULE_TYPE_2D / _3D; 0 when not known: every routine).
bool routine_allowed(const RoutineRef& r, std::uint8_t module_type);

// One line: the routine's signature, for completion details.
std::string routine_signature(const RoutineRef& r);
// Markdown: the routine described for people, for hovers.
std::string routine_hover(const RoutineRef& r);

// The signature as signature help shows it: the one-line signature and
// each parameter's [begin, end) within it in UTF-16 units, a repeated
// group's parameters once.
struct RoutineSignature {
  RoutineDoc doc;
  std::string label;
  std::vector<std::pair<int, int>> parameters;
};
RoutineSignature routine_parameters(const RoutineRef& r);

// The parameter (index into parameters) that argument `argument` (from 0)
// of a call fills, repeat groups counted; -1 past the last one.
int active_parameter(const RoutineSignature& sig, int argument);

}  // namespace rzl::lsp
