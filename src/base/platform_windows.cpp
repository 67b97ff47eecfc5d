// The platform operations on Windows.
#include "base/platform.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace rzl {

bool sy_is_path_separator(char c) { return c == '/' || c == '\\'; }

// The version as GetVersion tells it: the major number in the low byte,
// the minor number in the next.
OsVersion sy_os_version() {
  OsVersion v;
  v.name = "Win32";
  const DWORD version = ::GetVersion();
  v.major = static_cast<long>(LOBYTE(LOWORD(version)));
  v.minor = static_cast<long>(HIBYTE(LOWORD(version)));
  return v;
}

std::string sy_os_program_file(std::string_view argv0) {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return std::string(argv0);
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);  // cut: try again with more room
  }
}

// The current user's "Environment" key, read as the settings dialog of
// the system writes it.
bool sy_os_user_setting(const char* name, std::array<char, 132>& value) {
  HKEY key = nullptr;
  if (::RegOpenKeyExA(HKEY_CURRENT_USER, "Environment", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return false;
  std::array<char, 132> buffer{};
  DWORD type = 0;
  DWORD size = static_cast<DWORD>(buffer.size());
  const LONG got = ::RegQueryValueExA(key, name, nullptr, &type,
                                      reinterpret_cast<BYTE*>(buffer.data()), &size);
  ::RegCloseKey(key);
  if (got != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  // A text value need not end in its zero; one that fills the buffer
  // without it does not fit.
  if (size > 0 && buffer[size - 1] == '\0') --size;
  if (size >= buffer.size()) return false;
  value.fill('\0');
  std::memcpy(value.data(), buffer.data(), size);
  return true;
}

std::string sy_os_temp_folder() {
  std::string folder(MAX_PATH + 1, '\0');
  const DWORD n = ::GetTempPathA(static_cast<DWORD>(folder.size()), folder.data());
  if (n == 0 || n >= folder.size()) return ".\\";
  folder.resize(n);
  if (!sy_is_path_separator(folder.back())) folder += '\\';
  return folder;
}

int sy_create_unique(std::string& templ) {
  if (templ.size() < 6) return -1;
  static std::uint32_t state = ::GetCurrentProcessId() * 2654435761u ^ ::GetTickCount();
  constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = templ;
    for (std::size_t i = name.size() - 6; i < name.size(); ++i) {
      state = state * 1664525u + 1013904223u;
      name[i] = LETTERS[(state >> 16) % (sizeof LETTERS - 1)];
    }
    const int fd = ::_open(name.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd >= 0) {
      templ = name;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

void sy_set_output_mode(int) {}

bool sy_copy_mode(int, const std::string& path) {
  struct _stat64 st {};
  return ::_stat64(path.c_str(), &st) == 0;
}

// MoveFileEx replaces an older file in one step where rename refuses to.
bool sy_replace_file(const std::string& from, const std::string& to) {
  if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  errno = ::GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
  return false;
}

int sy_open_to_read(const std::string& path, bool regular_only, std::uint64_t& size) {
  size = 0;
  const int fd = ::_open(path.c_str(), _O_RDONLY | _O_BINARY);
  if (fd < 0) return -1;
  struct _stat64 st {};
  int error = 0;
  if (::_fstat64(fd, &st) != 0)
    error = errno;
  else if ((st.st_mode & _S_IFMT) == _S_IFDIR)
    error = EISDIR;
  else if ((st.st_mode & _S_IFMT) == _S_IFREG)
    size = static_cast<std::uint64_t>(st.st_size);
  else if (regular_only)
    error = EINVAL;
  if (error == 0) return fd;
  ::_close(fd);
  errno = error;
  return -1;
}

std::int64_t sy_read_some(int fd, char* into, std::size_t n) {
  const unsigned int most = n > (1u << 30) ? (1u << 30) : static_cast<unsigned int>(n);
  return ::_read(fd, into, most);
}

void sy_close(int fd) { ::_close(fd); }

// Only a pipe can tell what waits in it; for anything else, and for a pipe
// that cannot be asked, nothing is known to wait.
bool sy_input_waiting(int fd) {
  const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE || ::GetFileType(h) != FILE_TYPE_PIPE) return false;
  DWORD available = 0;
  return ::PeekNamedPipe(h, nullptr, 0, nullptr, &available, nullptr) && available > 0;
}

bool sy_write_all(int fd, std::span<const std::string_view> pieces) {
  for (std::string_view piece : pieces) {
    while (!piece.empty()) {
      const unsigned int most = piece.size() > (1u << 30) ? (1u << 30) : static_cast<unsigned int>(piece.size());
      const int n = ::_write(fd, piece.data(), most);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      piece.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  return true;
}

void sy_widen_pipe(int, std::size_t) {}  // a pipe's size is fixed when it is made

void sy_binary_stdio() {
  ::_setmode(0, _O_BINARY);
  ::_setmode(1, _O_BINARY);
}

const std::uint8_t* sy_find_last(const std::uint8_t* bytes, std::uint8_t c, std::size_t n) {
  while (n > 0) {
    --n;
    if (bytes[n] == c) return bytes + n;
  }
  return nullptr;
}

bool sy_is_folder(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(std::filesystem::path(path), ec);
}

void sy_list_folder(const std::string& dir, FolderListing& listing) {
  listing.prefix.clear();
  listing.names.clear();
  listing.entries.clear();
  std::error_code ec;
  std::filesystem::directory_iterator it(std::filesystem::path(dir), ec);
  if (ec) return;
  // Every entry's path is the folder's joined with its name: the folder's
  // part is the same for all of them.
  const std::string joined = (std::filesystem::path(dir) / "x").string();
  listing.prefix = joined.substr(0, joined.size() - 1);
  for (std::filesystem::directory_iterator end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    FolderListing::Entry entry;
    entry.name_at = static_cast<std::uint32_t>(listing.names.size());
    entry.name_size = static_cast<std::uint32_t>(name.size());
    listing.names += name;
    std::error_code type_ec;
    entry.folder = it->is_directory(type_ec);
    listing.entries.push_back(entry);
  }
}

}  // namespace rzl
