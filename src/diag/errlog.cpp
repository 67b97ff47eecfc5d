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

#include "driver/sysdata.h"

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
  std::FILE* messages = nullptr;   // AN.ERM, open from the first lookup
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
  int fd = ::mkstemp(templ.data());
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

// The system's folder for temporary files, ending in '/'.
std::string temp_folder() {
  const char* dir = std::getenv("TMPDIR");
  std::string folder = (dir != nullptr && *dir != '\0') ? dir : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

// Sort key: a 0 (no position) comes after every real position.
bool before(const Position& a, const Position& b) {
  auto key = [](std::int32_t v) {
    return v == 0 ? std::numeric_limits<int>::max() : static_cast<int>(v);
  };
  if (key(a.line) != key(b.line)) return key(a.line) < key(b.line);
  return key(a.column) < key(b.column);
}

// Positions `messages` on the line of message number `number` (three
// characters) and returns it, without its cut. False when there is none.
bool find_message_line(std::string_view number, std::string& line) {
  std::array<char, ER_ERM_LINE_MAX + 1> buf{};
  std::rewind(g_log.messages);
  while (std::fgets(buf.data(), static_cast<int>(buf.size()), g_log.messages) != nullptr) {
    std::string_view l(buf.data());
    if (l.size() >= 7 && l.substr(4, 3) == number) {
      line.assign(l);
      return true;
    }
  }
  return false;
}

}  // namespace

Status er_log_open(std::string_view path, std::int16_t page_height,
                   std::int16_t page_width, bool listing) {
  close_file(g_log.log);  // a log left open by an unfinished compilation
  g_log.listing = listing;
  g_log.record_count = 0;
  g_log.error_count = 0;
  g_log.page_height = page_height < 8 ? 24 : page_height;
  g_log.page_width = page_width;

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
    std::string other = temp_folder() + base + "XXXXXX";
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

  if (g_log.log == nullptr) return -2;  // creation failed and was reported
  if (std::fseek(g_log.log, 0, SEEK_END) != 0 ||
      std::fwrite(rec.data(), 1, rec.size(), g_log.log) != rec.size()) {
    std::fputs("Can not write on log file", stdout);
    return -2;
  }
  Position& p = g_log.positions[static_cast<std::size_t>(g_log.record_count)];
  p = {line, column, g_log.record_count};
  ++g_log.record_count;
  return 0;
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

Status er_log_message(int k, std::int32_t& line, std::int32_t& column,
                      std::string& text) {
  if (k < 1 || k > g_log.record_count || k > ER_MAX_RECORDS) return ER_NO_ENTRY;
  const Position& p = g_log.positions[static_cast<std::size_t>(k - 1)];

  if (g_log.log == nullptr) {
    g_log.log = std::fopen(g_log.log_name.c_str(), "r+b");
    if (g_log.log == nullptr) {
      std::printf("Can not reopen log file %s.\n", g_log.log_name.c_str());
      return -2;
    }
  }
  Record rec{};
  if (std::fseek(g_log.log, static_cast<long>(p.record) * static_cast<long>(ER_RECORD_SIZE),
                 SEEK_SET) != 0) {
    std::fputs("Can not perform lseek on log file", stdout);
    return -1;
  }
  if (std::fread(rec.data(), 1, rec.size(), g_log.log) != rec.size()) {
    std::fputs("Can not read log file", stdout);
    return -1;
  }
  line = p.line;
  column = p.column;

  std::string code(reinterpret_cast<const char*>(rec.data() + REC_CODE));
  code.resize(std::min(code.size(), CODE_LEN));
  std::string context(reinterpret_cast<const char*>(rec.data() + REC_CONTEXT));

  if (g_log.messages == nullptr) {
    const char* dir = sy_env_dir(SY_ENV_ERM);
    std::string name = std::string(dir != nullptr ? dir : "") + "AN.ERM";
    g_log.messages = std::fopen(name.c_str(), "r");
    if (g_log.messages == nullptr) {
      std::printf("Can't open error message file : %s\n", name.c_str());
      std::printf("Error message = %s\n", code.c_str());
      return -2;
    }
  }
  std::string message_line;
  if (code.size() < 5 || !find_message_line(std::string_view(code).substr(2, 3), message_line)) {
    std::printf("Message not found %s \n", code.c_str());
    return -2;
  }
  text = er_format_message(message_line, context);
  // The severity digit becomes the letter the user sees.
  if (text.size() >= 9) {
    char& sev = text[8];
    if (sev >= '2')
      sev = 'E';
    else if (sev == '1')
      sev = 'W';
  }
  return 0;
}

bool er_listing_flag() { return g_log.listing; }
std::int16_t er_page_height() { return g_log.page_height; }
std::int16_t er_page_width() { return g_log.page_width; }
const std::string& er_log_name() { return g_log.log_name; }

Status er_log_finish() {
  close_file(g_log.messages);
  close_file(g_log.log);
  if (!g_log.log_created) return 0;  // nothing was created, nothing to delete
  g_log.log_created = false;
  if (std::remove(g_log.log_name.c_str()) != 0) {
    std::printf("Can not delete temporary file %s \n", g_log.log_name.c_str());
    return -1;
  }
  return 0;
}

}  // namespace rzl
