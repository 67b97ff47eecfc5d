// Source input: loading, take-back, blanks and comments.
#include "scanner/source.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include <sys/stat.h>

#include "scanner/tokens.h"

namespace rzl {

namespace source_detail {
SourceState g_src;
}  // namespace source_detail

namespace {

using source_detail::g_src;
using source_detail::LINE_FEED;

constexpr std::uint8_t CARRIAGE_RETURN = 13;
constexpr std::size_t READ_CHUNK = 1 << 16;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Appends the rest of `f` to `out`. A read error ends the data, as the end
// of the file does.
void read_all(std::FILE* f, std::vector<std::uint8_t>& out) {
  // A regular file is read in one request; anything else in chunks.
  std::size_t chunk = READ_CHUNK;
  struct stat info {};
  if (::fstat(::fileno(f), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    chunk = static_cast<std::size_t>(info.st_size) + 1;  // + 1: the read that sees the end
  }
  for (;;) {
    const std::size_t have = out.size();
    out.resize(have + chunk);
    const std::size_t got = std::fread(out.data() + have, 1, chunk, f);
    out.resize(have + got);
    if (got < chunk) return;
  }
}

// A carriage return directly before a line feed is dropped, so CR LF line
// ends read as one line feed on every platform; a lone one is kept.
void fold_line_ends(std::vector<std::uint8_t>& bytes, std::size_t from) {
  if (from >= bytes.size()) return;
  const void* first = std::memchr(bytes.data() + from, CARRIAGE_RETURN, bytes.size() - from);
  if (first == nullptr) return;  // the usual case: nothing to fold
  std::size_t to = static_cast<std::size_t>(static_cast<const std::uint8_t*>(first) - bytes.data());
  for (std::size_t k = to; k < bytes.size(); ++k) {
    if (bytes[k] == CARRIAGE_RETURN && k + 1 < bytes.size() && bytes[k + 1] == LINE_FEED) continue;
    bytes[to++] = bytes[k];
  }
  bytes.resize(to);
}

void start(std::vector<std::uint8_t>&& bytes, std::int16_t mode) {
  g_src.bytes = std::move(bytes);
  g_src.bytes.push_back(AS_EOF_CHAR);
  g_src.next = g_src.bytes.data() + 1;
  g_src.mode = mode;
  g_src.column = 0;
  g_src.line = 1;
  g_src.current = ' ';
  g_src.previous = ' ';
  as_clear_peek();
}

}  // namespace

Status asinit(const char* source, std::int16_t mode) {
  std::vector<std::uint8_t> bytes{' '};
  if (mode == ANRDFIL) {
    // Binary: line ends are folded here, the same everywhere.
    FileHandle f(source != nullptr ? std::fopen(source, "rb") : nullptr);
    if (!f) return erpush("AN0013", source != nullptr ? source : "");
    read_all(f.get(), bytes);
    fold_line_ends(bytes, 1);
  } else if (mode == ANRDSTR) {
    // A text ends at its zero byte, a file only at its end (or a 255 byte).
    if (source != nullptr) bytes.insert(bytes.end(), source, source + std::strlen(source));
  } else {
    std::fputs("asinit, internal error : type not ANRDFIL or ANRDSTR\n", stdout);
  }
  start(std::move(bytes), mode);  // an unknown mode reads an empty source
  return 0;
}

void as_unget_char() {
  // At the end mark `next` has not moved; otherwise it steps back over the
  // current character, which is what the next advance reads again.
  if (g_src.current != AS_EOF_CHAR) --g_src.next;
  if (g_src.column > 0) --g_src.column;
  g_src.current = g_src.previous;
}

std::uint8_t as_skip_blanks() {
  // Runs of blanks and comments are passed in one step each; only line
  // feeds go one at a time, as they start a new line.
  for (;;) {
    const std::uint8_t c = g_src.current;
    if (c == ' ' || c == '\t') {
      const std::uint8_t* run = as_current_pointer();
      std::size_t n = 1;
      while (run[n] == ' ' || run[n] == '\t') ++n;
      as_advance_within_line(n);
    } else if (c == '!') {  // a comment, to the line end
      const std::uint8_t* run = as_current_pointer();
      std::size_t n = 1;
      while (run[n] != LINE_FEED && run[n] != AS_EOF_CHAR) ++n;
      as_advance_within_line(n);
    } else if (c == LINE_FEED) {
      as_next_char();
    } else {
      return c;
    }
  }
}

Status as_close() {
  g_src.bytes.assign({' ', AS_EOF_CHAR});
  g_src.next = g_src.bytes.data() + 1;
  g_src.current = AS_EOF_CHAR;
  return 0;
}

std::int16_t as_input_mode() { return g_src.mode; }

}  // namespace rzl
