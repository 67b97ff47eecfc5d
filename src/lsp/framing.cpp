// Content-Length framing of JSON-RPC messages.
#include <algorithm>
#include <charconv>

#include "lsp/lsp.h"

namespace rzl::lsp {

namespace {

// Bodies larger than this are refused as a bad header (a huge document is
// far below it; a bogus length would otherwise make us wait forever).
constexpr std::size_t MAX_BODY = std::size_t{1} << 31;
constexpr std::size_t MAX_HEADER = 65536;

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The Content-Length of a header block (lines separated by CR LF), or
// nothing when it has none or a bad one.
std::optional<std::size_t> content_length(std::string_view header) {
  std::optional<std::size_t> length;
  while (!header.empty()) {
    const std::size_t e = header.find('\n');
    std::string_view line = header.substr(0, e);
    header = e == std::string_view::npos ? std::string_view{} : header.substr(e + 1);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (!equal_ignoring_case(trim(line.substr(0, colon)), "content-length")) continue;
    const std::string_view value = trim(line.substr(colon + 1));
    std::size_t n = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec != std::errc{} || end != value.data() + value.size() || value.empty() || n > MAX_BODY) {
      return std::nullopt;
    }
    length = n;
  }
  return length;
}

}  // namespace

MessageReader::Result MessageReader::next(std::string& body) {
  // Leading line ends between messages are passed over.
  while (start_ < buffer_.size() && (buffer_[start_] == '\r' || buffer_[start_] == '\n')) ++start_;
  // Look for the header's end only in bytes not searched before, so that
  // a stream of garbage costs linear time.
  const std::size_t from = std::max(start_, scanned_ >= 3 ? scanned_ - 3 : 0);
  const std::size_t header_end = buffer_.find("\r\n\r\n", from);
  if (header_end == std::string::npos) {
    if (buffer_.size() - start_ > MAX_HEADER) {  // no header is that long: drop it
      buffer_.clear();
      start_ = scanned_ = 0;
      return Result::bad_header;
    }
    if (start_ > 0) {  // keep the buffer from growing with consumed bytes
      buffer_.erase(0, start_);
      start_ = 0;
    }
    scanned_ = buffer_.size();
    return Result::need_more;
  }
  scanned_ = 0;
  const std::optional<std::size_t> length =
      content_length(std::string_view(buffer_).substr(start_, header_end - start_));
  const std::size_t body_start = header_end + 4;
  if (!length) {
    start_ = body_start;
    return Result::bad_header;
  }
  if (buffer_.size() - body_start < *length) return Result::need_more;
  body.assign(buffer_, body_start, *length);
  start_ = body_start + *length;
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
  return Result::message;
}

std::string frame_header(std::size_t length) { return "Content-Length: " + std::to_string(length) + "\r\n\r\n"; }

std::string frame(std::string_view body) {
  std::string out = frame_header(body.size());
  out.append(body);
  return out;
}

}  // namespace rzl::lsp
