// Output files that are whole or absent: written under a temporary name
// beside their target and put in its place in one step once complete.
//
// A reader polling the target finds the older file or the new one, never
// a part of one and never none; a write that fails (a full disk, say)
// leaves the older file as it was.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rzl {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // removes the temporary file unless it was put in place
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the temporary file "TARGET.XXXXXX" with the permissions
  // 0666 less the process's umask, as any compiler's output gets. False
  // when it cannot be made or the target is a folder (error() tells why).
  bool open(const std::string& target);

  // Gives the file the permissions of the existing file `path` instead
  // (a file rewritten in place keeps its mode). False when `path` cannot
  // be asked (error() tells why).
  bool keep_mode_of(const std::string& path);

  // Writes `count` bytes at once; false (and the file failed) when they
  // are not all written.
  bool write(const void* bytes, std::size_t count);

  // Appends `text` through a buffer of the file's own, for output made of
  // many small pieces; a failed write is found by close or commit.
  void put(std::string_view text);

  // Writes out what is buffered and closes the file; false when any write
  // or the close failed.
  bool close();

  // Closes the file (see close) and puts it in place of the target. False
  // when any write, the close or the renaming failed; the temporary file
  // is then removed and the target left as it was.
  bool commit();

  // The system's error number of the first failure, and its text.
  int error() const { return error_; }
  std::string reason() const;

 private:
  bool fail(int error);
  bool flush();
  std::string target_;
  std::string temp_;
  int fd_ = -1;
  std::string buffer_;
  int error_ = 0;
  bool failed_ = false;
  bool placed_ = false;
};

}  // namespace rzl
