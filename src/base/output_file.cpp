// Output files written whole under a temporary name, then renamed into place.
#include "base/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/platform.h"

namespace rzl {

// Bytes still in the buffer are dropped here, not written; only close and commit write them out.
OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!placed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

// Keeps the first error, since later ones often follow from it, and returns false so that callers
// can return its result directly.
bool OutputFile::fail(int error) {
  if (!failed_) error_ = error != 0 ? error : EIO;
  failed_ = true;
  return false;
}

bool OutputFile::open(const std::string& target) {
  target_ = target;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return fail(EISDIR);
  std::string name = target + ".XXXXXX";
  errno = 0;
  const int fd = sy_create_unique(name);
  if (fd < 0) return fail(errno);
  fd_ = fd;
  // Set only once the file exists, so after a failed open the destructor has nothing to remove and
  // commit refuses.
  temp_ = name;
  sy_set_output_mode(fd);
  return true;
}

bool OutputFile::keep_mode_of(const std::string& path) {
  if (fd_ < 0) return false;
  errno = 0;
  return sy_copy_mode(fd_, path) || fail(errno);
}

bool OutputFile::write(const void* bytes, std::size_t count) {
  // Earlier put text goes out first, keeping the order. flush calls back into write, but with the
  // buffer already emptied, so the nested flush returns at once.
  if (!flush()) return false;
  const auto* at = static_cast<const std::uint8_t*>(bytes);
  while (count > 0) {
    const ssize_t written = ::write(fd_, at, count);
    if (written < 0 && errno == EINTR) continue;
    // Zero bytes written counts as a full disk; trying again could loop forever.
    if (written <= 0) return fail(written < 0 ? errno : ENOSPC);
    at += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

// Bytes gathered by put before they are written in one request.
constexpr std::size_t PUT_BUFFER = std::size_t{1} << 16;

void OutputFile::put(std::string_view text) {
  if (failed_) return;
  buffer_.append(text);
  if (buffer_.size() >= PUT_BUFFER) flush();
}

bool OutputFile::flush() {
  if (failed_ || fd_ < 0) return fail(EBADF);
  if (buffer_.empty()) return true;
  std::string pending;
  pending.swap(buffer_);
  return write(pending.data(), pending.size());
}

bool OutputFile::close() {
  if (fd_ < 0) return !failed_;
  // The result may be ignored: a failed flush sets `failed_`, which the return value reports after
  // the descriptor is closed.
  if (!failed_) flush();
  errno = 0;
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  if (!closed) fail(errno);
  return !failed_;
}

bool OutputFile::commit() {
  if (temp_.empty()) return fail(EBADF);
  if (!close()) return false;
  if (!sy_replace_file(temp_, target_)) return fail(errno);
  // From here the destructor leaves the file alone; every earlier return lets it remove the
  // temporary one.
  placed_ = true;
  return true;
}

std::string OutputFile::reason() const { return std::strerror(error_ != 0 ? error_ : EIO); }

}  // namespace rzl
