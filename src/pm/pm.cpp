// Program memory: two areas, three registers and a bump allocator.
//
// Absolute address a (1 .. 2*S) is byte a of PM-A when a < S, else byte
// a - S of PM-B. Blocks are only ever placed in PM-A, below S. Addresses 0
// to 7 are never handed out, so a link of 0 can always mean "none".
#include "pm/pm.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/memory.h"

namespace rzl {

namespace {

// An area is mapped straight from the system rather than taken from the
// heap: mapped memory is guaranteed to start out zero, which every byte of
// the object file that no constructor writes relies on. The tree is written
// front to back through it, so it asks for large pages.
using Area = MappedMemory;

constexpr std::int32_t FIRST_BLOCK = 8;  // absolute address of the first block
static_assert(FIRST_BLOCK == pm_detail::Window{}.top);

struct PmState {
  Area area_a;  // owned here; pm_detail::g_window holds their addresses
  Area area_b;
  std::int32_t module_base = FIRST_BLOCK;
  std::int32_t refused = 0;  // allocations refused since the module began
};

PmState pm;
pm_detail::Window& window = pm_detail::g_window;

void drop_areas() {
  pm.area_a = Area();
  pm.area_b = Area();
  window.area_a = nullptr;
  window.area_b = nullptr;
  pm_detail::set_reach();
}

Area obtain_area(std::int32_t size) { return Area(static_cast<std::size_t>(size) + 1, true); }

}  // namespace

namespace pm_detail {

Window g_window;

void set_reach() {
  window.reach = window.area_a != nullptr && window.size > 0 ? 2 * static_cast<std::int64_t>(window.size) : 0;
}

std::uint8_t* outside(std::int64_t absolute) {
  char text[24];
  std::snprintf(text, sizeof text, "%ld", static_cast<long>(absolute));
  erpush("PM0034", text);
  return nullptr;
}

Status bad_base() { return erpush("PM0044", ""); }

Status refuse_allocation() {
  if (pm.refused < INT32_MAX) ++pm.refused;
  return erpush("PM0014", "");
}

// A dropped module's bytes are reused: clear them so that whatever a
// constructor leaves unwritten reaches the object file as zero.
void clear_reused(std::int32_t end) {
  const std::int32_t reused_end = end < window.never_used ? end : window.never_used;
  std::memset(window.area_a + window.top, 0, static_cast<std::size_t>(reused_end - window.top));
  if (end > window.never_used) window.never_used = end;
}

}  // namespace pm_detail

void pm_set_size(std::int32_t size) {
  window.size = size;
  pm_detail::set_reach();
}
std::int32_t pm_get_size() { return window.size; }

Status pm_init() {
  drop_areas();
  window.base = 0;
  window.top = FIRST_BLOCK;
  pm.module_base = FIRST_BLOCK;
  pm.refused = 0;
  window.never_used = FIRST_BLOCK;

  char size_text[16];
  std::snprintf(size_text, sizeof size_text, "%d", window.size);
  if (window.size < 0) return erpush("PM1061", size_text);
  pm.area_a = obtain_area(window.size);
  pm.area_b = obtain_area(window.size);
  if (!pm.area_a || !pm.area_b) {
    drop_areas();
    return erpush("PM1061", size_text);
  }
  window.area_a = pm.area_a.data();
  window.area_b = pm.area_b.data();
  pm_detail::set_reach();

  window.base = 0;
  return 0;
}

bool pm_is_ready() { return window.area_a != nullptr; }

Status pm_set_module_base(std::int32_t absolute) {
  if (absolute < 1 || absolute > 2 * static_cast<std::int64_t>(window.size)) return pm_detail::bad_base();
  pm.module_base = absolute;
  return 0;
}

std::int32_t pm_get_module_base() { return pm.module_base; }

std::int32_t pm_get_top() { return window.top; }

Status pm_reset_module() {
  if (pm.module_base > FIRST_BLOCK) window.top = pm.module_base;
  pm.refused = 0;
  return 0;
}

std::int32_t pm_refused_count() { return pm.refused; }

}  // namespace rzl
