// The input loop over standard input and output.
#include <unistd.h>

#include <cerrno>

#include "base/platform.h"
#include "base/sysdata.h"
#include "lsp/lsp.h"

namespace rzl::lsp {

bool start_compiler(const char* argv0) {
  sy_set_program_path(argv0);
  sy_init_system_data();
  return compile_start() == 0;
}

int run_stdio(int in, int out) {
  // The outline or the semantic tokens of a large module are megabytes.
  sy_widen_pipe(out, std::size_t{1} << 20);
  bool output_broken = false;
  Server server([&](std::span<const std::string_view> body) {
    if (output_broken) return;
    std::size_t length = 0;
    for (const std::string_view piece : body) length += piece.size();
    // Header and body in one write, none of them copied together.
    const std::string header = frame_header(length);
    std::vector<std::string_view> pieces{header};
    pieces.insert(pieces.end(), body.begin(), body.end());
    output_broken = !sy_write_all(out, pieces);
  });
  MessageReader reader;
  std::string body;
  char chunk[65536];
  while (!server.exited()) {
    // Changes are compiled only when no more input is waiting, so a burst
    // of them costs one compile of the latest text, and one document at a
    // time, so a request that comes meanwhile is answered before the rest.
    if (server.has_pending_work() && !sy_input_waiting(in)) {
      server.flush_one();
      continue;
    }
    // Then what waits for idle time: replaced analyses let go, the
    // library's modules read into the index.
    if (server.has_idle_work() && !sy_input_waiting(in)) {
      server.idle_step();
      continue;
    }
    const ssize_t n = ::read(in, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the client went away
    reader.feed(std::string_view(chunk, static_cast<std::size_t>(n)));
    for (;;) {
      const MessageReader::Result r = reader.next(body);
      if (r == MessageReader::Result::need_more) break;
      if (r == MessageReader::Result::bad_header) {
        server.handle("");  // answered as a parse error
        continue;
      }
      server.handle(body);
      if (server.exited()) break;
    }
  }
  return server.exited() ? server.exit_code() : 1;
}

}  // namespace rzl::lsp
