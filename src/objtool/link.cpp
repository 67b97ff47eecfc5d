// rzlobj link: a set of object modules as the CAD system will see them.
//
// Every PART call is resolved by the placed module's name; what cannot
// work is a problem (exit 1): a name no object holds, two objects holding
// one module, an object whose file name is not its module's name, and a
// call whose arguments the placed module's parameters cannot take. Modules
// that place themselves, directly or through others, are notes.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "compile/object_read.h"
#include "base/encoding.h"
#include "base/platform.h"
#include "base/read_file.h"
#include "objtool/library.h"

namespace rzl {

namespace fs = std::filesystem;

namespace {

// "parameter 2 'dia' (FLOAT)"
std::string param_words(const InterfaceParam& p, std::int32_t index) {
  return "parameter " + std::to_string(index + 1) + " " + p.name + " (" + (p.by_reference ? "VAR " : "") + p.type +
         ")";
}

// Tarjan's strongly connected components, without recursion: every
// module and call is visited once.
std::vector<std::vector<std::int32_t>> cycles_of(const std::vector<std::vector<std::int32_t>>& edges) {
  const auto n = static_cast<std::int32_t>(edges.size());
  std::vector<std::int32_t> index(edges.size(), -1);
  std::vector<std::int32_t> low(edges.size(), 0);
  std::vector<bool> on_stack(edges.size(), false);
  std::vector<std::int32_t> stack;
  std::vector<std::vector<std::int32_t>> components;
  std::int32_t next = 0;
  struct Frame {
    std::int32_t v;
    std::size_t edge;
  };
  for (std::int32_t root = 0; root < n; ++root) {
    if (index[root] >= 0) continue;
    std::vector<Frame> frames{{root, 0}};
    index[root] = low[root] = next++;
    stack.push_back(root);
    on_stack[root] = true;
    while (!frames.empty()) {
      Frame& f = frames.back();
      if (f.edge < edges[f.v].size()) {
        const std::int32_t w = edges[f.v][f.edge++];
        if (index[w] < 0) {
          index[w] = low[w] = next++;
          stack.push_back(w);
          on_stack[w] = true;
          frames.push_back({w, 0});
        } else if (on_stack[w]) {
          low[f.v] = std::min(low[f.v], index[w]);
        }
        continue;
      }
      const std::int32_t v = f.v;
      frames.pop_back();
      if (!frames.empty()) low[frames.back().v] = std::min(low[frames.back().v], low[v]);
      if (low[v] != index[v]) continue;
      std::vector<std::int32_t> component;
      std::int32_t w = -1;
      do {
        w = stack.back();
        stack.pop_back();
        on_stack[w] = false;
        component.push_back(w);
      } while (w != v);
      const bool self = std::find(edges[v].begin(), edges[v].end(), v) != edges[v].end();
      if (component.size() > 1 || self) components.push_back(std::move(component));
    }
  }
  return components;
}

// One cycle through the members of a component, from its first module in
// file order back to it: a breadth-first search inside the component.
std::vector<std::int32_t> cycle_path(const std::vector<std::vector<std::int32_t>>& edges,
                                     std::vector<std::int32_t> component) {
  std::sort(component.begin(), component.end());
  const std::int32_t start = component.front();
  std::unordered_map<std::int32_t, std::int32_t> parent;
  for (std::int32_t v : component) parent[v] = -2;
  std::vector<std::int32_t> queue{start};
  for (std::size_t k = 0; k < queue.size(); ++k) {
    const std::int32_t v = queue[k];
    for (std::int32_t w : edges[v]) {
      auto at = parent.find(w);
      if (at == parent.end()) continue;
      if (w == start) {
        std::vector<std::int32_t> path{start};
        for (std::int32_t u = v; u != start; u = parent[u]) path.push_back(u);
        std::reverse(path.begin() + 1, path.end());
        path.push_back(start);
        return path;
      }
      if (at->second == -2) {
        at->second = v;
        queue.push_back(w);
      }
    }
  }
  return {start, start};
}

// The file name without folder and extension, as std::filesystem's stem()
// takes it, without building a path.
std::string file_stem(std::string_view file) {
  std::size_t start = file.size();
  while (start > 0 && !sy_is_path_separator(file[start - 1])) --start;
  const std::string_view name = file.substr(start);
  if (name == "." || name == "..") return std::string(name);
  const std::size_t dot = name.rfind('.');
  return std::string(dot == 0 || dot == std::string_view::npos ? name : name.substr(0, dot));
}

}  // namespace

LinkResult link_modules(std::vector<LinkedModule> modules) {
  LinkResult r;
  r.modules = std::move(modules);
  const auto n = static_cast<std::int32_t>(r.modules.size());
  std::unordered_map<std::string, std::int32_t> by_name;
  by_name.reserve(r.modules.size());
  for (std::int32_t k = 0; k < n; ++k) {
    LinkedModule& m = r.modules[static_cast<std::size_t>(k)];
    const std::string key = library_fold(m.iface.name);
    auto [at, added] = by_name.try_emplace(key, k);
    if (!added) {
      const LinkedModule& first = r.modules[static_cast<std::size_t>(at->second)];
      r.problems.push_back({LinkProblemKind::duplicate, k, -1, -1, at->second,
                            m.file + ": module " + m.iface.name + " is held by " + first.file + " too"});
    }
    const std::string stem = file_stem(m.file);
    if (library_fold(stem) != key)
      r.problems.push_back({LinkProblemKind::file_name, k, -1, -1, -1,
                            m.file + ": holds module " + m.iface.name + ", but the file is named " + stem});
  }
  std::vector<std::vector<std::int32_t>> edges(r.modules.size());
  std::vector<bool> placed(r.modules.size(), false);
  for (std::int32_t k = 0; k < n; ++k) {
    LinkedModule& m = r.modules[static_cast<std::size_t>(k)];
    m.callees.assign(m.calls.size(), -1);
    for (std::size_t c = 0; c < m.calls.size(); ++c) {
      const PartCall& call = m.calls[c];
      ++r.call_count;
      if (call.module.empty()) continue;  // a name computed when placed
      // Made only for a problem to tell.
      const auto where_of = [&] { return m.file + ": #" + std::to_string(call.identity) + ": PART " + call.module; };
      const auto ci = static_cast<std::int32_t>(c);
      auto at = by_name.find(library_fold(call.module));
      if (at == by_name.end()) {
        r.problems.push_back(
            {LinkProblemKind::unresolved, k, ci, -1, -1, where_of() + ": no object holds module " + call.module});
        continue;
      }
      const std::int32_t callee_index = at->second;
      m.callees[c] = callee_index;
      edges[static_cast<std::size_t>(k)].push_back(callee_index);
      if (callee_index != k) placed[static_cast<std::size_t>(callee_index)] = true;
      const LinkedModule& callee = r.modules[static_cast<std::size_t>(callee_index)];
      for (const CallProblem& p : check_part_call(callee.iface, call)) {
        const ArgFact& arg = call.args[static_cast<std::size_t>(p.argument)];
        const std::string at_arg = where_of() + ": argument " + std::to_string(p.argument + 1) + ": ";
        if (p.kind == CallProblemKind::too_many) {
          r.problems.push_back({LinkProblemKind::too_many, k, ci, p.argument, callee_index,
                                at_arg + std::to_string(call.args.size()) + " arguments, but " + callee.iface.name +
                                    " (" + callee.file + ") takes " + std::to_string(callee.iface.params.size())});
          continue;
        }
        const InterfaceParam& param = callee.iface.params[static_cast<std::size_t>(p.argument)];
        if (p.kind == CallProblemKind::needs_variable) {
          r.problems.push_back({LinkProblemKind::needs_variable, k, ci, p.argument, callee_index,
                                at_arg + param_words(param, p.argument) + " of " + callee.iface.name + " (" +
                                    callee.file + ") needs a variable"});
        } else {
          r.problems.push_back({LinkProblemKind::type, k, ci, p.argument, callee_index,
                                at_arg + param_words(param, p.argument) + " of " + callee.iface.name + " (" +
                                    callee.file + ") cannot take " + arg.type});
        }
      }
    }
  }
  for (std::vector<std::int32_t>& component : cycles_of(edges))
    r.cycles.push_back(cycle_path(edges, std::move(component)));
  std::sort(r.cycles.begin(), r.cycles.end());
  for (std::int32_t k = 0; k < n; ++k)
    if (!placed[static_cast<std::size_t>(k)]) r.unused.push_back(k);
  return r;
}

std::vector<std::string> object_files(const std::vector<std::string>& paths) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const std::string& path : paths) {
    if (!fs::is_directory(path, ec)) {
      files.push_back(path);
      continue;
    }
    Library::list_object_files(path, files);
  }
  return files;
}

namespace {

// The whole file into `buffer` (kept from file to file, so grown seldom).
bool read_bytes(const std::string& path, std::vector<std::uint8_t>& buffer, std::span<const std::uint8_t>& bytes) {
  const bool ok = sy_read_file(path, SY_READ_LIMIT, buffer, nullptr, FileKinds::any);
  bytes = std::span<const std::uint8_t>(buffer.data(), buffer.size());
  return ok;
}

std::string dot_name(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void print_dot(const LinkResult& r) {
  std::printf("digraph library {\n");
  for (const LinkedModule& m : r.modules) std::printf("  %s;\n", dot_name(m.iface.name).c_str());
  std::vector<std::string> missing;  // in the order first met
  std::unordered_set<std::string> missing_seen;
  for (const LinkedModule& m : r.modules) {
    for (std::size_t c = 0; c < m.calls.size(); ++c) {
      const PartCall& call = m.calls[c];
      if (call.module.empty()) continue;
      const std::string to = m.callees[c] >= 0 ? r.modules[static_cast<std::size_t>(m.callees[c])].iface.name
                                               : call.module;
      if (m.callees[c] < 0 && missing_seen.insert(to).second) missing.push_back(to);
      std::printf("  %s -> %s [label=\"#%u\"];\n", dot_name(m.iface.name).c_str(), dot_name(to).c_str(),
                  call.identity);
    }
  }
  for (const std::string& name : missing) std::printf("  %s [style=dashed];\n", dot_name(name).c_str());
  std::printf("}\n");
}

const char* kind_word(LinkProblemKind kind) {
  switch (kind) {
    case LinkProblemKind::unresolved: return "unresolved";
    case LinkProblemKind::duplicate: return "duplicate";
    case LinkProblemKind::file_name: return "file-name";
    case LinkProblemKind::too_many: return "too-many-arguments";
    case LinkProblemKind::type: return "argument-type";
    case LinkProblemKind::needs_variable: return "needs-variable";
  }
  return "";
}

std::string cycle_text(const LinkResult& r, const std::vector<std::int32_t>& cycle) {
  std::string text;
  for (std::int32_t k : cycle) text += (text.empty() ? "" : " -> ") + r.modules[static_cast<std::size_t>(k)].iface.name;
  return text;
}

void print_json(const LinkResult& r, bool unused) {
  using nlohmann::json;
  json modules = json::array();
  // Who places each module, each name once, in the order first met: a set
  // of (placed module, name) pairs keeps a much placed module linear.
  std::vector<std::vector<std::string>> placed_by(r.modules.size());
  std::unordered_set<std::string> placed_seen;
  for (const LinkedModule& m : r.modules)
    for (std::int32_t callee : m.callees)
      if (callee >= 0 && placed_seen.insert(std::to_string(callee) + '\0' + m.iface.name).second)
        placed_by[static_cast<std::size_t>(callee)].push_back(m.iface.name);
  for (std::size_t k = 0; k < r.modules.size(); ++k) {
    const LinkedModule& m = r.modules[k];
    json places = json::array();
    for (std::size_t c = 0; c < m.calls.size(); ++c) {
      const PartCall& call = m.calls[c];
      json file = m.callees[c] >= 0 ? json(sy_text_as_utf8(r.modules[static_cast<std::size_t>(m.callees[c])].file))
                                    : json(nullptr);
      places.push_back({{"id", call.identity},
                        {"module", call.module.empty() ? json(nullptr) : json(sy_text_as_utf8(call.module))},
                        {"arguments", call.args.size()},
                        {"file", file}});
    }
    json by = json::array();
    for (const std::string& name : placed_by[k]) by.push_back(sy_text_as_utf8(name));
    modules.push_back({{"file", sy_text_as_utf8(m.file)},
                       {"module", sy_text_as_utf8(m.iface.name)},
                       {"parameters", m.iface.params.size()},
                       {"places", places},
                       {"placed_by", by}});
  }
  json problems = json::array();
  for (const LinkProblem& p : r.problems) {
    const LinkedModule& m = r.modules[static_cast<std::size_t>(p.module)];
    json problem = {{"kind", kind_word(p.kind)}, {"file", sy_text_as_utf8(m.file)},
                    {"module", sy_text_as_utf8(m.iface.name)}, {"text", sy_text_as_utf8(p.text)}};
    if (p.call >= 0) {
      problem["id"] = m.calls[static_cast<std::size_t>(p.call)].identity;
      problem["places"] = sy_text_as_utf8(m.calls[static_cast<std::size_t>(p.call)].module);
    }
    if (p.argument >= 0) problem["argument"] = p.argument + 1;
    problems.push_back(problem);
  }
  json cycles = json::array();
  for (const std::vector<std::int32_t>& cycle : r.cycles) {
    json names = json::array();
    for (std::int32_t k : cycle) names.push_back(sy_text_as_utf8(r.modules[static_cast<std::size_t>(k)].iface.name));
    cycles.push_back(names);
  }
  json out = {{"modules", modules}, {"problems", problems}, {"cycles", cycles}, {"calls", r.call_count}};
  if (unused) {
    json names = json::array();
    for (std::int32_t k : r.unused) names.push_back(sy_text_as_utf8(r.modules[static_cast<std::size_t>(k)].iface.name));
    out["unused"] = names;
  }
  std::printf("%s\n", out.dump(2, ' ', false, json::error_handler_t::replace).c_str());
}

void print_text(const LinkResult& r, bool unused) {
  for (const LinkProblem& p : r.problems) std::printf("%s\n", p.text.c_str());
  for (const std::vector<std::int32_t>& cycle : r.cycles)
    std::printf("note: %s %s\n", cycle.size() == 2 ? "a module places itself:" : "modules place each other:",
                cycle_text(r, cycle).c_str());
  if (unused)
    for (std::int32_t k : r.unused) {
      const LinkedModule& m = r.modules[static_cast<std::size_t>(k)];
      std::printf("unused: %s (%s)\n", m.iface.name.c_str(), m.file.c_str());
    }
  std::printf("%zu modules, %d PART calls, %zu problems\n", r.modules.size(), r.call_count, r.problems.size());
}

}  // namespace

int run_link(const std::vector<std::string>& paths, LinkFormat format, bool unused) {
  int status = 0;
  // Kept to the end of the process: rzlobj ends without freeing it bit by
  // bit.
  static LinkResult r;
  std::vector<LinkedModule> modules;
  std::vector<std::uint8_t> buffer;
  std::span<const std::uint8_t> bytes;
  std::vector<std::string> files = object_files(paths);
  modules.reserve(files.size());
  for (std::string& file : files) {
    if (!read_bytes(file, buffer, bytes)) {
      std::fprintf(stderr, "rzlobj: %s: cannot read\n", file.c_str());
      status = 2;
      continue;
    }
    LinkedModule m;
    m.file = std::move(file);  // the list's path is the module's from now on
    m.iface = read_object_bounded(m.file, bytes, &m.calls, false);  // link shows no default
    if (!m.iface.read) {
      std::fprintf(stderr, "rzlobj: %s: %s\n", m.file.c_str(), m.iface.problem.c_str());
      status = std::max(status, obj_not_a_module(bytes).empty() ? 1 : 2);
      continue;
    }
    modules.push_back(std::move(m));
  }
  r = link_modules(std::move(modules));
  switch (format) {
    case LinkFormat::text: print_text(r, unused); break;
    case LinkFormat::json: print_json(r, unused); break;
    case LinkFormat::dot: print_dot(r); break;
  }
  if (!r.problems.empty()) status = std::max(status, 1);
  return status;
}

}  // namespace rzl
