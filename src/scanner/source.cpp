// Source input: loading, take-back, blanks and comments.
#include "scanner/source.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <memory>
#include <utility>

#include <sys/stat.h>

#include "diag/errlog.h"
#include "scanner/tokens.h"

namespace rzl {

namespace source_detail {
SourceState g_src;
}  // namespace source_detail

namespace {

using source_detail::EMPTY_SOURCE;
using source_detail::g_src;
using source_detail::SourceBytes;
using source_detail::LINE_FEED;
using source_detail::SOURCE_LEAD;

constexpr std::uint8_t CARRIAGE_RETURN = 13;
constexpr std::size_t READ_CHUNK = 1 << 16;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Room for `length` source bytes with the leading blanks; false when the
// system has no memory for it.
bool make_room(std::size_t length, SourceBytes& room) {
  // + the blanks before, the end mark after, and the slack the token reader
  // may read past the end mark.
  const std::size_t size = SOURCE_LEAD + length + 1 + AS_READ_SLACK;
  room = SourceBytes(size, size >= SY_LARGE_BUFFER);
  if (room.data() == nullptr) return false;
  std::memset(room.data(), ' ', SOURCE_LEAD);
  return true;
}

// Where the first carriage return of bytes[from .. to) is; `to` when there
// is none.
std::size_t find_carriage_return(const std::uint8_t* bytes, std::size_t from, std::size_t to) {
  if (from >= to) return to;
  const void* at = std::memchr(bytes + from, CARRIAGE_RETURN, to - from);
  return at != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(at) - bytes) : to;
}

// Why a file could not be read: `why`, or the system's reason for errno.
bool refuse(std::string* reason, const char* why) {
  if (reason != nullptr) *reason = why;
  return false;
}
bool refuse_errno(std::string* reason, int error) {
  return refuse(reason, std::strerror(error != 0 ? error : EIO));
}
bool refuse_size(std::string* reason, std::size_t limit) {
  if (reason != nullptr)
    *reason = "larger than the source size limit of " + std::to_string(limit) + " bytes";
  return false;
}

// Reads what is no regular file (a pipe, a device) into `room`, which
// grows by doubling: never more than `limit` bytes, however long the
// input goes on.
bool read_stream(std::FILE* f, std::size_t limit, SourceBytes& room, std::size_t& length,
                 std::string* reason) {
  std::size_t capacity = std::min(READ_CHUNK, limit + 1);
  if (!make_room(capacity, room)) return refuse(reason, "not enough memory");
  length = 0;
  for (;;) {
    if (length == capacity) {
      if (capacity > limit) return refuse_size(reason, limit);
      const std::size_t grown = capacity < (limit + 1) / 2 ? capacity * 2 : limit + 1;
      SourceBytes bigger;
      if (!make_room(grown, bigger)) return refuse(reason, "not enough memory");
      std::memcpy(bigger.data() + SOURCE_LEAD, room.data() + SOURCE_LEAD, length);
      room = std::move(bigger);
      capacity = grown;
    }
    const std::size_t want = capacity - length;
    errno = 0;
    const std::size_t got = std::fread(room.data() + SOURCE_LEAD + length, 1, want, f);
    length += got;
    if (got < want) {
      if (std::ferror(f) != 0) return refuse_errno(reason, errno);
      return true;  // the end of the input
    }
  }
}

// Reads the file into `room` (from room.data() + SOURCE_LEAD on). The number of bytes
// read comes back in `length`, the offset of the first carriage return in
// `first_cr` (`length` when there is none). A regular file is read straight
// into place, a piece at a time, each piece looked through for carriage
// returns while it is still in the cache; one larger than `limit` is not
// read at all. A directory, a read error or a lack of memory gives false
// with the reason.
bool load_file(std::FILE* f, std::size_t limit, SourceBytes& room, std::size_t& length,
               std::size_t& first_cr, std::string* reason) {
  struct stat info {};
  if (::fstat(::fileno(f), &info) != 0) return refuse_errno(reason, errno);
  if (S_ISDIR(info.st_mode)) return refuse_errno(reason, EISDIR);
  if (S_ISREG(info.st_mode) && info.st_size > 0) {
    if (static_cast<std::uint64_t>(info.st_size) > limit) return refuse_size(reason, limit);
    const auto size = static_cast<std::size_t>(info.st_size);
    if (!make_room(size, room)) return refuse(reason, "not enough memory");
    std::uint8_t* bytes = room.data() + SOURCE_LEAD;
    length = 0;
    first_cr = SIZE_MAX;
    while (length < size) {
      const std::size_t want = size - length < READ_CHUNK ? size - length : READ_CHUNK;
      errno = 0;
      const std::size_t got = std::fread(bytes + length, 1, want, f);
      if (first_cr == SIZE_MAX) {
        const std::size_t at = find_carriage_return(bytes, length, length + got);
        if (at < length + got) first_cr = at;
      }
      length += got;
      if (got < want) {
        if (std::ferror(f) != 0) return refuse_errno(reason, errno);
        break;  // the file became shorter while it was read
      }
    }
    if (first_cr == SIZE_MAX) first_cr = length;
    return true;
  }
  if (!read_stream(f, limit, room, length, reason)) return false;
  first_cr = find_carriage_return(room.data() + SOURCE_LEAD, 0, length);
  return true;
}

// A carriage return directly before a line feed is dropped, so CR LF line
// ends read as one line feed on every platform; a lone one is kept. Only
// the bytes from the first carriage return on can move.
std::size_t fold_line_ends(std::uint8_t* bytes, std::size_t length, std::size_t first_cr) {
  std::size_t to = first_cr;
  for (std::size_t k = first_cr; k < length; ++k) {
    if (bytes[k] == CARRIAGE_RETURN && k + 1 < length && bytes[k + 1] == LINE_FEED) continue;
    bytes[to++] = bytes[k];
  }
  return to;
}

// The UTF-8 text bytes[0 .. length) as its Latin-1 text, in place; what
// has no Latin-1 form is kept with its line and column (before CR LF pairs
// are folded, which moves no column: a folded CR ends its line).
std::size_t decode_utf8(std::uint8_t* bytes, std::size_t length) {
  std::vector<CharsetProblem> problems;
  length = sy_utf8_to_latin1(bytes, length, problems);
  std::int32_t line = 1;
  std::size_t line_start = 0;
  std::size_t scanned = 0;
  for (const CharsetProblem& p : problems) {
    for (; scanned < p.at; ++scanned) {
      if (bytes[scanned] == LINE_FEED) {
        if (line < source_detail::POSITION_MAX) ++line;
        line_start = scanned + 1;
      }
    }
    const std::size_t column = p.at - line_start + 1;
    std::array<char, 16> text{};
    if (p.code_point == SY_NOT_UTF8)
      std::snprintf(text.data(), text.size(), "0x%02X", static_cast<unsigned>(p.byte));
    else
      std::snprintf(text.data(), text.size(), "U+%04X", static_cast<unsigned>(p.code_point));
    const auto col = static_cast<std::int32_t>(
        column < static_cast<std::size_t>(source_detail::POSITION_MAX) ? column : source_detail::POSITION_MAX);
    g_src.load_problems.push_back(
        {line, col, p.code_point == SY_NOT_UTF8 ? std::string_view("AN1212") : std::string_view("AN1202"), text.data()});
  }
  return length;
}

void start(SourceBytes&& bytes, std::size_t length, std::int16_t mode) {
  g_src.bytes = std::move(bytes);
  if (g_src.bytes.data() != nullptr) {
    g_src.end_mark = g_src.bytes.data() + SOURCE_LEAD + length;
    *g_src.end_mark = AS_EOF_CHAR;
    g_src.at = g_src.bytes.data() + SOURCE_LEAD - 1;  // the second blank
  } else {
    g_src.end_mark = nullptr;
    g_src.at = EMPTY_SOURCE + 1;
  }
  g_src.mode = mode;
  g_src.origin = g_src.at;  // column 0
  g_src.line = 1;
  g_src.stuck = false;
  g_src.long_source = length >= static_cast<std::size_t>(source_detail::POSITION_MAX);
  as_restart_tokens();
}

}  // namespace

Status asinit_file(const char* path, std::size_t limit, std::string* reason, SourceCharset charset) {
  // Binary: line ends are folded here, the same everywhere. A source too
  // large for memory cannot be read any more than a missing one.
  errno = 0;
  FileHandle f(path != nullptr ? std::fopen(path, "rb") : nullptr);
  SourceBytes bytes;
  std::size_t length = 0;
  std::size_t first_cr = 0;
  g_src.load_problems.clear();
  if (!f) refuse_errno(reason, path != nullptr ? errno : ENOENT);
  if (!f || !load_file(f.get(), limit, bytes, length, first_cr, reason))
    return erpush("AN0013", path != nullptr ? path : "");
  std::uint8_t* const text = bytes.data() + SOURCE_LEAD;
  if (length >= SY_UTF8_BOM.size() && std::memcmp(text, SY_UTF8_BOM.data(), SY_UTF8_BOM.size()) == 0) {
    length -= SY_UTF8_BOM.size();
    std::memmove(text, text + SY_UTF8_BOM.size(), length);
    charset = SourceCharset::utf8;
  }
  if (charset == SourceCharset::utf8) {
    length = decode_utf8(text, length);
    first_cr = find_carriage_return(text, 0, length);
  }
  length = fold_line_ends(text, length, first_cr);
  start(std::move(bytes), length, ANRDFIL);
  return 0;
}

void as_log_load_problems() {
  for (const source_detail::SourceState::LoadProblem& p : g_src.load_problems) er_log(p.line, p.column, p.code, p.context);
  g_src.load_problems.clear();
}

[[gnu::noinline]] Status asinit(const char* source, std::int16_t mode) {
  if (mode == ANRDFIL) return asinit_file(source, AS_SOURCE_LIMIT, nullptr);
  SourceBytes bytes;
  std::size_t length = 0;
  if (mode == ANRDSTR) {
    // A text ends at its zero byte, a file only at its end (or a 255 byte).
    length = source != nullptr ? std::strlen(source) : 0;
    if (make_room(length, bytes) && length != 0) std::memcpy(bytes.data() + SOURCE_LEAD, source, length);
  } else {
    std::fputs("asinit, internal error : type not ANRDFIL or ANRDSTR\n", stdout);
  }
  start(std::move(bytes), length, mode);  // an unknown mode reads an empty source
  return 0;
}

Status asinit_buffer(std::string_view text) {
  SourceBytes bytes;
  if (!make_room(text.size(), bytes)) return erpush("AN0013", "");
  if (!text.empty()) std::memcpy(bytes.data() + SOURCE_LEAD, text.data(), text.size());
  const std::size_t first_cr = find_carriage_return(bytes.data() + SOURCE_LEAD, 0, text.size());
  const std::size_t length = fold_line_ends(bytes.data() + SOURCE_LEAD, text.size(), first_cr);
  start(std::move(bytes), length, ANRDFIL);
  return 0;
}

void as_unget_char() {
  // Back onto the character before, unless the last advance was made on
  // the end mark and stayed there.
  const std::int32_t column = as_current_column();
  if (!g_src.stuck) --g_src.at;
  // One column back, not below 0 (and so whether the character moved or not).
  g_src.origin = g_src.at - (column > 0 ? column - 1 : 0);
}

std::uint8_t as_skip_blanks() {
  // Runs of blanks and comments are passed in one step each; only line
  // feeds go one at a time, as they start a new line.
  for (;;) {
    const std::uint8_t c = *g_src.at;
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

SourceText as_close_keeping_text() {
  SourceText kept;
  if (g_src.end_mark != nullptr) {
    kept.length = static_cast<std::size_t>(g_src.end_mark - (g_src.bytes.data() + SOURCE_LEAD));
    kept.bytes = std::move(g_src.bytes);
  }
  as_close();
  return kept;
}

Status as_close() {
  g_src.bytes = SourceBytes();  // released
  g_src.end_mark = nullptr;
  g_src.at = EMPTY_SOURCE + 1;
  g_src.origin = g_src.at;
  g_src.stuck = true;
  g_src.long_source = false;
  return 0;
}

std::int16_t as_input_mode() { return g_src.mode; }

}  // namespace rzl
