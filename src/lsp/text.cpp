// Text between the editor and the compiler: UTF-8 and one-byte characters,
// UTF-16 columns, lines and incremental edits.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "base/encoding.h"
#include "lsp/lsp.h"

namespace rzl::lsp {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// One character of a UTF-8 text: its code point and its length in bytes.
// A malformed sequence (bad lead or continuation byte, overlong form,
// surrogate, above U+10FFFF, cut off at the end) is one byte standing for
// U+FFFD, as editors show it.
struct Decoded {
  char32_t cp;
  std::size_t length;
};

Decoded decode(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[i + k]); };
  const std::uint8_t c = b(0);
  if (c < 0x80) return {c, 1};
  std::size_t n = 0;
  char32_t cp = 0;
  char32_t least = 0;
  if ((c & 0xE0) == 0xC0) {
    n = 2, cp = c & 0x1F, least = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3, cp = c & 0x0F, least = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4, cp = c & 0x07, least = 0x10000;
  } else {
    return {REPLACEMENT, 1};
  }
  if (i + n > s.size()) return {REPLACEMENT, 1};
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return {REPLACEMENT, 1};
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {REPLACEMENT, 1};
  return {cp, n};
}

int utf16_units(char32_t cp) { return cp > 0xFFFF ? 2 : 1; }

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The end of the line starting at `from`: the offset of its LF or CR, or
// the text's size.
std::size_t line_end(std::string_view text, std::size_t from) {
  const std::size_t e = text.find_first_of("\r\n", from);
  return e == std::string_view::npos ? text.size() : e;
}

// The offset just past the line end at `e` (LF, CR LF or CR).
std::size_t past_line_end(std::string_view text, std::size_t e) {
  if (e >= text.size()) return text.size();
  if (text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n') return e + 2;
  return e + 1;
}

// The end of the run of plain ASCII (no CR, no NUL) that starts at `i`,
// eight bytes at a time: a large text is mostly such a run.
std::size_t plain_run_end(std::string_view s, std::size_t i) {
  constexpr std::uint64_t ONES = 0x0101010101010101u;
  constexpr std::uint64_t HIGHS = 0x8080808080808080u;
  const auto has_zero = [](std::uint64_t w) { return ((w - ONES) & ~w & HIGHS) != 0; };
  while (i + 8 <= s.size()) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    if ((w & HIGHS) != 0 || has_zero(w) || has_zero(w ^ (ONES * '\r'))) break;
    i += 8;
  }
  while (i < s.size()) {
    const auto b = static_cast<std::uint8_t>(s[i]);
    if (b >= 0x80 || b == '\r' || b == 0) break;
    ++i;
  }
  return i;
}

}  // namespace

CompilerText to_compiler_text(std::string_view utf8) {
  CompilerText out;
  out.bytes.reserve(utf8.size());
  // Where a substitution lies, counted only when there is one.
  std::size_t counted = 0;       // bytes of out.bytes looked at for line ends
  std::int32_t line = 1;
  std::size_t line_start = 0;    // in out.bytes
  const auto substitute = [&](std::string original) {
    for (; counted < out.bytes.size(); ++counted) {
      if (out.bytes[counted] == '\n') {
        ++line;
        line_start = counted + 1;
      }
    }
    const auto column = static_cast<std::int32_t>(out.bytes.size() - line_start + 1);
    out.substitutions.push_back({line, column, std::move(original)});
    out.bytes += SUBSTITUTE_BYTE;
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t run = plain_run_end(utf8, i);
    out.bytes.append(utf8.substr(i, run - i));
    i = run;
    if (i >= utf8.size()) break;
    const char c = utf8[i];
    if (c == '\r' || c == '\n') {
      i = past_line_end(utf8, i);
      out.bytes += '\n';
      continue;
    }
    const Decoded d = decode(utf8, i);
    if (d.cp == 0 || d.cp >= 0xFF) {  // U+FFFD of a malformed sequence too
      std::string original;
      append_utf8(original, d.cp);
      substitute(std::move(original));
    } else {
      out.bytes += static_cast<char>(d.cp);
    }
    i += d.length;
  }
  return out;
}

std::string latin1_to_utf8(std::string_view latin1) {
  // Names and declarations are mostly ASCII, the same in both.
  if (std::all_of(latin1.begin(), latin1.end(), [](char c) { return static_cast<std::uint8_t>(c) < 0x80; })) {
    return std::string(latin1);
  }
  return sy_latin1_to_utf8(latin1);
}

std::vector<std::size_t> line_starts(std::string_view text) {
  std::vector<std::size_t> starts{0};
  if (text.find('\r') == std::string_view::npos) {  // LF only: memchr's pace
    for (std::size_t e = text.find('\n'); e != std::string_view::npos; e = text.find('\n', e + 1)) {
      starts.push_back(e + 1);
    }
    return starts;
  }
  for (std::size_t e = line_end(text, 0); e < text.size(); e = line_end(text, starts.back())) {
    starts.push_back(past_line_end(text, e));
  }
  return starts;
}

LineSpan line_at(std::string_view text, std::int64_t line) {
  std::size_t start = 0;
  for (std::int64_t n = 0; n < line; ++n) {
    const std::size_t e = line_end(text, start);
    if (e >= text.size()) return {text.size(), text.substr(text.size())};
    start = past_line_end(text, e);
  }
  return {start, text.substr(start, line_end(text, start) - start)};
}

std::int64_t utf16_of_char_index(std::string_view line, std::int64_t index) {
  return line_place(line, {}, index).units;
}

LinePlace line_place(std::string_view line, LinePlace from, std::int64_t index) {
  while (from.byte < line.size() && from.index < index) {
    if (static_cast<std::uint8_t>(line[from.byte]) < 0x80) {  // one byte, one unit
      ++from.byte;
      ++from.index;
      ++from.units;
      continue;
    }
    const Decoded d = decode(line, from.byte);
    from.units += utf16_units(d.cp);
    from.byte += d.length;
    ++from.index;
  }
  return from;
}

std::int64_t char_index_of_utf16(std::string_view line, std::int64_t units) {
  std::int64_t index = 0;
  for (std::size_t i = 0; i < line.size();) {
    const Decoded d = decode(line, i);
    units -= utf16_units(d.cp);
    if (units < 0) return index;  // inside a surrogate pair
    ++index;
    i += d.length;
    if (units == 0) return index;
  }
  return index;
}

std::size_t byte_of_utf16(std::string_view line, std::int64_t units) {
  std::size_t i = 0;
  while (i < line.size() && units > 0) {
    const Decoded d = decode(line, i);
    units -= utf16_units(d.cp);
    if (units < 0) break;  // inside a surrogate pair: its start
    i += d.length;
  }
  return i;
}

bool apply_change(std::string& text, const std::optional<Range>& range, std::string_view new_text) {
  if (!range) {
    text.assign(new_text);
    return true;
  }
  const auto offset = [&](const Position& p) -> std::size_t {
    if (p.line < 0) return 0;
    const LineSpan span = line_at(text, p.line);
    if (span.offset >= text.size() && span.text.empty()) return text.size();
    return span.offset + byte_of_utf16(span.text, std::max<std::int64_t>(p.character, 0));
  };
  const std::size_t start = offset(range->start);
  const std::size_t end = offset(range->end);
  if (start > end) return false;
  text.replace(start, end - start, new_text);
  return true;
}

std::string document_key(std::string_view uri) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string key;
  key.reserve(uri.size());
  for (std::size_t k = 0; k < uri.size(); ++k) {
    if (uri[k] == '%' && k + 2 < uri.size() && hex(uri[k + 1]) >= 0 && hex(uri[k + 2]) >= 0) {
      key += static_cast<char>(hex(uri[k + 1]) * 16 + hex(uri[k + 2]));
      k += 2;
    } else {
      key += uri[k];
    }
  }
  constexpr std::string_view FILE_ROOT = "file:///";
  const std::size_t drive = FILE_ROOT.size();
  if (key.compare(0, drive, FILE_ROOT) == 0 && key.size() > drive + 1 && key[drive + 1] == ':' &&
      std::isalpha(static_cast<unsigned char>(key[drive])) != 0 && (key.size() == drive + 2 || key[drive + 2] == '/'))
    key[drive] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[drive])));
  return key;
}

}  // namespace rzl::lsp
