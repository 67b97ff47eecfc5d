// Generated modules that need more program memory than the default: the
// sizes of real libraries' larger modules, and the densest text there is.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

namespace rzl::big_modules {

// A module of 906 lines with 150 geometry statements.
inline std::string geometry_module() {
  std::string text = "GEOMETRY MODULE geo(FLOAT r := 10 > \"Radius\");\nFLOAT a, b;\nBEGINMODULE\n";
  int lines = 3;
  for (int k = 0, placed = 0; lines < 905; ++k, ++lines) {
    if (placed < 150 && k % 5 == 0) {
      ++placed;
      const std::string n = std::to_string(placed);
      text += "  ARC_1POS(#" + n + ", VEC(a * " + n + ".5, b - " + n + ", 0), r + " + n + " : PEN = " +
              std::to_string(placed % 7 + 1) + ", LEVEL = " + std::to_string(placed % 20 + 1) + ");\n";
    } else {
      text += "  a := a + SIN(" + std::to_string(k) + ".25) * b - " + std::to_string(k) + ";\n";
    }
  }
  return text + "ENDMODULE\n";
}

// A module that declares 1700 names.
inline std::string names_module() {
  const auto name = [](int k) { return "dimension_value_" + std::to_string(10000 + k); };
  std::string text = "MODULE names();\n";
  for (int k = 0; k < 1700; k += 4)
    text += "FLOAT " + name(k) + ", " + name(k + 1) + ", " + name(k + 2) + ", " + name(k + 3) + ";\n";
  return text + "BEGINMODULE\n  " + name(0) + " := " + name(1699) + ";\nENDMODULE\n";
}

// Empty statements, the densest text there is: nearly 16 bytes of program
// memory per byte of source, more than most modules take, so that the
// room the module's size suggests is not enough and it is compiled again
// with more. With `undeclared`, that many statements first assign to a
// name never declared (an error and a resumption each).
inline std::string dense_module(int undeclared) {
  constexpr std::size_t SIZE = 24950;
  const std::string end = "ENDMODULE\n";
  std::string text = "MODULE dense();\nINT i;\nBEGINMODULE\n";
  for (int k = 0; k < undeclared; ++k) text += "x:=1;\n";
  while (text.size() + end.size() < SIZE) {
    const std::size_t room = SIZE - text.size() - end.size() - 1;
    text += std::string(std::min<std::size_t>(room, 999), ';') + "\n";
  }
  return text + end;
}

}  // namespace rzl::big_modules
