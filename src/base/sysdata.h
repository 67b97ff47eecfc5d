// System identification and the ZANTOR_* directory settings.
//
// SystemData identifies the compiler's version and the platform it runs on.
// It is filled once at start-up, printed by -v and in the listing's page
// header, and copied into the header of every compiled module, so its 68-byte
// little-endian layout is part of the object-module format:
//
//   offset size field
//        0    2 reserved (0)
//        2    2 version (1)
//        4    2 revision (15)
//        6    1 level letter ('a')
//        7   21 reserved (zero)
//       28   16 platform name, zero-terminated, zero bytes after it
//       44    2 reserved (0)
//       46    9 platform major version, decimal text, zero-terminated
//       55    9 platform minor version, decimal text, zero-terminated
//       64    4 reserved (0)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/platform.h"
#include "base/status.h"

namespace rzl {

inline constexpr std::int16_t SY_VERSION = 1;
inline constexpr std::int16_t SY_REVISION = 15;
inline constexpr char SY_LEVEL = 'a';
inline constexpr std::size_t SY_RECORD_SIZE = 68;

// Field offsets and text sizes of the record (see the table above).
inline constexpr std::size_t SY_AT_RESERVED0 = 0;
inline constexpr std::size_t SY_AT_VERSION = 2;
inline constexpr std::size_t SY_AT_REVISION = 4;
inline constexpr std::size_t SY_AT_LEVEL = 6;
inline constexpr std::size_t SY_AT_RESERVED1 = 7;
inline constexpr std::size_t SY_AT_PLATFORM = 28;
inline constexpr std::size_t SY_PLATFORM_SIZE = 16;
inline constexpr std::size_t SY_AT_RESERVED2 = 44;
inline constexpr std::size_t SY_AT_MAJOR = 46;
inline constexpr std::size_t SY_AT_MINOR = 55;
inline constexpr std::size_t SY_VERSION_TEXT_SIZE = 9;
inline constexpr std::size_t SY_AT_RESERVED3 = 64;

// The fields in layout order. Never write this struct to a file or into PM
// as a block: use sy_encode_system_data, which fixes the byte order.
struct SystemData {
  std::int16_t reserved0 = 0;
  std::int16_t version = SY_VERSION;
  std::int16_t revision = SY_REVISION;
  char level = SY_LEVEL;
  std::array<char, 21> reserved1{};
  std::array<char, 16> platform{};     // zero-terminated
  std::int16_t reserved2 = 0;
  std::array<char, 9> major_version{};  // decimal text, at most 8 digits
  std::array<char, 9> minor_version{};  // decimal text, at most 8 digits
  std::array<char, 4> reserved3{};
};

// Fills the process-wide record: fixed version, revision and level; the
// platform name and the two version numbers of the running kernel, each cut
// to its field. Always 0.
Status sy_init_system_data();

// The process-wide record (read-only for everybody but start-up).
const SystemData& sy_system_data();

// The 68 bytes of `data` in object-file order (little-endian numbers).
void sy_encode_system_data(const SystemData& data, std::uint8_t* out68);
// The inverse: reads the 68 bytes back into a record.
void sy_decode_system_data(const std::uint8_t* in68, SystemData& data);

// Directory settings. Index 0 is ZANTOR_ERM, the message-file directory;
// the table holds thirteen rows (0 to 12).
inline constexpr int SY_ENV_ERM = 0;
inline constexpr int SY_ENV_COUNT = 13;
inline constexpr std::size_t SY_ENV_VALUE_MAX = 131;  // characters of a value

// Every returned directory ends in this platform's SY_DIR_SEPARATOR
// (base/platform.h).

// The value of the setting `name`, or nullptr: the user's own setting
// where the platform has a store of them (on Windows the "Environment"
// registry key), else the process environment's. A value longer than
// SY_ENV_VALUE_MAX characters counts as not found. The text lives in a
// static buffer that the next call overwrites.
const char* sy_env_value(const char* name);

// The directory of row `index`, ending in SY_DIR_SEPARATOR (appended when
// the setting lacks it; an empty setting gives "/"), or nullptr when the
// index is outside 0 to 12. When the setting is absent the default is used:
// <folder of the running program>/../share/zantor/<sub>/ (ZANTOR_ERM: erm/).
// The text lives in a static buffer that the next call overwrites.
const char* sy_env_dir(int index);

// The folder of the tools' documents, ending in a separator: <folder of
// the running program>/../share/doc/rzlc/, made absolute and without its
// "..". Where an installation (and the build tree) puts README.md and the
// documents of docs/.
std::string sy_doc_dir();

// Remembers how the program was invoked (argv[0]); used to find the
// program's folder when the running executable cannot be asked directly.
void sy_set_program_path(const char* argv0);

// The setting's name of row `index` ("ZANTOR_ERM", ...), or nullptr.
const char* sy_env_name(int index);

// Where the file name at the end of `path` begins: past the last path
// separator (sy_is_path_separator), 0 when the path names no folder.
std::size_t sy_name_start(std::string_view path);

// Where the last extension of the file name at the end of `path` begins
// (its point), or npos when the name has none. A point that begins the
// name (".profile") starts no extension.
std::size_t sy_extension_point(std::string_view path);

// The path of `name` in folder `dir`: a '/' between them unless `dir` ends
// in a separator already.
std::string sy_in_folder(std::string_view dir, std::string_view name);

}  // namespace rzl
