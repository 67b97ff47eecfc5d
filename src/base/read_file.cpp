// Reading a file whole, the same on every platform; the platform opens,
// reads and closes.
#include "base/read_file.h"

#include <cerrno>
#include <cstring>

#include "base/platform.h"

namespace rzl {

namespace {

template <typename Bytes>
bool read_whole(const std::string& path, std::size_t limit, Bytes& out, std::string* reason, FileKinds kinds) {
  out.clear();
  std::uint64_t size = 0;
  const int fd = sy_open_to_read(path, kinds == FileKinds::regular, size);
  bool ok = fd >= 0;
  if (ok && size > limit) {
    errno = EFBIG;
    ok = false;
  }
  // A file that grows while it is read is still read no further than the
  // limit.
  char piece[1 << 16];
  while (ok) {
    const std::int64_t got = sy_read_some(fd, piece, sizeof piece);
    if (got < 0) ok = false;
    if (got <= 0) break;
    if (out.size() + static_cast<std::size_t>(got) > limit) {
      errno = EFBIG;
      ok = false;
      break;
    }
    // As the container's own bytes, so that the piece goes over in one copy.
    const auto* from = reinterpret_cast<const typename Bytes::value_type*>(piece);
    out.insert(out.end(), from, from + got);
  }
  const int saved = errno;
  if (fd >= 0) sy_close(fd);
  errno = saved;
  if (!ok) {
    out.clear();
    if (reason != nullptr) *reason = std::strerror(saved);
  }
  return ok;
}

}  // namespace

bool sy_read_file(const std::string& path, std::size_t limit, std::string& text, std::string* reason,
                  FileKinds kinds) {
  return read_whole(path, limit, text, reason, kinds);
}

bool sy_read_file(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& bytes, std::string* reason,
                  FileKinds kinds) {
  return read_whole(path, limit, bytes, reason, kinds);
}

}  // namespace rzl
