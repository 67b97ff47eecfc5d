// Reading a file whole: the one reader of every tool that takes a file's
// bytes at once (sources, object modules, response files, templates, the
// message file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rzl {

// The most any tool reads of a file it takes whole, where it has no limit
// of its own.
inline constexpr std::size_t SY_READ_LIMIT = std::size_t{1} << 30;

// What a file may be.
enum class FileKinds : std::uint8_t {
  regular,  // a regular file only: a folder, device, pipe or socket is
            // refused as soon as it is opened, never waited on
  any,      // anything but a folder: a pipe or device is read to its end
};

// Reads the whole of the file `path`, at most `limit` bytes, into `text`.
// False when it cannot be opened, is of a kind `kinds` refuses, is larger
// than `limit` or cannot be read; then `text` is empty, errno is set (EISDIR
// for a folder, EINVAL for anything else refused, EFBIG when too large) and
// `reason`, when given, is errno's text.
bool sy_read_file(const std::string& path, std::size_t limit, std::string& text, std::string* reason = nullptr,
                  FileKinds kinds = FileKinds::regular);
bool sy_read_file(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& bytes,
                  std::string* reason = nullptr, FileKinds kinds = FileKinds::regular);

}  // namespace rzl
