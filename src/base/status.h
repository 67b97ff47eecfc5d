// Status codes and the error push.
//
// Every operation returns a 16-bit Status: 0 for success, minus the severity
// digit of the pushed ErrorCode for a failure. An ErrorCode is six
// characters: origin prefix (AN, IN, PM, ST), three-digit message number,
// severity digit (1 warning, 2 to 4 error). Pushing only turns the code into
// a Status and, with the debug option, prints a trace line; it never logs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace rzl {

using Status = std::int16_t;

// Context items of a diagnostic are joined with this byte; each item fills
// the next %s of the message text.
inline constexpr char CONTEXT_SEPARATOR = '\x04';

// Turns `code` into its Status; with the debug flag set prints
// "erpush : <code> <context>" on standard output first.
Status erpush(std::string_view code, std::string_view context);

// Where the trace lines and the -d tree go: standard output unless a tool
// keeps that for a document of its own.
void er_set_trace_stream(std::FILE* stream);
std::FILE* er_trace_stream();

// The debug flag of option -d.
void er_set_debug(bool on);
bool er_debug();

}  // namespace rzl
