// Program memory: two areas, three registers and a bump allocator.
//
// Absolute address a (1 .. 2*S) is byte a of PM-A when a < S, else byte
// a - S of PM-B. Blocks are only ever placed in PM-A, below S. Addresses 0
// to 7 are never handed out, so a link of 0 can always mean "none".
#include "pm/pm.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "eval/evaluator.h"
#include "symtab/symtab.h"

namespace rzl {

namespace {

struct FreeDeleter {
  void operator()(std::uint8_t* p) const { std::free(p); }
};
using Area = std::unique_ptr<std::uint8_t[], FreeDeleter>;

constexpr std::int32_t FIRST_BLOCK = 8;  // absolute address of the first block

struct PmState {
  std::int32_t size = PM_DEFAULT_SIZE;  // S: usable bytes of each area
  Area area_a;
  Area area_b;
  std::int32_t base = 0;
  std::int32_t top = FIRST_BLOCK;
  std::int32_t module_base = FIRST_BLOCK;
  std::int32_t refused = 0;  // allocations refused since the module began
};

PmState pm;

// Cleared on purpose: bytes no constructor writes reach the object file,
// and zeros make every file reproducible.
Area obtain_area(std::int32_t size) {
  return Area(static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(size) + 1, 1)));
}

}  // namespace

void pm_set_size(std::int32_t size) { pm.size = size; }
std::int32_t pm_get_size() { return pm.size; }

Status pm_init() {
  pm.area_a.reset();
  pm.area_b.reset();
  pm.base = 0;
  pm.top = FIRST_BLOCK;
  pm.module_base = FIRST_BLOCK;
  pm.refused = 0;

  char size_text[16];
  std::snprintf(size_text, sizeof size_text, "%d", pm.size);
  if (pm.size < 0) return erpush("PM1061", size_text);
  pm.area_a = obtain_area(pm.size);
  if (!pm.area_a) return erpush("PM1061", size_text);
  pm.area_b = obtain_area(pm.size);
  if (!pm.area_b) {
    pm.area_a.reset();
    return erpush("PM1061", size_text);
  }

  pm.base = 0;
  if (Status st = st_init(); st != 0) return st;
  pm.base = 0;

  PmAddress system_end = 0;  // an 8-byte block that closes the system region
  if (Status st = pm_alloc(2, system_end); st != 0) return st;
  if (Status st = pm_set_base(system_end); st != 0) return st;
  if (Status st = pm_set_module_base(system_end); st != 0) return st;

  in_set_pi(std::acos(-1.0));
  return 0;
}

Status pm_alloc(std::int32_t size, PmAddress& out) {
  // Sizes are rounded up to 8 so every block starts 8-aligned; the sum is
  // formed in 64 bits so no request can wrap around past S. A negative size
  // would move top backwards over live blocks, so it is refused too.
  std::int64_t n = size;
  if (n % 8 != 0) n = ((n + 8) / 8) * 8;
  if (size < 0 || pm.top + n >= pm.size || !pm.area_a) {
    if (pm.refused < INT32_MAX) ++pm.refused;
    return erpush("PM0014", "");
  }
  // A dropped module's bytes are reused: clear them so that whatever a
  // constructor leaves unwritten reaches the object file as zero.
  std::memset(pm.area_a.get() + pm.top, 0, static_cast<std::size_t>(n));
  out = pm.top - pm.base;
  pm.top += static_cast<std::int32_t>(n);
  return 0;
}

std::uint8_t* pm_ptr(PmAddress addr) {
  const std::int64_t a = static_cast<std::int64_t>(addr) + pm.base;
  if (a <= 0 || a > 2 * static_cast<std::int64_t>(pm.size) || !pm.area_a) {
    char text[24];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(a));
    erpush("PM0034", text);
    return nullptr;
  }
  if (a < pm.size) return pm.area_a.get() + a;
  return pm.area_b.get() + (a - pm.size);
}

Status pm_set_base(std::int32_t absolute) {
  if (absolute < 0 || absolute > 2 * static_cast<std::int64_t>(pm.size)) return erpush("PM0044", "");
  pm.base = absolute;
  return 0;
}

std::int32_t pm_get_base() { return pm.base; }

Status pm_set_module_base(std::int32_t absolute) {
  if (absolute < 1 || absolute > 2 * static_cast<std::int64_t>(pm.size)) return erpush("PM0044", "");
  pm.module_base = absolute;
  return 0;
}

std::int32_t pm_get_module_base() { return pm.module_base; }

std::int32_t pm_get_top() { return pm.top; }

Status pm_reset_module() {
  if (pm.module_base > FIRST_BLOCK) pm.top = pm.module_base;
  pm.refused = 0;
  return 0;
}

std::int32_t pm_refused_count() { return pm.refused; }

}  // namespace rzl
