// System identification record and the ZANTOR_* directory settings.
#include "base/sysdata.h"

#include "base/platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

namespace rzl {

namespace {

// Keeps one process-wide state: the identification record, the invocation path and two result
// buffers. A directory lookup goes from a table row to the user's own setting, then the process
// environment, then a default built from the program's folder. The record is turned into its byte
// form and back field by field, through helpers that fix the byte order. The lookups return
// pointers into the shared state, so a caller copies any text it needs beyond the next lookup.
struct EnvRow {
  const char* name;
  const char* sub;  // below <prefix>/share/zantor/
};

// A row's position is the index callers pass, so the order must not change. The folders are
// written with '/' and end in it; the separators are converted on use, and the last one ends the
// default directory.
constexpr std::array<EnvRow, SY_ENV_COUNT> ENV_TABLE{{
    {"ZANTOR_ERM", "erm/"},
    {"ZANTOR_DOC", "doc/"},
    {"ZANTOR_PID", "pid/"},
    {"ZANTOR_MDF", "mdf/english/"},
    {"ZANTOR_LIB", "lib/"},
    {"ZANTOR_TMP", "tmp/"},
    {"ZANTOR_FNT", "cnf/fnt/"},
    {"ZANTOR_ICO", "cnf/ico/"},
    {"ZANTOR_PLT", "cnf/plt/"},
    {"ZANTOR_PRD", "app/"},
    {"ZANTOR_TOL", "cnf/tol/"},
    {"ZANTOR_INI", "cnf/ini/english/"},
    {"ZANTOR_SND", "cnf/snd/"},
}};

struct SysState {
  SystemData data;
  std::string program_path;                         // argv[0]
  std::array<char, SY_ENV_VALUE_MAX + 1> value{};   // sy_env_value's result
  std::string dir;                                  // sy_env_dir's result
};
SysState g_sys;

// Copies `text` into a zero-terminated field, cut to leave room for the zero.
template <std::size_t N>
void put_text(std::array<char, N>& field, std::string_view text) {
  // Clearing the whole field first leaves zeros after the text, which the encoded record needs.
  // `text` must therefore not lie inside `field`.
  field.fill('\0');
  std::size_t n = std::min(text.size(), N - 1);
  std::memcpy(field.data(), text.data(), n);
}

// Folder of the running program, ending in a separator.
std::string program_folder() {
  const std::string path = sy_os_program_file(g_sys.program_path);
  // `end` stops just past the last separator: "/opt/bin/rzlc" gives 9 and so "/opt/bin/". A bare
  // name gives the current folder.
  std::size_t end = path.size();
  while (end > 0 && !sy_is_path_separator(path[end - 1])) --end;
  if (end == 0) return std::string(".") + SY_DIR_SEPARATOR;
  return path.substr(0, end);
}

// `sub` ("mdf/english/") with this platform's separator.
std::string with_separators(std::string_view sub) {
  std::string s(sub);
  for (char& c : s)
    if (c == '/') c = SY_DIR_SEPARATOR;
  return s;
}

void put16(std::uint8_t* out, std::size_t at, std::int16_t v) {
  // Unsigned, so the shift brings in no sign bits: -2 is 0xfffe and is stored as fe, ff.
  auto u = static_cast<std::uint16_t>(v);
  out[at] = static_cast<std::uint8_t>(u & 0xff);
  out[at + 1] = static_cast<std::uint8_t>(u >> 8);
}

std::int16_t get16(const std::uint8_t* in, std::size_t at) {
  return static_cast<std::int16_t>(in[at] | (in[at + 1] << 8));
}

// The length comes from the field's type, so resizing an array in SystemData also changes how many
// bytes are copied; the offsets must follow.
template <std::size_t N>
void put_bytes(std::uint8_t* out, std::size_t at, const std::array<char, N>& field) {
  std::memcpy(out + at, field.data(), N);
}

template <std::size_t N>
void get_bytes(const std::uint8_t* in, std::size_t at, std::array<char, N>& field) {
  std::memcpy(field.data(), in + at, N);
}

}  // namespace

Status sy_init_system_data() {
  SystemData d;
  const OsVersion os = sy_os_version();
  put_text(d.platform, os.name);
  const long major = os.major;
  const long minor = os.minor;
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%ld", major);
  put_text(d.major_version, text.data());
  std::snprintf(text.data(), text.size(), "%ld", minor);
  put_text(d.minor_version, text.data());
  g_sys.data = d;
  return 0;
}

const SystemData& sy_system_data() { return g_sys.data; }

// The fields meet without gaps, as 7 + 21 = 28 for the platform name, and `out` needs room for all
// SY_RECORD_SIZE bytes.
void sy_encode_system_data(const SystemData& d, std::uint8_t* out) {
  std::memset(out, 0, SY_RECORD_SIZE);
  put16(out, SY_AT_RESERVED0, d.reserved0);
  put16(out, SY_AT_VERSION, d.version);
  put16(out, SY_AT_REVISION, d.revision);
  out[SY_AT_LEVEL] = static_cast<std::uint8_t>(d.level);
  put_bytes(out, SY_AT_RESERVED1, d.reserved1);
  put_bytes(out, SY_AT_PLATFORM, d.platform);
  put16(out, SY_AT_RESERVED2, d.reserved2);
  put_bytes(out, SY_AT_MAJOR, d.major_version);
  put_bytes(out, SY_AT_MINOR, d.minor_version);
  put_bytes(out, SY_AT_RESERVED3, d.reserved3);
}

// Values are taken as they stand, with no comparison against this build's version. The text fields
// get no zero added: they end in one only if the bytes did.
void sy_decode_system_data(const std::uint8_t* in, SystemData& d) {
  d.reserved0 = get16(in, SY_AT_RESERVED0);
  d.version = get16(in, SY_AT_VERSION);
  d.revision = get16(in, SY_AT_REVISION);
  d.level = static_cast<char>(in[SY_AT_LEVEL]);
  get_bytes(in, SY_AT_RESERVED1, d.reserved1);
  get_bytes(in, SY_AT_PLATFORM, d.platform);
  d.reserved2 = get16(in, SY_AT_RESERVED2);
  get_bytes(in, SY_AT_MAJOR, d.major_version);
  get_bytes(in, SY_AT_MINOR, d.minor_version);
  get_bytes(in, SY_AT_RESERVED3, d.reserved3);
}

std::string sy_doc_dir() {
  std::error_code error;
  // The ".." is removed by text alone, without following links: "/opt/bin/../share/doc/rzlc/"
  // becomes "/opt/share/doc/rzlc/". If no absolute path can be made, the result is empty.
  std::filesystem::path dir = std::filesystem::absolute(program_folder() + with_separators("../share/doc/rzlc/"), error);
  return dir.lexically_normal().string();
}

void sy_set_program_path(const char* argv0) {
  g_sys.program_path = argv0 != nullptr ? argv0 : "";
}

const char* sy_env_name(int index) {
  if (index < 0 || index >= SY_ENV_COUNT) return nullptr;
  return ENV_TABLE[static_cast<std::size_t>(index)].name;
}

const char* sy_env_value(const char* name) {
  // The user's own settings first, then the process environment. A value
  // too long for its buffer counts as absent.
  std::array<char, 132> user{};
  if (sy_os_user_setting(name, user)) {
    put_text(g_sys.value, user.data());
    return g_sys.value.data();
  }
  const char* v = std::getenv(name);
  // 131 characters still fit with their zero; 132 are refused rather than cut, since a cut path
  // would name another folder.
  if (v == nullptr || std::strlen(v) > SY_ENV_VALUE_MAX) return nullptr;
  put_text(g_sys.value, v);
  return g_sys.value.data();
}

const char* sy_env_dir(int index) {
  if (index < 0 || index >= SY_ENV_COUNT) return nullptr;
  const EnvRow& row = ENV_TABLE[static_cast<std::size_t>(index)];
  const char* v = sy_env_value(row.name);
  if (v == nullptr) {
    g_sys.dir = program_folder() + with_separators("../share/zantor/") + with_separators(row.sub);
  } else {
    // Copied out of the value buffer, so a separator can be added even to a value of full length.
    g_sys.dir = v;
    if (g_sys.dir.empty() || !sy_is_path_separator(g_sys.dir.back()))
      g_sys.dir += SY_DIR_SEPARATOR;
  }
  return g_sys.dir.c_str();
}

std::size_t sy_name_start(std::string_view path) {
  for (std::size_t k = path.size(); k > 0; --k)
    if (sy_is_path_separator(path[k - 1])) return k;
  return 0;
}

std::size_t sy_extension_point(std::string_view path) {
  const std::size_t point = path.rfind('.');
  // The point must lie past the name's first character: in "a.d/file" it is at 1 and the name
  // starts at 4, so there is no extension.
  return point != std::string_view::npos && point > sy_name_start(path) ? point
                                                                         : std::string_view::npos;
}

// An empty `dir` gives `name` alone, as a leading '/' would make it a path from the root.
std::string sy_in_folder(std::string_view dir, std::string_view name) {
  std::string path(dir);
  // '/' separates folders on every platform.
  if (!path.empty() && !sy_is_path_separator(path.back())) path += '/';
  path += name;
  return path;
}

}  // namespace rzl
