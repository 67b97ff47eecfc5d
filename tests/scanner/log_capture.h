// Test helper: runs code against a real error log in a private temporary
// folder and reads back what was logged, in logging order, by decoding the
// log's 266-byte records (line, column, code, context).
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "diag/errlog.h"

namespace rzl::test {

struct Logged {
  int line = 0;
  int column = 0;
  std::string code;
  std::string context;
};

inline bool operator==(const Logged& a, const Logged& b) {
  return a.line == b.line && a.column == b.column && a.code == b.code &&
         a.context == b.context;
}

inline std::ostream& operator<<(std::ostream& os, const Logged& l) {
  return os << l.code << " at " << l.line << "," << l.column << " [" << l.context << "]";
}

// Opens a log for a source "t.RZL" in a fresh temporary folder; take()
// closes it and returns its records. The folder is removed afterwards.
struct LogCapture {
  std::string dir;

  LogCapture() {
    char tmpl[] = "/tmp/rzlscanXXXXXX";
    if (mkdtemp(tmpl) != nullptr) dir = tmpl;
    er_log_open(dir + "/t.RZL", 24, 80, false);
  }

  ~LogCapture() {
    er_log_close();
    er_log_finish();
    if (!dir.empty()) rmdir(dir.c_str());
  }

  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Closes the log and decodes every record written since it was opened.
  std::vector<Logged> take() {
    er_log_close();
    std::vector<Logged> out;
    std::FILE* f = std::fopen(er_log_name().c_str(), "rb");
    if (f == nullptr) return out;
    unsigned char rec[266];
    while (std::fread(rec, 1, sizeof rec, f) == sizeof rec) {
      Logged l;
      l.line = static_cast<std::int16_t>(rec[0] | (rec[1] << 8));
      l.column = static_cast<std::int16_t>(rec[2] | (rec[3] << 8));
      l.code.assign(reinterpret_cast<const char*>(rec + 4), 6);
      const char* ctx = reinterpret_cast<const char*>(rec + 11);
      std::size_t n = 0;
      while (n < 255 && ctx[n] != '\0') ++n;
      l.context.assign(ctx, n);
      out.push_back(l);
    }
    std::fclose(f);
    return out;
  }
};

}  // namespace rzl::test
