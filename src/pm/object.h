// The object-module writer.
//
// An object module is the module's PM region prefixed with its length:
// 4 bytes N (little-endian), then the N bytes from the module base up to
// top, unchanged. It is written to the path the caller names, by default
// "./" + module name + ".RZO" in the current directory.
//
// The file is first written in full to a fresh temporary file in the same
// directory and then renamed over the target (base/output_file.h), so a
// failed write never leaves a truncated module behind and never destroys an
// older good one, and a reader never finds the file missing.
#pragma once

#include <cstdint>
#include <climits>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "pm/pm.h"

namespace rzl {

// Bytes of the length word that precedes the region in the file.
inline constexpr std::int32_t PM_OBJECT_LENGTH_SIZE = 4;

// The longest module region an object module may hold: the loader places
// it in one area of program memory, whose size is a positive 32-bit number
// of bytes with room for the built-in scope. The compiler refuses a larger
// module (AN9974) and rzlobj check reports one.
inline constexpr std::int32_t PM_MAX_MODULE_LENGTH = INT32_MAX / 2;

// Bytes per write request.
inline constexpr std::int32_t PM_WRITE_CHUNK = 32000;

// The object module's bytes (length word and region) at the current module
// base, as pm_write_module writes them.
Status pm_module_bytes(std::vector<std::uint8_t>& bytes);
// The same bytes without a copy, handed to `take` a piece at a time, in
// order (the length word, then the module as it lies in program memory).
Status pm_module_pieces(const std::function<void(std::string_view piece)>& take);

// `module` is what pm_create_module returned; 0 (no module was created)
// gives PM1011. Otherwise the status of pm_write_module.
Status pm_save_module(PmAddress module, const std::string& path = {});

// Writes the module at the current module base to `path` ("" for
// ./NAME.RZO) and leaves the PM base there. PM2042 (path as context) when the file cannot be created or put in
// place, PM2052 (path as context) when a write falls short; in both cases
// the temporary file is removed and an older file is left as it was. The
// file gets the permissions 0666 less the process's umask, as any
// compiler's output does, also when it replaces an older one.
Status pm_write_module(const std::string& path = {});

// The reverse of the writer: places a module region (the `length` bytes
// after the length word) at the module base, as if the module had just been
// compiled there: the header at address 0, base and module base at its
// first byte; the reader then opens the module scope over the stored
// entries (st_adopt_module). PM0014 when it does not fit PM-A. The bytes
// must have been checked: links are followed as they stand.
Status pm_load_module(const std::uint8_t* region, std::int32_t length);

}  // namespace rzl
