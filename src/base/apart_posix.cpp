// Work in a process of its own on Linux: a fork, which writes its result
// into a file in memory that its caller then maps. The result ends in its
// own length, so that one cut short is told from a whole one.
#include "base/apart.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace rzl {

namespace {

constexpr std::size_t TRAILER = 8;  // the result's length, least significant byte first

struct ToFile final : Apart::Result {
  int fd;
  int hear;  // the caller's word comes here
  std::uint64_t written = 0;
  bool failed = false;
  int word = -1;  // heard: 0 or 1
  ToFile(int f, int h) : fd(f), hear(h) {}
  bool told() override {
    if (word < 0) {
      char c = 1;
      ssize_t got = 0;
      do got = ::read(hear, &c, 1);
      while (got < 0 && errno == EINTR);
      word = got == 1 && c == 0 ? 0 : 1;  // no word (the caller ended or finished): yes
    }
    return word == 1;
  }
  void add(std::string_view bytes) override {
    const char* data = bytes.data();
    std::size_t n = bytes.size();
    while (n > 0 && !failed) {
      const ssize_t put = ::write(fd, data, n);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        failed = true;
        break;
      }
      data += put;
      n -= static_cast<std::size_t>(put);
      written += static_cast<std::uint64_t>(put);
    }
  }
};

}  // namespace

bool sy_start_apart(const Apart::Work& work, long& pid, int& file, int& say) {
  const int fd = ::memfd_create("rzl-apart", MFD_CLOEXEC);
  if (fd < 0) return false;
  // A socket rather than a pipe: a word sent to a process that is gone
  // fails (MSG_NOSIGNAL) instead of raising SIGPIPE in the caller.
  int ends[2] = {-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    ::close(fd);
    return false;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(fd);
    ::close(ends[0]);
    ::close(ends[1]);
    return false;
  }
  if (child == 0) {
    ::close(ends[0]);
    // The process ends with _exit: nothing of the caller's (buffered
    // output, handlers at exit) is run or written twice.
    int status = 0;
    try {
      ToFile out(fd, ends[1]);
      work(out);
      const std::uint64_t length = out.written;
      char trailer[TRAILER];
      for (std::size_t k = 0; k < TRAILER; ++k) trailer[k] = static_cast<char>((length >> (8 * k)) & 0xff);
      out.add(std::string_view(trailer, TRAILER));
      if (out.failed) status = 2;
    } catch (...) {
      status = 3;  // out of memory, most likely: no result
    }
    ::_exit(status);
  }
  ::close(ends[1]);
  pid = child;
  file = fd;
  say = ends[0];
  return true;
}

void sy_tell_apart(int& say, bool yes) {
  if (say < 0) return;
  const char c = yes ? 1 : 0;
  while (::send(say, &c, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
  sy_close_apart(say);
}

void sy_close_apart(int& say) {
  if (say < 0) return;
  ::close(say);
  say = -1;
}

bool sy_finish_apart(long pid, int file, const char*& map, std::size_t& mapped, std::size_t& length,
                     std::string& reason) {
  int status = 0;
  pid_t waited = -1;
  do waited = ::waitpid(static_cast<pid_t>(pid), &status, 0);
  while (waited < 0 && errno == EINTR);
  if (waited < 0) {
    reason = std::string("the helper process could not be waited for: ") + std::strerror(errno);
    return false;
  }
  if (WIFSIGNALED(status)) {
    reason = "the helper process was ended by signal " + std::to_string(WTERMSIG(status));
    return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    reason = "the helper process failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    return false;
  }
  struct stat st {};
  if (::fstat(file, &st) != 0 || st.st_size < static_cast<off_t>(TRAILER)) {
    reason = "the helper process's result is missing";
    return false;
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  void* p = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, file, 0);
  if (p == MAP_FAILED) {
    reason = std::string("the helper process's result could not be read: ") + std::strerror(errno);
    return false;
  }
  map = static_cast<const char*>(p);
  mapped = size;
  std::uint64_t told = 0;
  for (std::size_t k = TRAILER; k-- > 0;) told = (told << 8) | static_cast<unsigned char>(map[size - TRAILER + k]);
  if (told != size - TRAILER) {
    reason = "the helper process's result came back incomplete";
    return false;
  }
  length = size - TRAILER;
  return true;
}

void sy_stop_apart(long pid, int file) {
  ::kill(static_cast<pid_t>(pid), SIGKILL);
  int status = 0;
  while (::waitpid(static_cast<pid_t>(pid), &status, 0) < 0 && errno == EINTR) {
  }
  ::close(file);
}

void sy_unmap_apart(const char* map, std::size_t mapped, int file) {
  if (map != nullptr) ::munmap(const_cast<char*>(map), mapped);
  ::close(file);
}

}  // namespace rzl
