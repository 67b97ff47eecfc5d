// The platform operations on POSIX systems.
#include "base/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace rzl {

namespace {

// The leading decimal number of `text` ("6.1.0-18" gives 6 and the rest
// ".1.0-18"), 0 when there is none.
long take_number(std::string_view& text) {
  long v = 0;
  std::size_t i = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && v < 100000000) {
    v = v * 10 + (text[i] - '0');
    ++i;
  }
  text.remove_prefix(i);
  return v;
}

// The process's file-creation mask; it cannot be read without setting it,
// so it is set back at once. Read once: nothing in the tools changes it.
mode_t creation_mask() {
  static const mode_t mask = [] {
    const mode_t m = ::umask(077);
    ::umask(m);
    return m;
  }();
  return mask;
}

}  // namespace

bool sy_is_path_separator(char c) { return c == '/'; }

OsVersion sy_os_version() {
  OsVersion v;
  v.name = "Linux";
  struct utsname u {};
  std::string_view release;
  if (::uname(&u) == 0) {
    v.name = u.sysname;
    release = u.release;
  }
  v.major = take_number(release);
  if (!release.empty() && release.front() == '.') release.remove_prefix(1);
  v.minor = take_number(release);
  return v;
}

std::string sy_os_program_file(std::string_view argv0) {
  std::string path(4096, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0) return std::string(argv0);
    if (static_cast<std::size_t>(n) < path.size()) {
      path.resize(static_cast<std::size_t>(n));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

bool sy_os_user_setting(const char*, std::array<char, 132>&) { return false; }

std::string sy_os_temp_folder() {
  const char* dir = std::getenv("TMPDIR");
  std::string folder = (dir != nullptr && *dir != '\0') ? dir : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

int sy_create_unique(std::string& templ) {
  std::string tried = templ;
  const int fd = ::mkstemp(tried.data());
  if (fd >= 0) templ = tried;
  return fd;
}

void sy_set_output_mode(int fd) { ::fchmod(fd, 0666 & ~creation_mask()); }

bool sy_copy_mode(int fd, const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && ::fchmod(fd, info.st_mode & 07777) == 0;
}

int sy_open_to_read(const std::string& path, bool regular_only, std::uint64_t& size) {
  size = 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (regular_only ? O_NONBLOCK : 0));
  if (fd < 0) return -1;
  struct stat st {};
  int error = 0;
  if (::fstat(fd, &st) != 0)
    error = errno;
  else if (S_ISDIR(st.st_mode))
    error = EISDIR;
  else if (S_ISREG(st.st_mode))
    size = static_cast<std::uint64_t>(st.st_size);
  else if (regular_only)
    error = EINVAL;
  if (error == 0) return fd;
  ::close(fd);
  errno = error;
  return -1;
}

std::int64_t sy_read_some(int fd, char* into, std::size_t n) {
  for (;;) {
    const ssize_t got = ::read(fd, into, n);
    if (got >= 0 || errno != EINTR) return got;
  }
}

void sy_close(int fd) { ::close(fd); }

bool sy_input_waiting(int fd) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    const int n = ::poll(&p, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

bool sy_write_all(int fd, std::span<const std::string_view> pieces) {
  constexpr int MOST = 16;  // pieces per call; more go out in turns
  std::size_t first = 0;    // the first piece not yet written whole
  std::size_t written = 0;  // its bytes already written
  for (;;) {
    while (first < pieces.size() && pieces[first].size() == written) {
      ++first;
      written = 0;
    }
    if (first == pieces.size()) return true;
    std::array<iovec, MOST> io{};
    int count = 0;
    for (std::size_t i = first; i < pieces.size() && count < MOST; ++i, ++count) {
      const std::string_view piece = i == first ? pieces[i].substr(written) : pieces[i];
      io[static_cast<std::size_t>(count)] = {const_cast<char*>(piece.data()), piece.size()};
    }
    const ssize_t n = ::writev(fd, io.data(), count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // Pass over what went out: whole pieces, then the start of the next.
    auto done = static_cast<std::size_t>(n);
    while (done > 0 && done >= pieces[first].size() - written) {
      done -= pieces[first].size() - written;
      ++first;
      written = 0;
    }
    written += done;
  }
}

void sy_widen_pipe(int fd, std::size_t bytes) {
#ifdef F_SETPIPE_SZ
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  const int current = ::fcntl(fd, F_GETPIPE_SZ);
  // Above the system's limit for pipes the call is refused: ask for less.
  for (std::size_t size = bytes; current >= 0 && size > static_cast<std::size_t>(current); size /= 2) {
    if (::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(size)) >= 0) return;
  }
#else
  (void)fd;
  (void)bytes;
#endif
}

void sy_binary_stdio() {}

const std::uint8_t* sy_find_last(const std::uint8_t* bytes, std::uint8_t c, std::size_t n) {
  return static_cast<const std::uint8_t*>(::memrchr(bytes, c, n));
}

bool sy_is_folder(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void sy_list_folder(const std::string& dir, FolderListing& listing) {
  listing.prefix.clear();
  listing.names.clear();
  listing.entries.clear();
  if (dir.empty()) return;  // as std::filesystem: no folder named
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  // The folder's part of every path: "a" / "b" is "a/b", "a/" / "b" needs
  // no separator.
  listing.prefix = dir;
  if (listing.prefix.back() != '/') listing.prefix += '/';
  std::string path;  // an entry's path, for the few whose kind needs a look
  while (const dirent* e = ::readdir(d)) {
    const char* name = e->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    FolderListing::Entry entry;
    const std::size_t size = std::strlen(name);
    entry.name_at = static_cast<std::uint32_t>(listing.names.size());
    entry.name_size = static_cast<std::uint32_t>(size);
    listing.names.append(name, size);
    if (e->d_type == DT_DIR) {
      entry.folder = true;
    } else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      path.assign(listing.prefix).append(name, size);
      entry.folder = sy_is_folder(path);
    }
    listing.entries.push_back(entry);
  }
  ::closedir(d);
}

}  // namespace rzl
