// The compile-error log: a temporary file of fixed 266-byte records, one per
// diagnostic, sorted by position at the end and read back with the message
// texts of AN.ERM.
#include "diag/errlog.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/platform.h"
#include "base/read_file.h"
#include "base/sysdata.h"

namespace rzl {

namespace {

// Offsets inside a log record (little-endian numbers).
constexpr std::size_t REC_LINE = 0;
constexpr std::size_t REC_COLUMN = 2;
constexpr std::size_t REC_CODE = 4;     // six characters and a zero byte
constexpr std::size_t REC_CONTEXT = 11; // up to 254 characters and a zero byte
constexpr std::size_t CODE_LEN = 6;

using Record = std::array<std::uint8_t, ER_RECORD_SIZE>;

struct Position {
  std::int32_t line = 0;
  std::int32_t column = 0;
  std::int16_t record = 0;
};

struct ErrlogState {
  std::string log_name;
  std::FILE* log = nullptr;        // open for update while compiling
  bool log_created = false;        // a log file exists under log_name
  std::int16_t record_count = 0;
  std::int16_t error_count = 0;
  std::array<Position, ER_MAX_RECORDS> positions{};
  std::array<Record, ER_MAX_RECORDS> records{};  // in order of logging
  bool to_file = false;            // records go to the file too
  std::string messages;            // AN.ERM, read whole at the first lookup
  bool messages_read = false;
  bool listing = false;
  std::int16_t page_height = 70;
  std::int16_t page_width = 80;
};
ErrlogState g_log;

void put16(Record& rec, std::size_t at, std::int16_t v) {
  auto u = static_cast<std::uint16_t>(v);
  rec[at] = static_cast<std::uint8_t>(u & 0xff);
  rec[at + 1] = static_cast<std::uint8_t>(u >> 8);
}

void close_file(std::FILE*& f) {
  if (f != nullptr) std::fclose(f);
  f = nullptr;
}

// Creates a unique file from `templ` (ending in XXXXXX); the name is
// completed in place. nullptr, with the template left as it was, when the
// folder does not allow it.
std::FILE* create_unique(std::string& templ) {
  std::string tried = templ;
  int fd = sy_create_unique(templ);
  if (fd < 0) {
    templ = tried;
    return nullptr;
  }
  std::FILE* f = ::fdopen(fd, "w+b");
  if (f == nullptr) {
    ::close(fd);
    std::remove(templ.c_str());
  }
  return f;
}

// Sort key: a 0 (no position) comes after every real position.
bool before(const Position& a, const Position& b) {
  auto key = [](std::int32_t v) {
    return v == 0 ? std::numeric_limits<int>::max() : static_cast<int>(v);
  };
  if (key(a.line) != key(b.line)) return key(a.line) < key(b.line);
  return key(a.column) < key(b.column);
}

// The message file's name: "%sAN.ERM" with the ZANTOR_ERM folder.
std::string message_file_name() {
  const char* dir = sy_env_dir(SY_ENV_ERM);
  return std::string(dir != nullptr ? dir : "") + "AN.ERM";
}

// Reads the message file `name` whole: a regular file of at most
// ER_MESSAGE_FILE_MAX bytes. A folder, device or pipe cannot be opened as
// one (and is never waited on nor read without end).
bool read_message_file(const std::string& name, std::string& text) {
  return sy_read_file(name, ER_MESSAGE_FILE_MAX, text);
}

// The lines of a message file's text as a text-mode read of at most
// ER_ERM_LINE_MAX characters takes them: a longer line comes in pieces, a
// line end ends a piece, and a zero byte ends what is seen of it.
class MessageLines {
 public:
  explicit MessageLines(std::string_view text) : rest_(text) {}
  bool next(std::string_view& line) {
    if (rest_.empty()) return false;
    std::size_t n = std::min(rest_.size(), ER_ERM_LINE_MAX);
    if (const std::size_t end = rest_.substr(0, n).find('\n'); end != std::string_view::npos) n = end + 1;
    line = rest_.substr(0, n);
    rest_.remove_prefix(n);
    if (const std::size_t zero = line.find('\0'); zero != std::string_view::npos) line = line.substr(0, zero);
    return true;
  }

 private:
  std::string_view rest_;
};

// The line of message number `number` (three characters) in the message
// file, without its cut. False when there is none.
bool find_message_line(std::string_view number, std::string& line) {
  MessageLines lines(g_log.messages);
  std::string_view l;
  while (lines.next(l)) {
    if (l.size() >= 7 && l.substr(4, 3) == number) {
      line.assign(l);
      return true;
    }
  }
  return false;
}

}  // namespace

void er_log_open_memory(std::int16_t page_height, std::int16_t page_width, bool listing) {
  close_file(g_log.log);  // a log left open by an unfinished compilation
  g_log.listing = listing;
  g_log.record_count = 0;
  g_log.error_count = 0;
  g_log.page_height = page_height < 8 ? 24 : page_height;
  g_log.page_width = page_width;
  g_log.to_file = false;
  g_log.log_created = false;
}

Status er_log_open(std::string_view path, std::int16_t page_height,
                   std::int16_t page_width, bool listing) {
  er_log_open_memory(page_height, page_width, listing);
  g_log.to_file = true;

  // Named after the source: "dir/x.RZL" gives "dir/x.XXXXXX".
  std::string_view stem = path.substr(0, path.size() >= 3 ? path.size() - 3 : 0);
  g_log.log_name = std::string(stem) + "XXXXXX";
  g_log.log = create_unique(g_log.log_name);
  if (g_log.log == nullptr) {
    // The source's folder is not writable: keep the errors visible by
    // putting the log into the temporary folder under the same base name.
    std::size_t slash = g_log.log_name.rfind('/');
    std::string base = slash == std::string::npos ? std::string(stem)
                                                  : std::string(stem.substr(slash + 1));
    std::string other = sy_os_temp_folder() + base + "XXXXXX";
    g_log.log = create_unique(other);
    if (g_log.log != nullptr) g_log.log_name = other;
  }
  g_log.log_created = g_log.log != nullptr;
  if (g_log.log == nullptr) {
    std::printf("Can not open log file %s.\n", g_log.log_name.c_str());
    return -2;
  }
  return 0;
}

Status er_log(std::int32_t line, std::int32_t column, std::string_view code,
              std::string_view context) {
  Record rec{};
  std::string_view c = code.substr(0, CODE_LEN);
  if (c.size() == CODE_LEN && c[5] >= '2' &&
      g_log.error_count < std::numeric_limits<std::int16_t>::max())
    ++g_log.error_count;  // counted even past the cap, never wraps
  if (g_log.record_count >= ER_MAX_RECORDS) return -1;
  if (g_log.record_count == ER_MAX_RECORDS - 1) {
    line = 0;  // the hundredth entry marks the full log and sorts last
    column = 0;
    c = "AN9982";
  }
  put16(rec, REC_LINE, static_cast<std::int16_t>(line));  // the field's width
  put16(rec, REC_COLUMN, static_cast<std::int16_t>(column));
  std::memcpy(rec.data() + REC_CODE, c.data(), c.size());
  std::string_view ctx = context.substr(0, std::min(context.size(), ER_CONTEXT_MAX));
  std::memcpy(rec.data() + REC_CONTEXT, ctx.data(), ctx.size());

  if (g_log.to_file) {
    if (g_log.log == nullptr) return -2;  // creation failed and was reported
    if (std::fseek(g_log.log, 0, SEEK_END) != 0 ||
        std::fwrite(rec.data(), 1, rec.size(), g_log.log) != rec.size()) {
      std::fputs("Can not write on log file", stdout);
      return -2;
    }
  }
  g_log.records[static_cast<std::size_t>(g_log.record_count)] = rec;
  Position& p = g_log.positions[static_cast<std::size_t>(g_log.record_count)];
  p = {line, column, g_log.record_count};
  ++g_log.record_count;
  return 0;
}

void er_log_forget() {
  g_log.record_count = 0;
  g_log.error_count = 0;
}

std::int16_t er_error_count() { return g_log.error_count; }
std::int16_t er_record_count() { return g_log.record_count; }

Status er_log_close() {
  close_file(g_log.log);
  std::stable_sort(g_log.positions.begin(),
                   g_log.positions.begin() + g_log.record_count, before);
  return 0;
}

std::string er_format_message(std::string_view line, std::string_view context) {
  // At most five items; the fifth keeps any further separators.
  std::array<std::string_view, 5> items{};
  std::size_t n = 0;
  while (n < items.size() - 1) {
    std::size_t sep = context.find(CONTEXT_SEPARATOR);
    if (sep == std::string_view::npos) break;
    items[n++] = context.substr(0, sep);
    context.remove_prefix(sep + 1);
  }
  items[n] = context;

  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < line.size() && out.size() < ER_MESSAGE_MAX; ++i) {
    if (line[i] == '%' && i + 1 < line.size() && line[i + 1] == 's') {
      if (next < items.size()) out += items[next++];
      ++i;
    } else if (line[i] == '%' && i + 1 < line.size() && line[i + 1] == '%') {
      out += '%';
      ++i;
    } else {
      out += line[i];  // any other '%' is plain text
    }
  }
  if (out.size() > ER_MESSAGE_MAX) out.resize(ER_MESSAGE_MAX);
  return out;
}

Status er_log_entry(int k, LogEntry& entry, std::string& failure) {
  failure.clear();
  if (k < 1 || k > g_log.record_count || k > ER_MAX_RECORDS) return ER_NO_ENTRY;
  const Position& p = g_log.positions[static_cast<std::size_t>(k - 1)];
  const Record& rec = g_log.records[static_cast<std::size_t>(p.record)];
  entry.line = p.line;
  entry.column = p.column;
  entry.code.assign(reinterpret_cast<const char*>(rec.data() + REC_CODE));
  entry.code.resize(std::min(entry.code.size(), CODE_LEN));
  entry.context.assign(reinterpret_cast<const char*>(rec.data() + REC_CONTEXT));

  entry.text.clear();
  if (!g_log.messages_read) {
    const std::string name = message_file_name();
    g_log.messages_read = read_message_file(name, g_log.messages);
    if (!g_log.messages_read) {
      failure = "Can't open error message file : " + name + "\nError message = " + entry.code + "\n";
      return -2;
    }
  }
  std::string message_line;
  if (entry.code.size() < 5 ||
      !find_message_line(std::string_view(entry.code).substr(2, 3), message_line)) {
    failure = "Message not found " + entry.code + " \n";
    return -2;
  }
  entry.text = er_format_message(message_line, entry.context);
  // The severity digit becomes the letter the user sees.
  if (entry.text.size() >= 9) {
    char& sev = entry.text[8];
    if (sev >= '2')
      sev = 'E';
    else if (sev == '1')
      sev = 'W';
  }
  return 0;
}

Status er_log_message(int k, std::int32_t& line, std::int32_t& column,
                      std::string& text) {
  LogEntry entry;
  std::string failure;
  const Status st = er_log_entry(k, entry, failure);
  if (!failure.empty()) std::fputs(failure.c_str(), stdout);
  if (st != 0) return st;
  line = entry.line;
  column = entry.column;
  text = std::move(entry.text);
  return 0;
}

namespace {

constexpr std::string_view RECOVERY_CODE = "AN9991";

std::vector<std::string> split_context(const std::string& context) {
  std::vector<std::string> items;
  if (context.empty()) return items;
  std::size_t from = 0;
  for (;;) {
    const std::size_t sep = context.find(CONTEXT_SEPARATOR, from);
    items.push_back(context.substr(from, sep == std::string::npos ? std::string::npos : sep - from));
    if (sep == std::string::npos) return items;
    from = sep + 1;
  }
}

// "    917 E ) expected\n" gives ") expected": the text after the blank that
// follows the severity letter, without the line end and trailing blanks
// (the report strips those too).
std::string message_of(const std::string& text) {
  std::string m = text.size() > 10 ? text.substr(10) : std::string();
  while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
  return m;
}

// What stands for a message whose text the message file did not give:
// the code and the context items.
std::string missing_text_message(const Diagnostic& d) {
  std::string m = d.code + " (message text not available)";
  for (std::size_t i = 0; i < d.context.size(); ++i) m += (i == 0 ? ": " : ", ") + d.context[i];
  return m;
}

DiagSeverity severity_of(const std::string& code) {
  if (code == RECOVERY_CODE) return DiagSeverity::note;
  return code.size() == CODE_LEN && code[5] >= '2' ? DiagSeverity::error : DiagSeverity::warning;
}

}  // namespace

void er_log_read(std::vector<Diagnostic>& diagnostics, std::string& failure) {
  diagnostics.clear();
  failure.clear();
  LogEntry entry;
  std::string failed;
  for (int k = 1;; ++k) {
    const Status st = er_log_entry(k, entry, failed);
    if (st == ER_NO_ENTRY) break;
    Diagnostic& d = diagnostics.emplace_back();
    d.line = entry.line;
    d.column = entry.column;
    d.severity = severity_of(entry.code);
    d.code = entry.code;
    d.context = split_context(entry.context);
    if (st == 0) {
      d.message = message_of(entry.text);
      d.text = std::move(entry.text);
    } else {
      // Without its text a diagnostic still tells its code, place and
      // context; the first failure is what the console report shows.
      d.text_missing = true;
      d.message = missing_text_message(d);
      if (failure.empty()) failure = failed;
    }
  }
}

bool er_message_rules(std::vector<MessageRule>& rules) {
  rules.clear();
  std::string text;
  if (!read_message_file(message_file_name(), text)) return false;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  MessageLines lines(text);
  std::string_view l;
  while (lines.next(l)) {
    // Columns 5-7 the number, column 9 the severity digit, text from 10.
    if (l.size() < 9 || !digit(l[4]) || !digit(l[5]) || !digit(l[6]) || !digit(l[8])) continue;
    MessageRule rule;
    rule.code = "AN" + std::string(l.substr(4, 3)) + l[8];
    std::string text(l.size() > 10 ? l.substr(10) : std::string_view());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
      text.pop_back();
    rule.text = std::move(text);
    rules.push_back(std::move(rule));
  }
  return true;
}

bool er_listing_flag() { return g_log.listing; }
std::int16_t er_page_height() { return g_log.page_height; }
std::int16_t er_page_width() { return g_log.page_width; }
const std::string& er_log_name() { return g_log.log_name; }

Status er_log_finish(std::string* failure) {
  g_log.messages.clear();
  g_log.messages_read = false;
  close_file(g_log.log);
  if (!g_log.log_created) return 0;  // nothing was created, nothing to delete
  g_log.log_created = false;
  if (std::remove(g_log.log_name.c_str()) != 0) {
    const std::string text = "Can not delete temporary file " + g_log.log_name + " \n";
    if (failure != nullptr)
      *failure = text;
    else
      std::fputs(text.c_str(), stdout);
    return -1;
  }
  return 0;
}

}  // namespace rzl
