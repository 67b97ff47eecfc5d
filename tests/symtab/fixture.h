// Shared set-up of the symbol-table tests: a fresh PM with the built-in
// scope, an open module, and a way to see which error codes were pushed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compile/compile.h"
#include "base/status.h"
#include "pm/nodes.h"
#include "pm/pm.h"
#include "symtab/symtab.h"

namespace rzl::test {

// Collects the trace lines "erpush : CODE CONTEXT" printed while debugging is
// on; stop() returns them.
class PushTrace {
 public:
  void start() {
    er_set_debug(true);
    testing::internal::CaptureStdout();
  }
  std::vector<std::string> stop() {
    const std::string out = testing::internal::GetCapturedStdout();
    er_set_debug(false);
    std::vector<std::string> lines;
    std::string line;
    for (char c : out) {
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line.push_back(c);
      }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
  }
};

// PM of `size` bytes with the built-in scope and, unless told otherwise, an
// open module "test".
class SymtabTest : public testing::Test {
 protected:
  void SetUp() override { start(PM_DEFAULT_SIZE, true); }

  void start(std::int32_t size, bool open_module) {
    ASSERT_EQ(compile_start(size), 0);
    if (open_module) {
      ModuleInfo info;
      ASSERT_EQ(pm_create_module("test", info, header_), 0);
      ASSERT_EQ(st_open_module_scope(), 0);
    }
  }

  // Raw bytes of an entry, descriptor or bounds record given by a signed
  // address (built-in things are read with base 0).
  std::vector<std::uint8_t> raw(PmAddress address, int size) {
    const std::int32_t saved = pm_get_base();
    if (address < 0) pm_set_base(0);
    const std::uint8_t* p = pm_ptr(address < 0 ? -address : address);
    std::vector<std::uint8_t> bytes;
    if (p != nullptr) bytes.assign(p, p + size);
    pm_set_base(saved);
    return bytes;
  }

  std::int32_t raw_i32(PmAddress address, int offset) {
    const auto bytes = raw(address, offset + 4);
    return bytes.empty() ? 0 : pm_get_i32(bytes.data(), offset);
  }

  PmAddress header_ = 0;
};

}  // namespace rzl::test
