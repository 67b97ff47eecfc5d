// gcc, JSON and SARIF renderings of a run's outcomes.
#include "rzlc/formats.h"

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

#include "diag/errlog.h"
#include "rzlc/cmdline.h"
#include "base/encoding.h"
#include "base/sysdata.h"
#include "base/version.h"
#include "pm/nodes.h"

namespace rzl {

namespace {

using Json = nlohmann::ordered_json;

const char* severity_word(DiagSeverity s) {
  switch (s) {
    case DiagSeverity::error: return "error";
    case DiagSeverity::warning: return "warning";
    case DiagSeverity::note: return "note";
  }
  return "error";
}

// The lines of the text that was compiled (its line ends already folded).
// Split only when a diagnostic needs one.
std::vector<std::string_view> source_lines(std::string_view all) {
  std::vector<std::string_view> lines;
  std::size_t from = 0;
  while (from <= all.size()) {
    std::size_t end = all.find('\n', from);
    if (end == std::string_view::npos) end = all.size();
    std::string_view line = all.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    from = end + 1;
  }
  return lines;
}

// The line under the source line: blanks (a tab where the source has one,
// so that the marks stay under their characters), '^' at the column, '~'
// to the end of the token.
std::string caret_line(std::string_view source, std::int32_t column, std::int32_t end_column) {
  std::string marks;
  for (std::int32_t c = 1; c < column; ++c) {
    const auto k = static_cast<std::size_t>(c - 1);
    marks += k < source.size() && source[k] == '\t' ? '\t' : ' ';
  }
  marks += '^';
  for (std::int32_t c = column + 1; c < end_column; ++c) marks += '~';
  return marks;
}

// A path as a relative or absolute URI reference: its UTF-8 bytes, with
// those that may not stand in a URI (blanks, '%', '#', '?', letters beyond
// ASCII) percent-encoded.
std::string uri_of(const std::string& path) {
  constexpr std::string_view KEEP = "-._~/!$&'()*+,;=:@";
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string uri;
  for (const char ch : sy_text_as_utf8(path)) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        KEEP.find(ch) != std::string_view::npos) {
      uri += ch;
    } else {
      uri += '%';
      uri += HEX[c >> 4];
      uri += HEX[c & 0xF];
    }
  }
  return uri;
}

Json diagnostic_json(const Diagnostic& d) {
  Json j;
  j["line"] = d.line;
  j["column"] = d.column;
  j["endColumn"] = d.end_column;
  j["severity"] = severity_word(d.severity);
  j["code"] = d.code;
  j["message"] = sy_latin1_to_utf8(d.message);
  Json context = Json::array();
  for (const std::string& item : d.context) context.push_back(sy_latin1_to_utf8(item));
  j["context"] = std::move(context);
  return j;
}

const char* module_type_word(std::uint8_t type) {
  return type == MODULE_TYPE_2D ? "DRAWING" : type == MODULE_TYPE_3D ? "GEOMETRY" : "unknown";
}

std::string dump(const Json& j) {
  // Every text is UTF-8 by now; replace rather than fail should one not be.
  return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace

void write_gcc_diagnostics(std::FILE* out, const std::string& path, const Outcome& outcome) {
  std::vector<std::string_view> lines;
  bool read = false;
  for (const Diagnostic& d : outcome.diagnostics) {
    const std::string head = d.line > 0 ? path + ":" + std::to_string(d.line) + ":" +
                                              std::to_string(d.column)
                                        : path;
    std::fprintf(out, "%s: %s: ", head.c_str(), severity_word(d.severity));
    std::fwrite(d.message.data(), 1, d.message.size(), out);
    std::fprintf(out, " [%s]\n", d.code.c_str());
    if (d.line <= 0) continue;
    if (!read) {
      lines = source_lines(outcome.source);
      read = true;
    }
    const auto k = static_cast<std::size_t>(d.line - 1);
    const std::string_view source = k < lines.size() ? lines[k] : std::string_view();
    std::fputc(' ', out);
    std::fwrite(source.data(), 1, source.size(), out);
    std::fputc('\n', out);
    const std::string marks = caret_line(source, std::max(d.column, 1), d.end_column);
    std::fprintf(out, " %s\n", marks.c_str());
  }
  std::fputs(outcome.log_failure.c_str(), out);
}

std::string json_report(const std::vector<FileReport>& files) {
  Json doc;
  doc["tool"] = {{"name", "rzlc"}, {"version", cl_version_line()}};
  Json list = Json::array();
  for (const FileReport& f : files) {
    const Outcome& o = f.outcome;
    Json j;
    j["path"] = sy_text_as_utf8(f.path);
    j["opened"] = o.opened;
    if (!o.opened) j["reason"] = sy_text_as_utf8(o.open_failure);
    j["module"] = o.module.built ? Json(sy_latin1_to_utf8(o.module.name)) : Json(nullptr);
    if (o.module.built) j["moduleType"] = module_type_word(o.module.type);
    j["objectWritten"] = o.object_written;
    j["objectPath"] = o.object_written ? Json(sy_text_as_utf8(o.object_path)) : Json(nullptr);
    j["errors"] = o.error_count;
    j["warnings"] = o.warning_count;
    Json diagnostics = Json::array();
    for (const Diagnostic& d : o.diagnostics) diagnostics.push_back(diagnostic_json(d));
    j["diagnostics"] = std::move(diagnostics);
    list.push_back(std::move(j));
  }
  doc["files"] = std::move(list);
  return dump(doc);
}

std::string sarif_report(const std::vector<FileReport>& files) {
  std::vector<MessageRule> rules;
  er_message_rules(rules);
  std::map<std::string, std::size_t> rule_index;
  Json rule_list = Json::array();
  auto add_rule = [&](const std::string& code, const std::string& text) {
    if (rule_index.count(code) != 0) return;
    rule_index[code] = rule_list.size();
    rule_list.push_back({{"id", code}, {"shortDescription", {{"text", sy_latin1_to_utf8(text)}}}});
  };
  for (const MessageRule& r : rules) add_rule(r.code, r.text);

  Json results = Json::array();
  Json notifications = Json::array();
  bool success = true;
  for (const FileReport& f : files) {
    const Outcome& o = f.outcome;
    if (!o.opened) {
      success = false;
      notifications.push_back({{"level", "error"},
                               {"message", {{"text", sy_text_as_utf8(f.path) + " : can't open: " +
                                                         sy_text_as_utf8(o.open_failure)}}}});
      continue;
    }
    if (o.object_failed) {
      success = false;
      notifications.push_back(
          {{"level", "error"}, {"message", {{"text", "rzlc : can't create .RZO file"}}}});
    }
    for (const Diagnostic& d : o.diagnostics) {
      add_rule(d.code, d.message);
      Json physical;
      physical["artifactLocation"] = {{"uri", uri_of(f.path)}};
      if (d.line > 0)
        physical["region"] = {{"startLine", d.line},
                              {"startColumn", std::max(d.column, 1)},
                              {"endColumn", std::max(d.end_column, std::max(d.column, 1) + 1)}};
      Json r;
      r["ruleId"] = d.code;
      r["ruleIndex"] = rule_index[d.code];
      r["level"] = severity_word(d.severity);
      r["message"] = {{"text", sy_latin1_to_utf8(d.message)}};
      r["locations"] = Json::array({{{"physicalLocation", std::move(physical)}}});
      results.push_back(std::move(r));
    }
  }

  Json driver;
  driver["name"] = "rzlc";
  driver["version"] = std::string(SY_VERSION_TEXT);
  driver["rules"] = std::move(rule_list);
  Json invocation;
  invocation["executionSuccessful"] = success;
  if (!notifications.empty()) invocation["toolExecutionNotifications"] = std::move(notifications);
  Json run;
  run["tool"] = {{"driver", std::move(driver)}};
  run["invocations"] = Json::array({std::move(invocation)});
  run["results"] = std::move(results);
  Json log;
  log["$schema"] = "https://json.schemastore.org/sarif-2.1.0.json";
  log["version"] = "2.1.0";
  log["runs"] = Json::array({std::move(run)});
  return dump(log);
}

}  // namespace rzl
