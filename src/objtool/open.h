// Object module files as rzlobj's commands open them, and rzlobj info;
// shared by rzlobj and the playground, which runs rzlobj info in the page.
// Each prints why a file cannot be used on standard error, in rzlobj's
// words, and gives rzlobj's exit status (OBJ_EXIT_... of
// compile/object_read.h). Program memory is set up (obj_init) first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rzl {

struct ObjFile {
  std::string path;
  std::vector<std::uint8_t> bytes;
};

// Reads the file and makes sure it is an object module at all; prints why
// not and gives false otherwise.
bool obj_read_file(const std::string& path, ObjFile& file);

// Reads and checks it; prints the first problem of a module that is not
// sound. OBJ_EXIT_SOUND when it is.
int obj_open_sound(const std::string& path, ObjFile& file);

// rzlobj info [--json] PATH...: the interface of each sound module, as
// text or as one JSON array (docs/rzlobj-info.schema.json).
int obj_run_info(const std::vector<std::string>& paths, bool json);

}  // namespace rzl
