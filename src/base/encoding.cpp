/*
 * Converts text between Latin-1 and UTF-8 and percent-encodes paths. Decoding to Latin-1 reads one
 * checked character at a time and rewrites the caller's buffer, with '?' for what has no Latin-1
 * form. The other way, text that passes the UTF-8 check is kept and other text is widened byte by
 * byte; paths take that route before they are encoded. Nothing is remembered between calls.
 */
#include "base/encoding.h"

namespace rzl {

bool sy_is_utf8(std::string_view text) {
  for (std::size_t k = 0; k < text.size();) {
    const auto c = static_cast<unsigned char>(text[k]);
    // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so two bytes; a stray
    // continuation byte gives 0.
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || k + n > text.size()) return false;
    for (std::size_t j = 1; j < n; ++j) {
      if ((static_cast<unsigned char>(text[k + j]) >> 6) != 2) return false;
    }
    k += n;
  }
  return true;
}

std::string sy_latin1_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      // 0xE9 becomes 0xC3 0xA9: its top two bits, then its low six.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

namespace {

// The length of the well-formed UTF-8 character at bytes[k] and its code
// point, or 0 when none begins there.
std::size_t utf8_character(const std::uint8_t* bytes, std::size_t k, std::size_t length, std::uint32_t& cp) {
  const std::uint8_t c = bytes[k];
  std::size_t n = 0;
  std::uint32_t lowest = 0;
  // 0xC0 and 0xC1 could only begin overlong forms, and bytes above 0xF4 only code points beyond
  // U+10FFFF.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, cp = c & 0x1F, lowest = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, cp = c & 0x0F, lowest = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, cp = c & 0x07, lowest = 0x10000;
  } else {
    return 0;
  }
  if (length - k < n) return 0;
  for (std::size_t j = 1; j < n; ++j) {
    if ((bytes[k + j] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (bytes[k + j] & 0x3F);
  }
  // Catches overlong forms the lead byte lets through: E0 80 80 decodes to 0, below 0x800.
  if (cp < lowest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

std::size_t sy_utf8_to_latin1(std::uint8_t* bytes, std::size_t length, std::vector<CharsetProblem>& problems) {
  // `to` never passes `k`, so writing in place cannot overwrite unread bytes.
  std::size_t to = 0;
  for (std::size_t k = 0; k < length;) {
    const std::uint8_t c = bytes[k];
    if (c < 0x80) {
      bytes[to++] = c;
      ++k;
      continue;
    }
    std::uint32_t cp = 0;
    const std::size_t n = utf8_character(bytes, k, length, cp);
    if (n != 0 && cp <= 0xFF) {
      bytes[to++] = static_cast<std::uint8_t>(cp);
    } else {
      if (problems.size() < SY_CHARSET_PROBLEMS_KEPT)
        problems.push_back(CharsetProblem{to, n != 0 ? cp : SY_NOT_UTF8, c});
      bytes[to++] = '?';
    }
    // A malformed sequence is skipped by one byte only: E2 82 at the end gives two '?', while a
    // whole E2 82 AC gives one.
    k += n != 0 ? n : 1;
  }
  return to;
}

std::string sy_text_as_utf8(std::string_view text) {
  return sy_is_utf8(text) ? std::string(text) : sy_latin1_to_utf8(text);
}

std::string sy_path_as_uri(std::string_view path) {
  std::string text = sy_text_as_utf8(path);
  std::string uri;
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  const bool drive = text.size() >= 3 && letter(text[0]) && text[1] == ':' && (text[2] == '/' || text[2] == '\\');
  if (drive) {
    for (char& c : text)
      if (c == '\\') c = '/';
    uri = "file:///";
  } else if (!text.empty() && text[0] == '/') {
    uri = "file://";
  }
  const std::string_view keep = uri.empty() ? "-._~/!$&'()*+,;=@" : "-._~/!$&'()*+,;=:@";
  static constexpr char HEX[] = "0123456789ABCDEF";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        keep.find(ch) != std::string_view::npos) {
      uri += ch;
    } else {
      uri += '%';
      uri += HEX[c >> 4];
      uri += HEX[c & 0xF];
    }
  }
  return uri;
}

}  // namespace rzl
