// The object-module writer: the region of the module, byte for byte.
#include "pm/object.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/platform.h"
#include "pm/nodes.h"
#include "symtab/symtab.h"

namespace rzl {

namespace {

// The temporary file: closed and, unless it was put in place, removed when
// the writer returns, whatever way it returns.
struct TempFile {
  std::string path;
  int fd = -1;
  bool placed = false;

  ~TempFile() {
    if (fd >= 0) ::close(fd);
    if (!placed && !path.empty()) ::unlink(path.c_str());
  }
};

// One write request; anything short of `count` bytes is a failure.
bool write_all(int fd, const std::uint8_t* bytes, std::size_t count) {
  if (count == 0) return true;
  const ssize_t written = ::write(fd, bytes, count);
  return written >= 0 && static_cast<std::size_t>(written) == count;
}

// Opens a fresh file next to `target` ("./NAME.RZO.XXXXXX"). mkstemp makes
// it readable by its owner only; the finished module is readable as any
// compiler's output: 0666 less the umask.
bool open_temp(const std::string& target, TempFile& temp) {
  std::string name = target + ".XXXXXX";
  const int fd = sy_create_unique(name);
  if (fd < 0) return false;
  temp.fd = fd;
  temp.path = name;
  sy_set_output_mode(fd);
  return true;
}

// The module's name, path and region at the current module base.
struct Region {
  std::string path;
  const std::uint8_t* bytes = nullptr;
  std::int32_t length = 0;
};

Region module_region() {
  const std::int32_t module_base = pm_get_module_base();
  pm_set_base(module_base);  // the header is at address 0
  Region r;
  r.length = pm_get_top() - module_base;
  std::uint8_t* header = nullptr;
  pm_get_module_node(0, header);
  const char* name = nullptr;
  pm_get_string(pm_get_i32(header, MH_NAME), name);
  r.path = std::string("./") + name + ".RZO";
  pm_set_base(0);
  r.bytes = pm_ptr(module_base);
  pm_set_base(module_base);
  return r;
}

}  // namespace

Status pm_save_module(PmAddress module) {
  if (module == 0) return erpush("PM1011", "");
  return pm_write_module();
}

Status pm_module_bytes(std::vector<std::uint8_t>& bytes) {
  const Region r = module_region();
  bytes.resize(4 + static_cast<std::size_t>(r.length));
  pm_put_i32(bytes.data(), 0, r.length);
  if (r.length > 0) std::memcpy(bytes.data() + 4, r.bytes, static_cast<std::size_t>(r.length));
  return 0;
}

Status pm_write_module() {
  const Region r = module_region();
  const std::string& path = r.path;
  const std::int32_t length = r.length;

  TempFile temp;
  if (!open_temp(path, temp)) return erpush("PM2042", path);

  std::array<std::uint8_t, 4> length_word{};
  pm_put_i32(length_word.data(), 0, length);
  if (!write_all(temp.fd, length_word.data(), length_word.size()))
    return erpush("PM2052", path);

  const std::uint8_t* region = r.bytes;
  std::int32_t remaining = length;
  while (remaining > PM_WRITE_CHUNK) {
    if (!write_all(temp.fd, region, PM_WRITE_CHUNK)) return erpush("PM2052", path);
    region += PM_WRITE_CHUNK;
    remaining -= PM_WRITE_CHUNK;
  }
  if (!write_all(temp.fd, region, static_cast<std::size_t>(remaining)))
    return erpush("PM2052", path);

  // Only a completely written file may replace the older one, and it does
  // so in one step: a reader finds the older module or the new one, never
  // none. It is not synced to disk first: a sync costs more than compiling
  // a small module, and the replacement already keeps readers from ever
  // seeing a partial file.
  const bool closed = ::close(temp.fd) == 0;
  temp.fd = -1;
  if (!closed) return erpush("PM2052", path);
  if (!sy_replace_file(temp.path, path)) return erpush("PM2042", path);
  temp.placed = true;
  return 0;
}

Status pm_load_module(const std::uint8_t* region, std::int32_t length) {
  if (length < MODULE_HEADER_SIZE) return erpush("PM0014", "");
  pm_reset_module();
  pm_set_base(0);
  PmAddress at = 0;
  if (Status st = pm_alloc(length, at); st != 0) return st;
  std::memcpy(pm_ptr(at), region, static_cast<std::size_t>(length));
  if (Status st = pm_set_base(at); st != 0) return st;
  if (Status st = pm_set_module_base(at); st != 0) return st;
  return st_adopt_module(pm_get_i32(pm_ptr(0), MH_SYMBOLS));
}

}  // namespace rzl
