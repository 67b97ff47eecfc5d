// The object-module writer: the region of the module, byte for byte.
#include "pm/object.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "base/output_file.h"
#include "pm/nodes.h"

namespace rzl {

namespace {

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

Status pm_save_module(PmAddress module, const std::string& path) {
  if (module == 0) return erpush("PM1011", "");
  return pm_write_module(path);
}

Status pm_module_bytes(std::vector<std::uint8_t>& bytes) {
  const Region r = module_region();
  // Copied once, never cleared first: a large module's object runs to
  // megabytes.
  std::array<std::uint8_t, 4> length_word{};
  pm_put_i32(length_word.data(), 0, r.length);
  bytes.clear();
  bytes.reserve(length_word.size() + static_cast<std::size_t>(std::max(r.length, 0)));
  bytes.insert(bytes.end(), length_word.begin(), length_word.end());
  if (r.length > 0) bytes.insert(bytes.end(), r.bytes, r.bytes + r.length);
  return 0;
}

Status pm_module_pieces(const std::function<void(std::string_view piece)>& take) {
  const Region r = module_region();
  std::array<std::uint8_t, 4> length_word{};
  pm_put_i32(length_word.data(), 0, r.length);
  take(std::string_view(reinterpret_cast<const char*>(length_word.data()), length_word.size()));
  if (r.length > 0) take(std::string_view(reinterpret_cast<const char*>(r.bytes), static_cast<std::size_t>(r.length)));
  return 0;
}

Status pm_write_module(const std::string& named) {
  const Region r = module_region();
  const std::string& path = named.empty() ? r.path : named;
  const std::int32_t length = r.length;

  OutputFile file;
  if (!file.open(path)) return erpush("PM2042", path);

  std::array<std::uint8_t, 4> length_word{};
  pm_put_i32(length_word.data(), 0, length);
  if (!file.write(length_word.data(), length_word.size())) return erpush("PM2052", path);

  const std::uint8_t* region = r.bytes;
  std::int32_t remaining = length;
  while (remaining > PM_WRITE_CHUNK) {
    if (!file.write(region, PM_WRITE_CHUNK)) return erpush("PM2052", path);
    region += PM_WRITE_CHUNK;
    remaining -= PM_WRITE_CHUNK;
  }
  if (!file.write(region, static_cast<std::size_t>(remaining))) return erpush("PM2052", path);

  // Only a completely written file replaces the older one, which stays in
  // place until then. It is not synced to disk first: a sync costs more
  // than compiling a small module, and the renaming already keeps readers
  // from ever seeing a partial file or none.
  if (!file.close()) return erpush("PM2052", path);
  if (!file.commit()) return erpush("PM2042", path);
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
  return pm_set_module_base(at);
}

}  // namespace rzl
