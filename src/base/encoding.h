// Texts between the compiler's one-byte characters and UTF-8.
//
// Sources, message files and object modules hold one byte per character:
// ASCII and the Latin-1 letters of the language. JSON documents, the
// language server and most terminals speak UTF-8.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rzl {

// The character set a source file is written in: Latin-1, one byte a
// character, as the CAD system's own files are; or UTF-8, as editors save
// by default, read as the Latin-1 text it stands for.
enum class SourceCharset : std::uint8_t { latin1, utf8 };

// The UTF-8 byte-order mark. A source that starts with it is UTF-8.
inline constexpr std::array<std::uint8_t, 3> SY_UTF8_BOM{0xEF, 0xBB, 0xBF};

// A character of a UTF-8 text that has no Latin-1 form, or a byte that
// begins no well-formed UTF-8 character.
inline constexpr std::uint32_t SY_NOT_UTF8 = 0xFFFFFFFF;
struct CharsetProblem {
  std::size_t at = 0;            // where its '?' stands in the decoded text
  std::uint32_t code_point = 0;  // the character, or SY_NOT_UTF8
  std::uint8_t byte = 0;         // with SY_NOT_UTF8: the byte
};
inline constexpr std::size_t SY_CHARSET_PROBLEMS_KEPT = 100;

// Decodes bytes[0 .. length) from UTF-8 into Latin-1 in place (the text
// only shrinks) and returns its new length. Each character beyond U+00FF,
// and each byte that begins no well-formed UTF-8 character (overlong forms
// and surrogates included), becomes one '?' and is noted in `problems`,
// the first SY_CHARSET_PROBLEMS_KEPT of them.
std::size_t sy_utf8_to_latin1(std::uint8_t* bytes, std::size_t length, std::vector<CharsetProblem>& problems);

// Whether `text` is well-formed UTF-8.
bool sy_is_utf8(std::string_view text);

// Each byte taken as the Latin-1 character of that number.
std::string sy_latin1_to_utf8(std::string_view text);

// `text` as it is when it is UTF-8 already (a path typed in a UTF-8
// terminal, say), else read as Latin-1.
std::string sy_text_as_utf8(std::string_view text);

// A path as a URI (SARIF's artifact locations): an absolute one
// ("/home/x.RZL", "C:\\x.RZL") as a file:// URI, a relative one as a
// relative reference. Its UTF-8 bytes, with those that may not stand in a
// URI (blanks, '%', '#', '?', letters beyond ASCII, and in a relative
// reference ':', which would read as a scheme) percent-encoded.
std::string sy_path_as_uri(std::string_view path);

}  // namespace rzl
