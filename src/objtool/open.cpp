// Object module files as rzlobj's commands open them, and rzlobj info.
#include "objtool/open.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/read_file.h"
#include "compile/library.h"
#include "compile/object_read.h"
#include "objtool/info_json.h"

namespace rzl {

// Opens object module files in stages and prints the interface of those that pass. obj_read_file
// fills an ObjFile and rejects bytes that are no module, obj_open_sound adds obj_check and turns
// the outcome into an exit status, and obj_run_info does this for each path. The bytes then go
// through obj_load, and obj_info and object_part_calls take no file argument: they depend on that
// load having succeeded first.
bool obj_read_file(const std::string& path, ObjFile& file) {
  file.path = path;
  std::string reason;
  if (!sy_read_file(path, SY_READ_LIMIT, file.bytes, &reason, FileKinds::any)) {
    std::fprintf(stderr, "rzlobj: %s: cannot read: %s\n", path.c_str(), reason.c_str());
    return false;
  }
  const std::string why = obj_not_a_module(file.bytes);
  if (!why.empty()) {
    std::fprintf(stderr, "rzlobj: %s: %s\n", path.c_str(), why.c_str());
    return false;
  }
  return true;
}

int obj_open_sound(const std::string& path, ObjFile& file) {
  if (!obj_read_file(path, file)) return OBJ_EXIT_UNREADABLE;
  const std::vector<ObjProblem> problems = obj_check(file.bytes);
  if (!problems.empty()) {
    std::fprintf(stderr, "rzlobj: %s: offset %lld: %s\n", path.c_str(),
                 static_cast<long long>(problems.front().offset), problems.front().text.c_str());
    return OBJ_EXIT_PROBLEMS;
  }
  return OBJ_EXIT_SOUND;
}

namespace {

void print_info(const std::string& path, const ObjInfo& info, const std::vector<PartCall>& places) {
  std::printf("file: %s\n", path.c_str());
  std::printf("module: %s\n", info.name.c_str());
  std::printf("type: %s\n", obj_type_word(info.type));
  std::printf("attribute: %s\n", obj_attribute_word(info.attribute));
  std::printf("highest id: %u\n", info.highest_id);
  std::printf("data size: %d\n", info.data_size);
  std::printf("compiler: %d.%d%c\n", info.version, info.revision, info.level);
  std::printf("platform: %s %s.%s\n", info.platform.c_str(), info.platform_major.c_str(),
              info.platform_minor.c_str());
  std::printf("parameters: %zu\n", info.params.size());
  for (const ObjParam& p : info.params) {
    if (p.by_reference) {
      std::printf("  VAR %s %s\n", p.type.c_str(), p.name.c_str());
      continue;
    }
    std::string prompt = "\"";
    // A quote inside the prompt is doubled, and the closing quote comes from the format below: Say
    // "hi" prints as "Say ""hi""".
    for (char c : p.prompt) prompt += c == '"' ? std::string("\"\"") : std::string(1, c);
    std::printf("  %s %s := %s > %s\"\n", p.type.c_str(), p.name.c_str(), p.default_text.c_str(),
                prompt.c_str());
  }
  std::printf("places: %zu\n", places.size());
  for (const PartCall& call : places)
    std::printf("  #%u %s, %zu argument%s\n", call.identity, call.module.empty() ? "?" : call.module.c_str(),
                call.args.size(), call.args.size() == 1 ? "" : "s");
}

}  // namespace

// A file that fails is skipped and the rest still run; the result is the largest status met, so
// one unreadable file among sound ones decides it.
int obj_run_info(const std::vector<std::string>& paths, bool json) {
  int status = OBJ_EXIT_SOUND;
  nlohmann::json all = nlohmann::json::array();
  bool first = true;
  for (const std::string& path : paths) {
    ObjFile file;
    if (int st = obj_open_sound(path, file); st != OBJ_EXIT_SOUND) {
      status = std::max(status, st);
      continue;
    }
    ObjInfo info;
    if (obj_load(file.bytes) != 0 || obj_info(info) != 0) {
      std::fprintf(stderr, "rzlobj: %s: cannot read the module\n", path.c_str());
      status = std::max(status, OBJ_EXIT_PROBLEMS);
      continue;
    }
    const std::vector<PartCall> places = object_part_calls();
    if (json) {
      all.push_back(obj_info_json(path, info, places));
    } else {
      // The blank line separates printed modules only: first stays true past skipped files, so
      // output never starts with one.
      if (!first) std::printf("\n");
      print_info(path, info, places);
    }
    first = false;
  }
  // The array is printed even when no file was sound, as []. The replace handler substitutes bytes
  // that are not valid UTF-8, where dump would otherwise throw.
  if (json)
    std::printf("%s\n", all.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
  return status;
}

}  // namespace rzl
