// The interface of an object module as one JSON object, the entry of
// rzlobj info --json for one file (docs/rzlobj-info.schema.json); shared by
// rzlobj and the playground.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "compile/compile.h"

#include "compile/object_read.h"

namespace rzl {

// The entry for the module read by obj_info from the file `path`, with the
// modules it places (object_part_calls of compile/library.h).
nlohmann::json obj_info_json(const std::string& path, const ObjInfo& info, const std::vector<PartCall>& places);

}  // namespace rzl
