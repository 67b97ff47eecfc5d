#include "base/encoding.h"

namespace rzl {

bool sy_is_utf8(std::string_view text) {
  for (std::size_t k = 0; k < text.size();) {
    const auto c = static_cast<unsigned char>(text[k]);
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
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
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
