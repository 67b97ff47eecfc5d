// What differs between the operating systems the tools run on, behind one
// set of calls. Each system's forms live in the files of this folder named
// after it (`*_posix.cpp`, `*_windows.cpp`, and for the browser's
// WebAssembly build `*_wasm.cpp`, which stand in for the POSIX files of the
// same name); the build takes the ones of the system it builds for, and
// nothing above this floor asks which it is.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rzl {

// The separator that directory texts made by the tools end in.
#if defined(_WIN32)
inline constexpr char SY_DIR_SEPARATOR = '\\';
#else
inline constexpr char SY_DIR_SEPARATOR = '/';
#endif

// Whether `c` separates the folders of a path ('/' everywhere; on Windows
// also '\').
bool sy_is_path_separator(char c);

// The operating system's name and version, as the module header records
// them.
struct OsVersion {
  std::string name;
  long major = 0;
  long minor = 0;
};
OsVersion sy_os_version();

// The path of the running executable; `argv0` when the system cannot tell.
std::string sy_os_program_file(std::string_view argv0);

// The current user's own setting `name` (on Windows the "Environment"
// registry key), as a zero-terminated text in `value`. False when there is
// no such store, no such setting, or its value does not fit.
bool sy_os_user_setting(const char* name, std::array<char, 132>& value);

// The folder for temporary files, ending in a separator.
std::string sy_os_temp_folder();

// Creates a new file from `templ`, whose last six characters are XXXXXX
// and are replaced in place by characters that make the name unique; the
// file is open for reading and writing, in binary. The descriptor, or -1
// (and `templ` unchanged) when the folder does not allow it.
int sy_create_unique(std::string& templ);

// Gives a newly created file the mode of any program's output: 0666 less
// the process's file-creation mask (Windows files have no such modes).
void sy_set_output_mode(int fd);

// Gives the open file `fd` the permission bits of the file `path` (a file
// rewritten in place keeps its mode). False, with errno set, when `path`
// cannot be asked; true where files have no such modes (Windows).
bool sy_copy_mode(int fd, const std::string& path);

// Puts the file `from` in the place of `to` in one step, replacing an older
// `to`: a reader finds the old file or the new one, never none. False, with
// errno set, when it cannot.
bool sy_replace_file(const std::string& from, const std::string& to);

// Opens `path` to be read whole (base/read_file.h), in binary. With
// `regular_only`, a folder, device, pipe or socket is refused as soon as it
// is opened, without waiting (a pipe's open does not wait for a writer);
// otherwise only a folder is. The descriptor, with the size of a regular
// file in `size` (else 0); -1 with errno set (EISDIR for a folder, EINVAL
// for anything else refused) when it cannot.
int sy_open_to_read(const std::string& path, bool regular_only, std::uint64_t& size);

// Reads at most `n` bytes of `fd` into `into`: how many, 0 at the end, -1
// with errno set (an interrupted read is tried again).
std::int64_t sy_read_some(int fd, char* into, std::size_t n);

// Closes a descriptor of sy_open_to_read.
void sy_close(int fd);

// Whether input waits on descriptor `fd` without blocking.
bool sy_input_waiting(int fd);

// Asks that the pipe on descriptor `fd` hold up to `bytes` (as far as the
// system lets a pipe grow), so that a large message goes through in one or
// two writes rather than in turns of a few kilobytes with its reader. Does
// nothing for a descriptor that is no pipe, or where pipes keep their size.
void sy_widen_pipe(int fd, std::size_t bytes);

// Writes `pieces` one after the other on descriptor `fd`, all of them, in
// as few calls as the system allows (POSIX: one gathering write while the
// pipe takes it whole, so that a message made of a header and a body that
// live apart goes out without being copied together first). False when the
// descriptor fails or is closed; an interrupted call is tried again.
bool sy_write_all(int fd, std::span<const std::string_view> pieces);

// Standard input and output carry bytes as they are (Windows otherwise
// turns line feeds into CR LF pairs on the way).
void sy_binary_stdio();

// The entries of a folder: each one's name and whether it is a folder (a
// link to one counts as one). An entry's path is `prefix` followed by its
// name, as std::filesystem joins a folder and a name. The names lie one
// after the other in `names`, so that a listing kept from folder to folder
// seldom allocates.
struct FolderListing {
  struct Entry {
    std::uint32_t name_at = 0;
    std::uint32_t name_size = 0;
    bool folder = false;
  };
  std::string prefix;
  std::string names;
  std::vector<Entry> entries;
  std::string_view name(const Entry& e) const { return std::string_view(names).substr(e.name_at, e.name_size); }
};

// Whether `path` names a folder (a link to one counts as one), as
// std::filesystem::is_directory tells; false when it cannot be looked at.
bool sy_is_folder(const std::string& path);

// Lists folder `dir` (without "." and "..") into `listing`, replacing what
// it held, the entries in the order the system gives them; none when it
// cannot be listed.
void sy_list_folder(const std::string& dir, FolderListing& listing);

// The last byte `c` of bytes[0 .. n), or nullptr.
const std::uint8_t* sy_find_last(const std::uint8_t* bytes, std::uint8_t c, std::size_t n);

}  // namespace rzl
