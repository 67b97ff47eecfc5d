// Source input: characters with line and column, take-back, blanks and
// comments.
#include "scanner/source.h"

#include <cstdio>
#include <memory>

#include "scanner/tokens.h"

namespace rzl {

namespace {

constexpr std::uint8_t LINE_FEED = 10;
constexpr std::uint8_t CARRIAGE_RETURN = 13;
constexpr std::int32_t POSITION_MAX = INT32_MAX;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

struct SourceState {
  std::int16_t mode = ANRDSTR;
  FileHandle file;
  const char* text = nullptr;  // next character of the in-memory text
  std::uint8_t current = AS_EOF_CHAR;
  std::uint8_t previous = AS_EOF_CHAR;
  std::int32_t line = 1;
  std::int32_t column = 0;
  // File mode: a character given back by as_unget_char, read again first.
  int pushed_back = -1;
  // Text mode: whether the current character moved the text position (the
  // terminator does not), so a take-back steps back only over a real one.
  bool text_advanced = false;
};
SourceState g_src;

// Line and column stop at the largest 32-bit value instead of wrapping, so
// even an absurdly long line or file never yields negative positions.
std::int32_t bump(std::int32_t n) { return n < POSITION_MAX ? n + 1 : n; }

// Next byte of the file, 255 when exhausted. A carriage return directly
// before a line feed is dropped, so CR LF line ends read as one line feed
// on every platform; a lone carriage return is passed on.
std::uint8_t read_file_byte() {
  if (g_src.pushed_back >= 0) {
    auto c = static_cast<std::uint8_t>(g_src.pushed_back);
    g_src.pushed_back = -1;
    return c;
  }
  std::FILE* f = g_src.file.get();
  if (f == nullptr) return AS_EOF_CHAR;
  // The compiler is single-threaded: read without stdio's per-call lock.
  int c = getc_unlocked(f);
  if (c == EOF) return AS_EOF_CHAR;
  if (c == CARRIAGE_RETURN) {
    int next = getc_unlocked(f);
    if (next == LINE_FEED) return LINE_FEED;
    if (next != EOF) std::ungetc(next, f);
  }
  return static_cast<std::uint8_t>(c);
}

std::uint8_t read_text_byte() {
  g_src.text_advanced = false;
  if (g_src.text == nullptr) return AS_EOF_CHAR;
  auto c = static_cast<std::uint8_t>(*g_src.text);
  if (c == 0) return AS_EOF_CHAR;  // never step past the terminator
  ++g_src.text;
  g_src.text_advanced = true;
  return c;
}

bool is_blank(std::uint8_t c) { return c == ' ' || c == '\t' || c == LINE_FEED; }

}  // namespace

Status asinit(const char* source, std::int16_t mode) {
  if (mode == ANRDFIL) {
    // Binary: line ends are folded by read_file_byte, the same everywhere.
    FileHandle f(source != nullptr ? std::fopen(source, "rb") : nullptr);
    if (!f) return erpush("AN0013", source != nullptr ? source : "");
    g_src.file = std::move(f);
    g_src.text = nullptr;
  } else if (mode == ANRDSTR) {
    g_src.file.reset();
    g_src.text = source;
  } else {
    std::fputs("asinit, internal error : type not ANRDFIL or ANRDSTR\n", stdout);
    g_src.file.reset();  // nothing to read from: the source is empty
    g_src.text = nullptr;
  }
  g_src.mode = mode;
  g_src.pushed_back = -1;
  g_src.text_advanced = false;
  g_src.column = 0;
  g_src.line = 1;
  g_src.current = ' ';
  g_src.previous = ' ';
  as_clear_peek();
  return 0;
}

void as_next_char() {
  g_src.previous = g_src.current;
  if (g_src.current == AS_EOF_CHAR) return;  // end of input sticks
  if (g_src.current == LINE_FEED) {
    g_src.column = 1;
    g_src.line = bump(g_src.line);
  } else {
    g_src.column = bump(g_src.column);
  }
  g_src.current = g_src.mode == ANRDFIL ? read_file_byte() : read_text_byte();
}

void as_unget_char() {
  if (g_src.mode == ANRDFIL) {
    g_src.pushed_back = g_src.current;
  } else if (g_src.text_advanced) {
    --g_src.text;  // the current character came from just before here
    g_src.text_advanced = false;
  }
  if (g_src.column > 0) --g_src.column;
  g_src.current = g_src.previous;
}

std::uint8_t as_skip_blanks() {
  for (;;) {
    if (g_src.current == '!') {
      while (g_src.current != LINE_FEED && g_src.current != AS_EOF_CHAR) as_next_char();
    }
    if (!is_blank(g_src.current)) return g_src.current;
    as_next_char();
  }
}

Status as_close() {
  g_src.file.reset();
  g_src.text = nullptr;
  g_src.current = AS_EOF_CHAR;
  return 0;
}

std::uint8_t as_current_char() { return g_src.current; }
std::int32_t as_current_line() { return g_src.line; }
std::int32_t as_current_column() { return g_src.column; }
std::int16_t as_input_mode() { return g_src.mode; }

}  // namespace rzl
