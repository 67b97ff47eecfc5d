// rzlobj interface: what changed between two versions of modules'
// interfaces, and whether the change breaks the modules that place them.
//
// Arguments bind to the formal parameters in order, and a call may leave
// out trailing parameters. So a parameter removed, or inserted before
// others, breaks callers; one added at the end does not. A type that no
// longer takes every value of the old one breaks callers, VAR changed
// either way breaks them, and so does a module that changes between
// GEOMETRY and DRAWING. A changed default changes what callers that leave
// the parameter out get. Names and prompts are not seen by callers.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>

#include "compile/object_read.h"
#include "base/encoding.h"
#include "lang/letters.h"
#include "objtool/library.h"

namespace rzl {

namespace fs = std::filesystem;

namespace {

std::string param_name(const InterfaceParam& p, std::size_t index) {
  return "parameter " + std::to_string(index + 1) + " " + p.name;
}

std::string declared(const InterfaceParam& p) { return (p.by_reference ? "VAR " : "") + p.type; }

// Whether the folded names of `shorter` appear in `longer` in the same
// order; `kept[k]` tells for each parameter of `longer` whether it is one
// of them.
bool names_kept(const std::vector<InterfaceParam>& shorter, const std::vector<InterfaceParam>& longer,
                std::vector<bool>& kept) {
  kept.assign(longer.size(), false);
  std::size_t s = 0;
  for (std::size_t k = 0; k < longer.size() && s < shorter.size(); ++k) {
    if (lang_same_name(longer[k].name, shorter[s].name)) {
      kept[k] = true;
      ++s;
    }
  }
  return s == shorter.size();
}

struct Changes {
  const ModuleInterface* at = nullptr;  // where the new module's lines are
  std::string module;
  std::vector<InterfaceChange> list;
  void add(ChangeClass cls, std::string text, std::int32_t line) {
    InterfaceChange c;
    c.cls = cls;
    c.module = module;
    c.text = std::move(text);
    if (at != nullptr) {
      c.file = at->source_path;
      c.line = line > 0 ? line : at->line;
    }
    list.push_back(std::move(c));
  }
};

// Whether two defaults, as literals, are the same value: 8 and 8.0 are
// (an INT parameter made FLOAT keeps its default).
bool same_value(const std::string& a, const std::string& b) {
  if (a == b) return true;
  char* end_a = nullptr;
  char* end_b = nullptr;
  const double x = std::strtod(a.c_str(), &end_a);
  const double y = std::strtod(b.c_str(), &end_b);
  return !a.empty() && !b.empty() && *end_a == '\0' && *end_b == '\0' && x == y;
}

// One old parameter against the new one that takes its place.
void compare_param(const InterfaceParam& o, const InterfaceParam& n, std::size_t index, Changes& out) {
  const std::string what = param_name(n, index);
  if (o.by_reference != n.by_reference) {
    out.add(ChangeClass::breaking,
            what + ": " + (n.by_reference ? "now a VAR parameter" : "no longer a VAR parameter") + " (" +
                declared(o) + " -> " + declared(n) + ")",
            n.line);
  } else if (o.type != n.type) {
    if (!plain_takes(plain_type(n.type), plain_type(o.type)))
      out.add(ChangeClass::breaking, what + ": type " + o.type + " -> " + n.type + ", which does not take the old values",
              n.line);
    else
      out.add(ChangeClass::compatible, what + ": type " + o.type + " -> " + n.type + ", which takes the old values",
              n.line);
  }
  const bool both_values = !o.by_reference && !n.by_reference;
  if (both_values && !same_value(o.default_value, n.default_value))
    out.add(ChangeClass::behaviour, what + ": default " + o.default_value + " -> " + n.default_value, n.line);
  if (o.name != n.name)
    out.add(ChangeClass::compatible, "parameter " + std::to_string(index + 1) + ": renamed " + o.name + " -> " + n.name,
            n.line);
  if (both_values && o.prompt != n.prompt)
    out.add(ChangeClass::compatible, what + ": prompt \"" + o.prompt + "\" -> \"" + n.prompt + "\"", n.line);
}

}  // namespace

std::vector<InterfaceChange> compare_interfaces(const ModuleInterface* old_module, const ModuleInterface* new_module) {
  Changes out;
  out.at = new_module;
  out.module = new_module != nullptr ? new_module->name : old_module != nullptr ? old_module->name : "";
  if (old_module == nullptr && new_module == nullptr) return {};
  if (new_module == nullptr) {
    out.at = old_module;
    out.add(ChangeClass::breaking, "module removed", 0);
    return out.list;
  }
  if (old_module == nullptr) {
    out.add(ChangeClass::compatible, "module added", 0);
    return out.list;
  }
  const ModuleInterface& o = *old_module;
  const ModuleInterface& n = *new_module;
  if (o.type != n.type)
    out.add(ChangeClass::breaking,
            std::string("module type ") + obj_type_word(o.type) + " -> " + obj_type_word(n.type), 0);
  if (o.attribute != n.attribute)
    out.add(ChangeClass::behaviour,
            std::string("attribute ") + obj_attribute_word(o.attribute) + " -> " +
                obj_attribute_word(n.attribute),
            0);

  std::vector<bool> kept;
  if (n.params.size() > o.params.size() && names_kept(o.params, n.params, kept)) {
    // Parameters inserted: those after the last old one are added at the end.
    std::size_t last_kept = 0;
    for (std::size_t k = 0; k < kept.size(); ++k)
      if (kept[k]) last_kept = k + 1;
    std::size_t oi = 0;
    for (std::size_t k = 0; k < n.params.size(); ++k) {
      if (kept[k]) {
        compare_param(o.params[oi], n.params[k], k, out);
        ++oi;
      } else if (k < last_kept) {
        out.add(ChangeClass::breaking,
                param_name(n.params[k], k) + " (" + declared(n.params[k]) + ") inserted before others", n.params[k].line);
      } else {
        out.add(ChangeClass::compatible, param_name(n.params[k], k) + " (" + declared(n.params[k]) + ") added at the end",
                n.params[k].line);
      }
    }
  } else if (n.params.size() < o.params.size() && names_kept(n.params, o.params, kept)) {
    std::size_t ni = 0;
    for (std::size_t k = 0; k < o.params.size(); ++k) {
      if (kept[k]) {
        compare_param(o.params[k], n.params[ni], ni, out);
        ++ni;
      } else {
        out.add(ChangeClass::breaking, param_name(o.params[k], k) + " (" + declared(o.params[k]) + ") removed", 0);
      }
    }
  } else {
    // By position, as callers bind their arguments.
    const std::size_t common = std::min(o.params.size(), n.params.size());
    for (std::size_t k = 0; k < common; ++k) compare_param(o.params[k], n.params[k], k, out);
    for (std::size_t k = common; k < o.params.size(); ++k)
      out.add(ChangeClass::breaking, param_name(o.params[k], k) + " (" + declared(o.params[k]) + ") removed", 0);
    for (std::size_t k = common; k < n.params.size(); ++k)
      out.add(ChangeClass::compatible, param_name(n.params[k], k) + " (" + declared(n.params[k]) + ") added at the end",
              n.params[k].line);
  }
  return out.list;
}

namespace {

const char* class_word(ChangeClass cls) {
  switch (cls) {
    case ChangeClass::breaking: return "breaking";
    case ChangeClass::behaviour: return "behaviour";
    case ChangeClass::compatible: return "compatible";
  }
  return "";
}

// One file per module name of a folder and its subfolders, as the library
// search chooses it (an object before a source), in file order.
std::vector<std::string> module_files(const std::string& path) {
  std::vector<std::string> files;
  Library folder;
  folder.add_folder(path);
  std::unordered_map<std::string, bool> seen;
  for (const std::string& f : folder.files()) {
    const std::string stem = fs::path(f).stem().string();
    if (!seen.emplace(library_fold(stem), true).second) continue;
    if (const std::string* chosen = folder.find(stem, "")) files.push_back(*chosen);
  }
  return files;
}

// A side of the comparison: one module, or the modules of a folder by
// folded name (an object before a source of the same name).
struct Side {
  std::vector<ModuleInterface> modules;
  bool failed = false;
};

Side read_side(const std::string& path) {
  Side side;
  std::error_code ec;
  std::vector<std::string> files;
  if (fs::is_directory(path, ec)) {
    files = module_files(path);
  } else {
    files.push_back(path);
  }
  for (const std::string& f : files) {
    ModuleInterface m = read_interface(f);
    take_source_lines(m);
    if (!m.read) {
      std::fprintf(stderr, "rzlobj: %s: %s\n", f.c_str(), m.problem.c_str());
      side.failed = true;
      continue;
    }
    side.modules.push_back(std::move(m));
  }
  return side;
}

// For `--callers`: who places which module, by folded name.
std::unordered_map<std::string, std::vector<std::string>> placers(const std::string& folder) {
  std::unordered_map<std::string, std::vector<std::string>> by_callee;
  for (const std::string& file : module_files(folder)) {
    for (const PartCall& call : module_part_calls(file)) {
      if (call.module.empty()) continue;
      by_callee[library_fold(call.module)].push_back(file + " #" + std::to_string(call.identity));
    }
  }
  return by_callee;
}

}  // namespace

int run_interface(const std::string& old_path, const std::string& new_path, InterfaceFormat format,
                  ChangeClass fail_on, const std::string& callers) {
  const Side old_side = read_side(old_path);
  const Side new_side = read_side(new_path);
  if (old_side.failed || new_side.failed) return OBJ_EXIT_UNREADABLE;
  // Two single modules are compared whatever their names; folders match
  // modules by name.
  std::vector<InterfaceChange> changes;
  std::error_code ec;
  const bool folders = fs::is_directory(old_path, ec) || fs::is_directory(new_path, ec);
  if (!folders) {
    changes = compare_interfaces(&old_side.modules.front(), &new_side.modules.front());
  } else {
    std::map<std::string, std::pair<const ModuleInterface*, const ModuleInterface*>> by_name;
    for (const ModuleInterface& m : old_side.modules) by_name[library_fold(m.name)].first = &m;
    for (const ModuleInterface& m : new_side.modules) by_name[library_fold(m.name)].second = &m;
    for (const auto& [name, pair] : by_name)
      for (InterfaceChange& c : compare_interfaces(pair.first, pair.second)) changes.push_back(std::move(c));
  }
  std::unordered_map<std::string, std::vector<std::string>> placed_by;
  if (!callers.empty()) placed_by = placers(callers);
  auto callers_of = [&](const InterfaceChange& c) {
    if (c.cls != ChangeClass::breaking) return std::vector<std::string>{};
    auto at = placed_by.find(library_fold(c.module));
    return at != placed_by.end() ? at->second : std::vector<std::string>{};
  };

  int counts[3] = {0, 0, 0};
  for (const InterfaceChange& c : changes) ++counts[static_cast<int>(c.cls)];
  bool fail = false;
  for (const InterfaceChange& c : changes) fail = fail || c.cls >= fail_on;

  using nlohmann::json;
  if (format == InterfaceFormat::text) {
    for (const InterfaceChange& c : changes) {
      std::printf("%s: %s: %s\n", c.module.c_str(), class_word(c.cls), c.text.c_str());
      if (!callers.empty() && c.cls == ChangeClass::breaking)
        for (const std::string& caller : callers_of(c)) std::printf("  placed by %s\n", caller.c_str());
    }
    std::printf("%zu change%s: %d breaking, %d behaviour, %d compatible\n", changes.size(),
                changes.size() == 1 ? "" : "s",
                counts[static_cast<int>(ChangeClass::breaking)], counts[static_cast<int>(ChangeClass::behaviour)],
                counts[static_cast<int>(ChangeClass::compatible)]);
  } else if (format == InterfaceFormat::json) {
    json list = json::array();
    for (const InterfaceChange& c : changes) {
      json j = {{"module", sy_text_as_utf8(c.module)}, {"class", class_word(c.cls)}, {"text", sy_text_as_utf8(c.text)}};
      if (!c.file.empty()) j["file"] = sy_text_as_utf8(c.file);
      if (c.line > 0) j["line"] = c.line;
      if (!callers.empty() && c.cls == ChangeClass::breaking) {
        json by = json::array();
        for (const std::string& caller : callers_of(c)) by.push_back(sy_text_as_utf8(caller));
        j["callers"] = by;
      }
      list.push_back(j);
    }
    json out = {{"changes", list},
                {"breaking", counts[static_cast<int>(ChangeClass::breaking)]},
                {"behaviour", counts[static_cast<int>(ChangeClass::behaviour)]},
                {"compatible", counts[static_cast<int>(ChangeClass::compatible)]}};
    std::printf("%s\n", out.dump(2, ' ', false, json::error_handler_t::replace).c_str());
  } else {
    constexpr ChangeClass CLASSES[] = {ChangeClass::breaking, ChangeClass::behaviour, ChangeClass::compatible};
    json rules = json::array();
    for (ChangeClass cls : CLASSES) {
      const char* text = cls == ChangeClass::breaking    ? "The change breaks modules that place this one."
                         : cls == ChangeClass::behaviour ? "Callers that leave a parameter out get another value."
                                                         : "Callers go on working as before.";
      rules.push_back({{"id", class_word(cls)}, {"shortDescription", {{"text", text}}}});
    }
    json results = json::array();
    for (const InterfaceChange& c : changes) {
      json r = {{"ruleId", class_word(c.cls)},
                {"ruleIndex", static_cast<int>(ChangeClass::breaking) - static_cast<int>(c.cls)},
                {"level", c.cls == ChangeClass::breaking    ? "error"
                          : c.cls == ChangeClass::behaviour ? "warning"
                                                            : "note"},
                {"message", {{"text", sy_text_as_utf8(c.module + ": " + c.text)}}}};
      if (!c.file.empty()) {
        json physical = {{"artifactLocation", {{"uri", sy_path_as_uri(c.file)}}}};
        if (c.line > 0) physical["region"] = {{"startLine", c.line}};
        r["locations"] = json::array({{{"physicalLocation", physical}}});
      }
      results.push_back(r);
    }
    json run = {{"tool", {{"driver", {{"name", "rzlobj"}, {"rules", rules}}}}}, {"results", results}};
    json log = {{"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
                {"version", "2.1.0"},
                {"runs", json::array({run})}};
    std::printf("%s\n", log.dump(2, ' ', false, json::error_handler_t::replace).c_str());
  }
  return fail ? OBJ_EXIT_PROBLEMS : OBJ_EXIT_SOUND;
}

}  // namespace rzl
