// Texts between the compiler's one-byte characters and UTF-8.
//
// Sources, message files and object modules hold one byte per character:
// ASCII and the Latin-1 letters of the language. JSON documents, the
// language server and most terminals speak UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace rzl {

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
