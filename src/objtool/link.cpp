// rzlobj link: a set of object modules as the CAD system will see them.
//
// Every PART call is resolved by the placed module's name; what cannot
// work is a problem (exit 1): a name no object holds, two objects holding
// one module, an object whose file name is not its module's name, and a
// call whose arguments the placed module's parameters cannot take. Modules
// that place themselves, directly or through others, are notes.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <unordered_set>

#include "compile/object_read.h"
#include "base/encoding.h"
#include "base/jobs.h"
#include "base/platform.h"
#include "base/read_file.h"
#include "objtool/library.h"

namespace rzl {

namespace {

// "parameter 2 'dia' (FLOAT)"
std::string param_words(const InterfaceParam& p, std::int32_t index) {
  return "parameter " + std::to_string(index + 1) + " " + p.name + " (" + (p.by_reference ? "VAR " : "") + p.type +
         ")";
}

std::uint8_t fold_byte(char c) { return static_cast<std::uint8_t>(library_fold_byte(c)); }

bool folded_equal(std::string_view a, std::string_view b) {
  if (a == b) return true;
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (fold_byte(a[k]) != fold_byte(b[k])) return false;
  return true;
}

// FNV-1a over the folded bytes: a name is hashed as it is, without a
// folded copy.
std::uint64_t folded_hash(std::string_view name) {
  std::uint64_t h = 14695981039346656037ull;
  for (char c : name) {
    h ^= fold_byte(c);
    h *= 1099511628211ull;
  }
  return h;
}

// The modules by folded name: open addressing over a table at least twice
// the number of modules, each slot a module's index (-1 free) and its
// name's hash. The names are the modules' own, not copies.
class ModulesByName {
 public:
  explicit ModulesByName(const std::vector<LinkedModule>& modules) : modules_(modules) {
    std::size_t size = 16;
    while (size < 2 * modules.size()) size *= 2;
    slots_.assign(size, Slot{});
  }
  // The first module added under `name`'s folded form; adds `k` when
  // there is none (and returns it).
  std::int32_t add(std::string_view name, std::int32_t k) {
    const std::uint64_t h = folded_hash(name);
    Slot& s = probe(name, h);
    if (s.module < 0) s = {h, k};
    return s.module;
  }
  // The module named `name` in any case; -1 for none.
  std::int32_t find(std::string_view name) {
    return probe(name, folded_hash(name)).module;
  }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::int32_t module = -1;
  };
  Slot& probe(std::string_view name, std::uint64_t h) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = h & mask;; at = (at + 1) & mask) {
      Slot& s = slots_[at];
      if (s.module < 0) return s;
      if (s.hash == h && folded_equal(modules_[static_cast<std::size_t>(s.module)].iface.name, name)) return s;
    }
  }
  const std::vector<LinkedModule>& modules_;
  std::vector<Slot> slots_;
};

// Tarjan's strongly connected components over the resolved calls (callee
// -1 is none), without recursion: every module and call is visited once.
std::vector<std::vector<std::int32_t>> cycles_of(const LinkResult& r) {
  const auto n = static_cast<std::int32_t>(r.modules.size());
  std::vector<std::int32_t> index(r.modules.size(), -1);
  std::vector<std::int32_t> low(r.modules.size(), 0);
  std::vector<bool> on_stack(r.modules.size(), false);
  std::vector<std::int32_t> stack;
  std::vector<std::vector<std::int32_t>> components;
  std::int32_t next = 0;
  struct Frame {
    std::int32_t v;
    std::size_t edge;
  };
  std::vector<Frame> frames;
  const auto callees = [&](std::int32_t v) { return r.callees_of(static_cast<std::size_t>(v)); };
  for (std::int32_t root = 0; root < n; ++root) {
    if (index[root] >= 0) continue;
    frames.push_back({root, 0});
    index[root] = low[root] = next++;
    stack.push_back(root);
    on_stack[root] = true;
    while (!frames.empty()) {
      Frame& f = frames.back();
      const std::span<const std::int32_t> out = callees(f.v);
      if (f.edge < out.size()) {
        const std::int32_t w = out[f.edge++];
        if (w < 0) continue;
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
      const std::span<const std::int32_t> own = callees(v);
      const bool self = std::find(own.begin(), own.end(), v) != own.end();
      if (component.size() > 1 || self) components.push_back(std::move(component));
    }
  }
  return components;
}

// One cycle through the members of a component, from its first module in
// file order back to it: a breadth-first search inside the component.
// `parent` holds -1 for every module outside the component, before and
// after: shared by the searches, so that all of them together take time
// linear in the modules and calls.
std::vector<std::int32_t> cycle_path(const LinkResult& r, const std::vector<std::int32_t>& component,
                                     std::vector<std::int32_t>& parent) {
  const std::int32_t start = *std::min_element(component.begin(), component.end());
  for (std::int32_t v : component) parent[static_cast<std::size_t>(v)] = -2;  // in it, not reached yet
  std::vector<std::int32_t> path{start, start};
  std::vector<std::int32_t> queue{start};
  bool found = false;
  for (std::size_t k = 0; k < queue.size() && !found; ++k) {
    const std::int32_t v = queue[k];
    for (std::int32_t w : r.callees_of(static_cast<std::size_t>(v))) {
      if (w < 0 || parent[static_cast<std::size_t>(w)] == -1) continue;
      if (w == start) {
        path.resize(1);
        for (std::int32_t u = v; u != start; u = parent[static_cast<std::size_t>(u)]) path.push_back(u);
        std::reverse(path.begin() + 1, path.end());
        path.push_back(start);
        found = true;
        break;
      }
      if (parent[static_cast<std::size_t>(w)] == -2) {
        parent[static_cast<std::size_t>(w)] = v;
        queue.push_back(w);
      }
    }
  }
  for (std::int32_t v : component) parent[static_cast<std::size_t>(v)] = -1;
  return path;
}

// The file name without folder and extension, as std::filesystem's stem()
// takes it, without building a path.
std::string_view file_stem(std::string_view file) {
  // After the last of '/' and '\\' that separates folders here.
  std::size_t start = 0;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
  for (char separator : {'/', '\\'}) {
    if (!sy_is_path_separator(separator)) continue;
    if (const std::uint8_t* at = sy_find_last(bytes, static_cast<std::uint8_t>(separator), file.size()))
      start = std::max(start, static_cast<std::size_t>(at - bytes) + 1);
  }
  const std::string_view name = file.substr(start);
  if (name == "." || name == "..") return name;
  const std::size_t dot = name.rfind('.');
  return dot == 0 || dot == std::string_view::npos ? name : name.substr(0, dot);
}

}  // namespace

LinkResult link_modules(std::vector<LinkedModule> modules) {
  LinkResult r;
  r.modules = std::move(modules);
  const auto n = static_cast<std::int32_t>(r.modules.size());
  ModulesByName by_name(r.modules);
  for (std::int32_t k = 0; k < n; ++k) {
    LinkedModule& m = r.modules[static_cast<std::size_t>(k)];
    const std::int32_t first_index = by_name.add(m.iface.name, k);
    if (first_index != k) {
      const LinkedModule& first = r.modules[static_cast<std::size_t>(first_index)];
      r.problems.push_back({LinkProblemKind::duplicate, k, -1, -1, first_index,
                            m.file + ": module " + m.iface.name + " is held by " + first.file + " too"});
    }
    const std::string_view stem = file_stem(m.file);
    if (!folded_equal(stem, m.iface.name))
      r.problems.push_back({LinkProblemKind::file_name, k, -1, -1, -1,
                            m.file + ": holds module " + m.iface.name + ", but the file is named " +
                                std::string(stem)});
  }
  std::vector<bool> placed(r.modules.size(), false);
  r.first_callee.reserve(r.modules.size() + 1);
  r.first_callee.push_back(0);
  for (const LinkedModule& m : r.modules) r.first_callee.push_back(r.first_callee.back() + m.calls.size());
  r.callees.assign(r.first_callee.back(), -1);
  for (std::int32_t k = 0; k < n; ++k) {
    LinkedModule& m = r.modules[static_cast<std::size_t>(k)];
    std::int32_t* const callees = r.callees.data() + r.first_callee[static_cast<std::size_t>(k)];
    for (std::size_t c = 0; c < m.calls.size(); ++c) {
      const PartCall& call = m.calls[c];
      ++r.call_count;
      if (call.module.empty()) continue;  // a name computed when placed
      // Made only for a problem to tell.
      const auto where_of = [&] { return m.file + ": #" + std::to_string(call.identity) + ": PART " + call.module; };
      const auto ci = static_cast<std::int32_t>(c);
      const std::int32_t callee_index = by_name.find(call.module);
      if (callee_index < 0) {
        r.problems.push_back(
            {LinkProblemKind::unresolved, k, ci, -1, -1, where_of() + ": no object holds module " + call.module});
        continue;
      }
      callees[c] = callee_index;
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
  std::vector<std::int32_t> parent(r.modules.size(), -1);
  for (const std::vector<std::int32_t>& component : cycles_of(r))
    r.cycles.push_back(cycle_path(r, component, parent));
  // Each cycle starts at its component's first module, which no other
  // starts at: ordered by that module.
  std::sort(r.cycles.begin(), r.cycles.end(),
            [](const std::vector<std::int32_t>& a, const std::vector<std::int32_t>& b) { return a[0] < b[0]; });
  for (std::int32_t k = 0; k < n; ++k)
    if (!placed[static_cast<std::size_t>(k)]) r.unused.push_back(k);
  return r;
}

std::vector<std::string> object_files(const std::vector<std::string>& paths) {
  std::vector<std::string> files;
  files.reserve(paths.size());
  for (const std::string& path : paths) {
    if (!sy_is_folder(path)) {
      files.push_back(path);
      continue;
    }
    Library::list_object_files(path, files);
  }
  return files;
}

GatheredModules gather_modules(std::vector<std::string> files, unsigned threads) {
  GatheredModules g;
  // The files are read and scanned by the bounded reader on the threads
  // (which reads only the bytes and the built-in table obj_init filled
  // before they start); the full check, when the scan leaves a module to
  // it, loads the module into program memory, so it runs here, as do the
  // results, file by file in the list's order. Each file is read into the
  // buffer of the ring the file `AHEAD` before it had: kept from file to
  // file, so grown seldom, and never many.
  constexpr std::size_t AHEAD = 256;
  struct Read {
    std::vector<std::uint8_t> bytes;
    bool ok = false;
    bool scanned = false;  // the bounded reader decided: `iface` and `calls` hold its result
    ModuleInterface iface;
    std::vector<PartCall> calls;
  };
  const bool ready = obj_init() == 0;
  std::vector<Read> ring(std::min(files.size(), AHEAD));
  OrderedJobs jobs(
      files.size(), threads,
      [&files, &ring, ready](std::size_t k) {
        Read& read = ring[k % AHEAD];
        read.ok = sy_read_file(files[k], SY_READ_LIMIT, read.bytes, nullptr, FileKinds::any);
        read.scanned = ready && read.ok &&
                       read_object_scanned(files[k], read.bytes, read.iface, &read.calls, false);  // link shows no default
      },
      AHEAD);
  g.modules.reserve(files.size());
  for (std::size_t k = 0; k < files.size(); ++k) {
    jobs.wait(k);
    Read& read = ring[k % AHEAD];
    if (!read.ok) {
      g.problems.push_back("rzlobj: " + files[k] + ": cannot read");
      g.status = 2;
      continue;
    }
    // Read in place; taken back when it is no module.
    LinkedModule& m = g.modules.emplace_back();
    if (read.scanned) {
      m.iface = std::move(read.iface);
      m.calls = std::move(read.calls);
    } else {
      m.iface = read_object_checked(files[k], read.bytes, &m.calls);
    }
    m.file = std::move(files[k]);  // the list's path is the module's from now on
    if (!m.iface.read) {
      g.problems.push_back("rzlobj: " + m.file + ": " + m.iface.problem);
      g.status = std::max(g.status, obj_not_a_module(read.bytes).empty() ? 1 : 2);
      g.modules.pop_back();
    }
  }
  return g;
}

namespace {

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
  for (std::size_t k = 0; k < r.modules.size(); ++k) {
    const LinkedModule& m = r.modules[k];
    const std::span<const std::int32_t> callees = r.callees_of(k);
    for (std::size_t c = 0; c < m.calls.size(); ++c) {
      const PartCall& call = m.calls[c];
      if (call.module.empty()) continue;
      const std::string to =
          callees[c] >= 0 ? r.modules[static_cast<std::size_t>(callees[c])].iface.name : call.module;
      if (callees[c] < 0 && missing_seen.insert(to).second) missing.push_back(to);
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
  for (std::size_t k = 0; k < r.modules.size(); ++k)
    for (std::int32_t callee : r.callees_of(k))
      if (callee >= 0 && placed_seen.insert(std::to_string(callee) + '\0' + r.modules[k].iface.name).second)
        placed_by[static_cast<std::size_t>(callee)].push_back(r.modules[k].iface.name);
  for (std::size_t k = 0; k < r.modules.size(); ++k) {
    const LinkedModule& m = r.modules[k];
    const std::span<const std::int32_t> callees = r.callees_of(k);
    json places = json::array();
    for (std::size_t c = 0; c < m.calls.size(); ++c) {
      const PartCall& call = m.calls[c];
      json file = callees[c] >= 0 ? json(sy_text_as_utf8(r.modules[static_cast<std::size_t>(callees[c])].file))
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
  // Kept to the end of the process: rzlobj ends without freeing it bit by
  // bit.
  static LinkResult r;
  std::vector<std::string> files = object_files(paths);
  // A thread is worth starting for a few dozen files; beyond eight the
  // system's own work of opening files, which does not run much faster
  // side by side, leaves nothing to gain.
  const unsigned threads = files.size() < 32 ? 1 : sy_job_threads(8);
  GatheredModules gathered = gather_modules(std::move(files), threads);
  for (const std::string& problem : gathered.problems) std::fprintf(stderr, "%s\n", problem.c_str());
  int status = gathered.status;
  r = link_modules(std::move(gathered.modules));
  switch (format) {
    case LinkFormat::text: print_text(r, unused); break;
    case LinkFormat::json: print_json(r, unused); break;
    case LinkFormat::dot: print_dot(r); break;
  }
  if (!r.problems.empty()) status = std::max(status, 1);
  return status;
}

}  // namespace rzl
