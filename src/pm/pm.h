// Program memory: the compiler's only store for what it builds.
//
// Two fixed areas of S + 1 bytes (PM-A and PM-B), a bump allocator over
// PM-A, and links that are 32-bit addresses relative to a movable base, so a
// module's region can be written out byte for byte and loaded anywhere.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "base/status.h"

namespace rzl {

// A link in PM, relative to the current base; 0 means "no link". Negative
// values denote entries of the built-in scope (see the symbol table).
using PmAddress = std::int32_t;

inline constexpr std::int32_t PM_DEFAULT_SIZE = 100000;

// Usable bytes of each area; set from the command line before pm_init.
void pm_set_size(std::int32_t size);
std::int32_t pm_get_size();

// Obtains both areas (cleared to zero), with the base at 0 and nothing
// allocated. What the compiler puts into them first (the built-in scope,
// the end of the system region) is compile_start's (compile/compile.h).
Status pm_init();

// Whether pm_init has obtained the areas.
bool pm_is_ready();


namespace pm_detail {

// What every access needs, kept up to date by pm.cpp, so that the accesses
// below (a few for every symbol and node touched) compile to a few
// instructions where they are used.
struct Window {
  std::uint8_t* area_a = nullptr;
  std::uint8_t* area_b = nullptr;
  std::int32_t size = PM_DEFAULT_SIZE;  // S: usable bytes of each area
  std::int32_t base = 0;
  // Absolute address of the first free byte of PM-A; 0 to 7 are never
  // handed out, so a link of 0 can always mean "none".
  std::int32_t top = 8;
  // Highest top so far: bytes from here on were never handed out and are
  // still zero, so only reused bytes need clearing.
  std::int32_t never_used = 8;
  // Highest absolute address a pointer is made for: 2*S while the areas
  // are there (and S is positive), else 0, so that nothing is. Kept by
  // set_reach whenever the areas or S change.
  std::int64_t reach = 0;
};
extern Window g_window;

void set_reach();                              // recomputes Window::reach
std::uint8_t* outside(std::int64_t absolute);  // pushes PM0034; nullptr
Status bad_base();                             // pushes PM0044
Status refuse_allocation();                    // counts it, pushes PM0014
void clear_reused(std::int32_t end);           // clears top .. end where reused

}  // namespace pm_detail

// Machine pointer to the byte at `addr` (relative to base), or nullptr with
// PM0034 pushed when the absolute address is outside 1 .. 2*S.
[[gnu::always_inline]] inline std::uint8_t* pm_ptr_from(std::int32_t base, PmAddress addr);
[[gnu::always_inline]] inline std::uint8_t* pm_ptr(PmAddress addr) {
  return pm_ptr_from(pm_detail::g_window.base, addr);
}

// The same for `addr` relative to `base` instead of the current base: what
// pm_ptr gives while the base is `base`, without setting it.
[[gnu::always_inline]] inline std::uint8_t* pm_ptr_from(std::int32_t base, PmAddress addr) {
  const pm_detail::Window& w = pm_detail::g_window;
  const std::int64_t a = static_cast<std::int64_t>(addr) + base;
  // 1 <= a <= reach in one unsigned comparison (a <= 0 wraps to the top).
  if (static_cast<std::uint64_t>(a - 1) >= static_cast<std::uint64_t>(w.reach)) {
    return pm_detail::outside(a);
  }
  if (a < w.size) return w.area_a + a;
  return w.area_b + (a - w.size);
}

// Reserves `size` bytes rounded up to a multiple of 8 and clears them; `out`
// is relative to the current base. PM0014 when it does not fit below S (or
// the size is negative); nothing changes then.
inline Status pm_alloc(std::int32_t size, PmAddress& out) {
  pm_detail::Window& w = pm_detail::g_window;
  // Sizes are rounded up to 8 so every block starts 8-aligned; the sum is
  // formed in 64 bits so no request can wrap around past S. A negative size
  // would move top backwards over live blocks, so it is refused too.
  std::int64_t n = size;
  if (n % 8 != 0) n = ((n + 8) / 8) * 8;
  if (size < 0 || w.top + n >= w.size || w.area_a == nullptr) return pm_detail::refuse_allocation();
  const auto end = static_cast<std::int32_t>(w.top + n);
  if (w.top < w.never_used) {
    pm_detail::clear_reused(end);  // a dropped module's bytes
  } else {
    w.never_used = end;
  }
  out = w.top - w.base;
  w.top = end;
  return 0;
}

// pm_alloc that also gives the machine pointer to the block (nullptr when
// refused): the same as pm_ptr(out), which a granted block never fails.
inline Status pm_alloc_at(std::int32_t size, PmAddress& out, std::uint8_t*& block) {
  const std::int32_t top = pm_detail::g_window.top;
  if (Status st = pm_alloc(size, out); st != 0) {
    block = nullptr;
    return st;
  }
  // A granted block lies in PM-A, from absolute `top` (at least 8) on.
  block = pm_detail::g_window.area_a + top;
  return 0;
}

// Sets the base; PM0044 when `absolute` is outside 0 .. 2*S.
inline Status pm_set_base(std::int32_t absolute) {
  pm_detail::Window& w = pm_detail::g_window;
  if (absolute < 0 || absolute > 2 * static_cast<std::int64_t>(w.size)) return pm_detail::bad_base();
  w.base = absolute;
  return 0;
}
inline std::int32_t pm_get_base() { return pm_detail::g_window.base; }
Status pm_set_module_base(std::int32_t absolute);
std::int32_t pm_get_module_base();

// Absolute address of the first free byte of PM-A.
std::int32_t pm_get_top();

// Drops the current module's region: the next allocation reuses its first
// byte, and the count of refused allocations starts again. Always 0.
Status pm_reset_module();

// Number of allocations refused for lack of room since the last
// pm_reset_module (each module starts with one, so this tells whether any
// node of the module could not be built).
std::int32_t pm_refused_count();

// Field access at explicit byte offsets of a block. Everything that reaches
// the object file is little-endian whatever the host, so records are never
// written through a struct layout the compiler chooses.
inline void pm_put_u8(std::uint8_t* block, int offset, std::uint8_t v) { block[offset] = v; }
inline std::uint8_t pm_get_u8(const std::uint8_t* block, int offset) { return block[offset]; }

inline void pm_put_i16(std::uint8_t* block, int offset, std::int16_t v) {
  auto u = static_cast<std::uint16_t>(v);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(block + offset, &u, sizeof u);
  } else {
    block[offset] = static_cast<std::uint8_t>(u & 0xFF);
    block[offset + 1] = static_cast<std::uint8_t>(u >> 8);
  }
}
inline std::int16_t pm_get_i16(const std::uint8_t* block, int offset) {
  std::uint16_t u = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&u, block + offset, sizeof u);
  } else {
    u = static_cast<std::uint16_t>(block[offset] | (block[offset + 1] << 8));
  }
  return static_cast<std::int16_t>(u);
}

inline void pm_put_u32(std::uint8_t* block, int offset, std::uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(block + offset, &v, sizeof v);
  } else {
    for (int k = 0; k < 4; ++k) block[offset + k] = static_cast<std::uint8_t>(v >> (8 * k));
  }
}
inline std::uint32_t pm_get_u32(const std::uint8_t* block, int offset) {
  std::uint32_t v = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&v, block + offset, sizeof v);
  } else {
    for (int k = 0; k < 4; ++k) v |= static_cast<std::uint32_t>(block[offset + k]) << (8 * k);
  }
  return v;
}
inline void pm_put_i32(std::uint8_t* block, int offset, std::int32_t v) {
  pm_put_u32(block, offset, static_cast<std::uint32_t>(v));
}
inline std::int32_t pm_get_i32(const std::uint8_t* block, int offset) {
  return static_cast<std::int32_t>(pm_get_u32(block, offset));
}

inline void pm_put_f64(std::uint8_t* block, int offset, double v) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(block + offset, &bits, sizeof bits);
  } else {
    for (int k = 0; k < 8; ++k) block[offset + k] = static_cast<std::uint8_t>(bits >> (8 * k));
  }
}
inline double pm_get_f64(const std::uint8_t* block, int offset) {
  std::uint64_t bits = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&bits, block + offset, sizeof bits);
  } else {
    for (int k = 0; k < 8; ++k) bits |= static_cast<std::uint64_t>(block[offset + k]) << (8 * k);
  }
  double v = 0.0;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

}  // namespace rzl
