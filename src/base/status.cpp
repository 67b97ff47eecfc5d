#include "base/status.h"

#include <cstdio>

namespace rzl {

namespace {
struct StatusState {
  bool debug = false;
  std::FILE* trace = nullptr;  // nullptr: standard output
};
StatusState g_status;
}  // namespace

void er_set_debug(bool on) { g_status.debug = on; }
bool er_debug() { return g_status.debug; }
void er_set_trace_stream(std::FILE* stream) { g_status.trace = stream; }
std::FILE* er_trace_stream() { return g_status.trace != nullptr ? g_status.trace : stdout; }

Status erpush(std::string_view code, std::string_view context) {
  if (g_status.debug) {
    // Code and context are data, never a format.
    std::FILE* out = er_trace_stream();
    std::fputs("erpush : ", out);
    std::fwrite(code.data(), 1, code.size(), out);
    std::fputc(' ', out);
    std::fwrite(context.data(), 1, context.size(), out);
    std::fputc('\n', out);
  }
  if (code.size() < 6) return -4;  // malformed code: treat as the gravest
  return static_cast<Status>('0' - code[5]);
}

}  // namespace rzl
