// Hints: what the compile call adds to a diagnostic beyond the message the
// log holds. Notes name what was probably meant (a declared name or a
// built-in routine near a misspelt one, a placed label near a label never
// placed), where a name was first declared, what a routine accepts, which
// argument is meant; fixes are the edits of corrections that are certain.
//
// Plain functions over what the compilation left: its tokens in source
// order with the identifiers' texts, its declared names and its
// diagnostics. The console report and the log never see any of it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "compile/compile.h"
#include "diag/diagnostic.h"
#include "lang/catalogue.h"
#include "scanner/tokens.h"

namespace rzl {

// The distance between two names, letters compared without regard to
// case: insertions, deletions, substitutions and swaps of two neighbours
// each count 1. Anything beyond `limit` gives limit + 1.
int hint_name_distance(std::string_view a, std::string_view b, int limit);

// Whether `candidate` is near enough to `written` to be suggested for it:
// at most two edits (a swap of neighbours is one), fewer edits than the
// shorter name has letters, and not the same name.
bool hint_names_near(std::string_view written, std::string_view candidate);
// Their distance when they are near in that sense, else 0.
int hint_near_distance(std::string_view written, std::string_view candidate);

// The built-in routine called `name` (any case), or nullptr.
const CatalogueRow* builtin_routine(std::string_view name);

// Adds notes and fixes to `diagnostics`. `module_type` is the module's
// (MODULE_TYPE_2D / MODULE_TYPE_3D of pm/nodes.h), 0 when not known.
void add_hints(const TokenRecording& tokens, const std::vector<DeclaredName>& names,
               std::uint8_t module_type, std::vector<Diagnostic>& diagnostics);

}  // namespace rzl
