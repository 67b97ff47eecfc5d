#include "diag/status.h"

#include <cstdio>

namespace rzl {

namespace {
struct StatusState {
  bool debug = false;
};
StatusState g_status;
}  // namespace

void er_set_debug(bool on) { g_status.debug = on; }
bool er_debug() { return g_status.debug; }

Status erpush(std::string_view code, std::string_view context) {
  if (g_status.debug) {
    // Code and context are data, never a format.
    std::fputs("erpush : ", stdout);
    std::fwrite(code.data(), 1, code.size(), stdout);
    std::fputc(' ', stdout);
    std::fwrite(context.data(), 1, context.size(), stdout);
    std::fputc('\n', stdout);
  }
  if (code.size() < 6) return -4;  // malformed code: treat as the gravest
  return static_cast<Status>('0' - code[5]);
}

}  // namespace rzl
