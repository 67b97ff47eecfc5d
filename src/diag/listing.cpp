// The console report and the paged listing file of one compilation.
//
// The text that was compiled is walked together with the sorted log:
// lines with diagnostics go to standard output with a marker line and their
// messages; with -l every line goes to the listing, numbered and paged.
#include "diag/listing.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/output_file.h"
#include "base/sysdata.h"
#include "base/read_file.h"
#include "diag/errlog.h"

namespace rzl {

namespace {

constexpr int MESSAGE_ROOM_MAX = 78;
constexpr int SKIP_MESSAGE = 999;   // the message number of the recovery mark
constexpr std::string_view MARKER_PREFIX = "======>";
constexpr std::string_view SUMMARY_INDENT = "      ";
constexpr std::string_view CONTINUATION = "                ";  // 16 blanks

struct ListingState {
  bool listing = false;
  int page_height = 70;
  int page_width = 80;
  int page = 0;          // pages begun
  int line_count = 0;    // lines counted on the current page
  OutputFile* list = nullptr;  // the listing being written
  std::string_view source;  // the rest of the source text not yet read
  bool source_ended = false;
  bool console = true;   // the report goes to standard output
};
ListingState g_ls;

void write(std::FILE* f, std::string_view s) { std::fwrite(s.data(), 1, s.size(), f); }
void write(OutputFile* f, std::string_view s) { f->put(s); }

void count_line() {
  if (++g_ls.line_count > g_ls.page_height) ls_new_page();
}

// Reads the next source line with its line end into `line`: whole however
// long it is, shown up to 126 characters. A carriage return before the line
// feed is dropped, as text input does; a last line without a line end gets
// one. False at the end of the source.
bool read_source_line(std::string& line) {
  constexpr std::size_t KEEP = LS_DISPLAY_MAX + 2;  // enough to see a cut and a '\r'
  if (g_ls.source.empty()) {
    g_ls.source_ended = true;
    return false;
  }
  const std::size_t end = std::min(g_ls.source.find('\n'), g_ls.source.size());
  const bool ended = end < g_ls.source.size();
  line.assign(g_ls.source.substr(0, std::min(end, KEEP)));
  g_ls.source.remove_prefix(ended ? end + 1 : end);
  if (ended && line.size() < KEEP && !line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > static_cast<std::size_t>(LS_DISPLAY_MAX)) line.resize(LS_DISPLAY_MAX);
  line += '\n';
  return true;
}

void print_numbered(int n, const std::string& line, bool to_stdout) {
  if (!to_stdout && !g_ls.listing) return;  // shown nowhere: spare the formatting
  std::array<char, 16> prefix{};
  std::snprintf(prefix.data(), prefix.size(), "  %4d. ", n);
  ls_print(prefix.data(), line, false, to_stdout);
}

// The number at the start of a message text ("    999 W ..." gives 999).
int message_number(const std::string& text) {
  return std::atoi(text.c_str());  // passes leading blanks, stops at the first non-digit
}

// The report's walk through the diagnostics, one entry at a time, as the
// log hands them out: a failure to fetch an entry is shown where it
// happens and ends the walk.
struct Walk {
  const ReportInput* input = nullptr;
  std::size_t k = 0;
  Status fetched = 0;
  std::int32_t line = 0;
  std::int32_t column = 0;
  std::string text;
  int current = 0;  // number of the source line last read

  void fetch() {
    if (k < input->diagnostics.size() && !input->diagnostics[k].text_missing) {
      const Diagnostic& d = input->diagnostics[k];
      line = d.line;
      column = d.column;
      text = d.text;
      fetched = 0;
    } else if (!input->log_failure.empty()) {
      write(input->console ? stdout : stderr, input->log_failure);
      fetched = -2;
    } else {
      fetched = ER_NO_ENTRY;
    }
  }
  void next() {
    ++k;
    fetch();
  }
};

struct Saved {
  int digit;
  std::string text;
};

// Entries without a place in the source, each after an empty line.
void print_remaining(Walk& w) {
  while (w.fetched == 0) {
    ls_print("", "", true, true);
    ls_print_message(0, w.text);
    w.next();
  }
}

void print_summary(std::int16_t errors) {
  if (g_ls.listing) ls_new_page();
  ls_print("", "", true, true);
  ls_print(SUMMARY_INDENT, "Compilation ended", true, true);
  ls_print("", "", true, false);
  ls_print("", "", true, true);
  if (errors <= 0) {
    ls_print("", "No compiler detected errors", true, true);
  } else {
    ls_print("", "", true, true);
    ls_print("", "Number of compiler detected errors =", false, true);
    std::array<char, 16> count{};
    std::snprintf(count.data(), count.size(), " %d", errors);
    ls_print(count.data(), "", true, true);
  }
}

// The diagnostics of the current line: marker line and saved messages.
void print_line_diagnostics(Walk& w) {
  std::string marker(LS_MARKER_WIDTH, ' ');
  std::array<Saved, LS_MAX_MESSAGES> saved{};
  int n_saved = 0;
  int digit = 0;
  int last_column = 0;
  while (w.fetched == 0 && w.line == w.current) {
    int column = w.column < 0 ? 0 : w.column;
    if (column >= LS_MARKER_WIDTH) column = LS_MARKER_WIDTH - 1;
    if (message_number(w.text) == SKIP_MESSAGE) {
      // Where recovery resumed: a '*' just before the column, no message.
      if (column >= 1 && marker[column - 1] == ' ') marker[column - 1] = '*';
      last_column = column - 1;
    } else {
      if (column != last_column) ++digit;
      if (n_saved < LS_MAX_MESSAGES) {
        saved[n_saved++] = {digit, w.text};
        marker[column] = static_cast<char>('0' + digit);
        last_column = column;
      }
    }
    w.next();
  }
  ls_print(MARKER_PREFIX, marker, true, true);
  for (int i = 0; i < n_saved; ++i) ls_print_message(saved[i].digit, saved[i].text);
  ls_print("", "", true, false);
}

// Walks source and log together, then prints the entries without a place
// in the source and the summary.
void write_body(const ReportInput& input) {
  Walk w;
  w.input = &input;
  w.fetch();
  if (g_ls.listing) ls_new_page();
  std::string line;
  if (read_source_line(line)) {
    w.current = 1;
    print_numbered(1, line, w.fetched == 0 && w.line == 1);
  }
  while (w.fetched == 0 && !g_ls.source_ended && w.line != 0) {
    if (w.line < w.current) break;  // a position that cannot be placed any more
    while (w.line > w.current) {
      if (!read_source_line(line)) {
        print_remaining(w);
        print_summary(input.error_count);
        return;
      }
      ++w.current;
      print_numbered(w.current, line, w.current == w.line);
    }
    print_line_diagnostics(w);
  }
  if (!g_ls.source_ended && g_ls.listing) {  // the rest goes to the listing only
    while (read_source_line(line)) print_numbered(++w.current, line, false);
  }
  print_remaining(w);
  print_summary(input.error_count);
}

}  // namespace

void ls_print(std::string_view prefix, std::string text, bool end_line, bool to_stdout) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (g_ls.listing && g_ls.list != nullptr) {
    count_line();
    OutputFile* f = g_ls.list;
    int first = g_ls.page_width - static_cast<int>(prefix.size()) - 1;
    bool fits = static_cast<int>(prefix.size() + text.size()) <= g_ls.page_width;
    write(f, prefix);
    write(f, " ");
    if (fits || first < 1) {  // with no room at all the line stays whole
      write(f, text);
    } else {
      write(f, std::string_view(text).substr(0, static_cast<std::size_t>(first)));
      write(f, "\n");
      count_line();
      write(f, std::string_view(text).substr(static_cast<std::size_t>(first)));
    }
    if (end_line) write(f, "\n");
  }
  if (to_stdout && g_ls.console) {
    write(stdout, prefix);
    write(stdout, " ");
    write(stdout, text);
    if (end_line) write(stdout, "\n");
  }
}

void ls_new_page() {
  if (g_ls.list == nullptr) return;
  write(g_ls.list, g_ls.page > 0 ? "\f" : "\n");
  write(g_ls.list, "\n \n");
  g_ls.line_count = 8;
  ++g_ls.page;
  const SystemData& d = sy_system_data();
  std::array<char, 64> header{};
  std::snprintf(header.data(), header.size(), " RZL Version %d.%d                  Page %4d\n\n",
                d.version, d.revision, g_ls.page);
  write(g_ls.list, header.data());
}

void ls_print_message(int digit, std::string_view text) {
  int room = g_ls.page_width < MESSAGE_ROOM_MAX ? g_ls.page_width : MESSAGE_ROOM_MAX;
  std::array<char, 8> first_indent{};
  if (digit != 0)
    std::snprintf(first_indent.data(), first_indent.size(), " *%d*", digit);
  else
    std::snprintf(first_indent.data(), first_indent.size(), "    ");
  std::string_view indent = first_indent.data();
  int text_room = room - 8;
  auto at = [&](int i) { return i < static_cast<int>(text.size()) ? text[i] : '\0'; };
  int start = 0;
  int remaining = static_cast<int>(text.size());
  while (remaining > 0) {
    if (text_room < 1) text_room = 1;  // a page too narrow still makes progress
    if (remaining <= text_room) {
      ls_print(indent, std::string(text.substr(static_cast<std::size_t>(start))), false, true);
      return;
    }
    // Break at a blank, but never make a piece shorter than 30 characters.
    int cut = start + text_room;
    while (at(cut) != ' ' && cut > start + 29) --cut;
    int end = cut + 1 < static_cast<int>(text.size()) ? cut + 1 : static_cast<int>(text.size());
    ls_print(indent, std::string(text.substr(static_cast<std::size_t>(start),
                                             static_cast<std::size_t>(end - start))),
             true, true);
    remaining = static_cast<int>(text.size()) - cut;
    start = cut + 1;
    indent = CONTINUATION;
    text_room = room - 17;
  }
}

std::string ls_listing_name(const std::string& path) {
  const std::size_t point = sy_extension_point(path);
  return (point == std::string::npos ? path : path.substr(0, point)) + ".LST";
}

Status ls_report(const std::string& path, const ReportInput& input) {
  g_ls = ListingState{};
  g_ls.listing = input.listing;
  g_ls.page_height = input.page_height;
  g_ls.page_width = input.page_width;
  g_ls.console = input.console;
  std::FILE* notes = input.console ? stdout : stderr;

  Status status = 0;
  g_ls.source = input.source;
  // The listing is written whole under a temporary name and only then put
  // in place of an older one, which a failed write leaves as it was.
  OutputFile list_file;
  std::string name;
  if (g_ls.listing)
    name = input.listing_path.empty() ? ls_listing_name(path) : std::string(input.listing_path);
  // What is printed about a failure is also handed back when asked for.
  auto fail = [&](const std::string& message) {
    std::fprintf(notes, "%s\n", message.c_str());
    if (input.failure != nullptr) *input.failure = message;
    status = -1;
  };
  if (g_ls.listing) {
    g_ls.list = list_file.open(name) ? &list_file : nullptr;
    if (g_ls.list == nullptr) fail("Can't open list file " + name);
  }
  if (status == 0) write_body(input);
  if (g_ls.list != nullptr) {
    g_ls.list = nullptr;
    if (!list_file.commit()) fail("Can't write list file " + name + " : " + list_file.reason());
  }
  write(notes, input.finish_failure);
  return status;
}

Status ls_listing(const std::string& path) {
  std::vector<Diagnostic> diagnostics;
  std::string log_failure;
  er_log_read(diagnostics, log_failure);
  std::string finish_failure;
  er_log_finish(&finish_failure);
  std::string source;
  if (!sy_read_file(path, SY_READ_LIMIT, source, nullptr, FileKinds::any)) {
    std::printf("Can't open%s\n", path.c_str());
    std::fputs(finish_failure.c_str(), stdout);
    return -1;
  }
  ReportInput input;
  input.source = source;
  input.diagnostics = diagnostics;
  input.error_count = er_error_count();
  input.log_failure = log_failure;
  input.finish_failure = finish_failure;
  input.listing = er_listing_flag();
  input.page_height = er_page_height();
  input.page_width = er_page_width();
  return ls_report(path, input);
}

}  // namespace rzl
