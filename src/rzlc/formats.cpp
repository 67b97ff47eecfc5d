// gcc, JSON and SARIF renderings of a run's outcomes.
#include "rzlc/formats.h"

#include <algorithm>
#include <cctype>
#include <map>

#include <nlohmann/json.hpp>

#include "diag/errlog.h"
#include "rzlc/cmdline.h"
#include "rzlc/message_help.h"
#include "base/encoding.h"
#include "base/sysdata.h"
#include "base/version.h"
#include "lang/module.h"

namespace rzl {

namespace {

using Json = nlohmann::ordered_json;


// The lines of a source text, for a result about the whole file.
std::int32_t line_count(std::string_view text) {
  // Counts the LFs first; a last line without one is added below, so "a\nb" and "a\nb\n" both give
  // 2.
  std::int32_t lines = 0;
  for (const char c : text) lines += c == '\n' ? 1 : 0;
  if (!text.empty() && text.back() != '\n') ++lines;
  return std::max(lines, 1);
}


// Callers add their own text to the object returned, so the four numbers stand flat beside
// "message" or "replacement".
Json range_json(const SourceRange& r) {
  return {{"line", r.line}, {"column", r.column}, {"endLine", r.end_line}, {"endColumn", r.end_column}};
}

// Renders one diagnostic at the place diag_place gives for it. Keys appear in the order they are
// set, as Json is an ordered object, and the Latin-1 texts become UTF-8, which JSON requires.
Json diagnostic_json(const Diagnostic& d) {
  const SourceRange at = diag_place(d);
  Json j;
  j["line"] = at.line;
  j["column"] = at.column;
  j["endColumn"] = at.end_column;
  j["severity"] = gcc_severity_word(d.severity);
  j["code"] = d.code;
  j["message"] = sy_latin1_to_utf8(d.message);
  // Started as an array, so that a diagnostic without context gives [] and not null; notes and
  // fixes are built the same way.
  Json context = Json::array();
  for (const std::string& item : d.context) context.push_back(sy_latin1_to_utf8(item));
  j["context"] = std::move(context);
  Json notes = Json::array();
  for (const DiagNote& n : d.notes) {
    Json note = range_json(n.range);
    note["message"] = sy_latin1_to_utf8(n.message);
    notes.push_back(std::move(note));
  }
  j["notes"] = std::move(notes);
  Json fixes = Json::array();
  for (const FixEdit& f : d.fixes) {
    Json fix = range_json(f.range);
    fix["replacement"] = sy_latin1_to_utf8(f.replacement);
    fixes.push_back(std::move(fix));
  }
  j["fixes"] = std::move(fixes);
  return j;
}

// A range as a SARIF region; an empty one (an insertion point) keeps its
// end equal to its start.
Json sarif_region(const SourceRange& r) {
  return {{"startLine", r.line}, {"startColumn", r.column}, {"endLine", r.end_line}, {"endColumn", r.end_column}};
}

// What a fix does, in words: "Replace with radius", "Insert ;", "Delete".
std::string fix_description(const std::vector<FixEdit>& fixes) {
  // Only the first edit is put in words, however many there are. front() needs a list that is not
  // empty, which sarif_report checks before it calls.
  const FixEdit& f = fixes.front();
  const bool empty = f.range.line == f.range.end_line && f.range.column == f.range.end_column;
  if (f.replacement.empty()) return "Delete the text";
  return sy_latin1_to_utf8((empty ? "Insert " : "Replace with ") + f.replacement);
}

// A type without a word is reported as "unknown", so "moduleType" is never an empty text.
std::string type_word(std::uint8_t type) {
  const std::string_view word = module_type_word(type);
  return std::string(word.empty() ? "unknown" : word);
}

// A failure the console report prints as lines, as one text: its lines
// joined by "; ", the last line end dropped. Latin-1 (a message file's
// path may hold such letters) becomes UTF-8.
std::string failure_text(std::string_view lines) {
  std::string text;
  while (!lines.empty()) {
    // The last line may lack its LF, so both the end and the step past it are held to the size. "x
    // \n\ny\n" becomes "x; y": trailing blanks go and the empty line is passed over.
    const std::size_t end = std::min(lines.find('\n'), lines.size());
    std::string_view line = lines.substr(0, end);
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    if (!line.empty()) text += (text.empty() ? "" : "; ") + std::string(line);
    lines.remove_prefix(std::min(end + 1, lines.size()));
  }
  return sy_text_as_utf8(text);
}

// The diagnostic of a source that cannot be opened: the message file's
// AN0013 (the scanner's code for it) with the reason added, or rzlc's own
// words when the message file lacks it.
Diagnostic unopened_diagnostic(const std::string& path, const std::string& reason) {
  // Looked up at the first source that can't be opened and kept for the process, so later calls
  // don't fetch the message rules again; only the path and the reason change.
  static const std::string text = [] {
    std::vector<MessageRule> rules;
    er_message_rules(rules);
    for (const MessageRule& r : rules)
      if (r.code == "AN0013") return r.text;
    return std::string("%s : can't open");
  }();
  Diagnostic d;
  d.code = "AN0013";
  d.severity = DiagSeverity::error;
  d.context = {path};
  d.message = er_format_message(text, path);
  if (!reason.empty()) d.message += ": " + reason;
  return d;
}

std::string dump(const Json& j) {
  // Every text is UTF-8 by now; replace rather than fail should one not be.
  return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace

// Makes one object per file, in the order of `files`. With no files the list is still written as
// [], so a refused command line yields a complete document too.
std::string json_report(const std::vector<FileReport>& files, const std::string& failure) {
  Json doc;
  doc["tool"] = {{"name", "rzlc"}, {"version", cl_version_line()}};
  if (!failure.empty()) doc["failure"] = sy_text_as_utf8(failure);
  Json list = Json::array();
  for (const FileReport& f : files) {
    const Outcome& o = f.outcome;
    Json j;
    j["path"] = sy_text_as_utf8(f.path);
    j["opened"] = o.opened;
    if (!o.opened) j["reason"] = sy_text_as_utf8(o.open_failure);
    // Null when no module was built; "moduleType" is then left out altogether, whereas
    // "objectPath" below stays as a null.
    j["module"] = o.module.built ? Json(sy_latin1_to_utf8(o.module.name)) : Json(nullptr);
    if (o.module.built) j["moduleType"] = type_word(o.module.type);
    j["objectWritten"] = o.object_written;
    j["objectPath"] = o.object_written ? Json(sy_text_as_utf8(o.object_path)) : Json(nullptr);
    // An unopened source counts as one error, whatever error_count holds, to agree with the one
    // diagnostic made for it below.
    j["errors"] = o.opened ? o.error_count : 1;
    j["warnings"] = o.warning_count;
    if (!o.log_failure.empty()) j["messageFailure"] = failure_text(o.log_failure);
    Json diagnostics = Json::array();
    if (!o.opened) diagnostics.push_back(diagnostic_json(unopened_diagnostic(f.path, o.open_failure)));
    for (const Diagnostic& d : o.diagnostics) diagnostics.push_back(diagnostic_json(d));
    j["diagnostics"] = std::move(diagnostics);
    if (!f.failures.empty()) {
      Json failures = Json::array();
      for (const std::string& text : f.failures) failures.push_back(sy_text_as_utf8(text));
      j["failures"] = std::move(failures);
    }
    list.push_back(std::move(j));
  }
  doc["files"] = std::move(list);
  return dump(doc);
}

std::string sarif_report(const std::vector<FileReport>& files, const std::string& failure,
                         int exit_status) {
  const std::map<std::string, MessageHelp>& help = message_help();
  const std::string docs = sy_doc_dir();
  const std::string messages_uri = sy_path_as_uri(docs + "docs/messages.md");
  std::vector<MessageRule> rules;
  er_message_rules(rules);
  std::map<std::string, std::size_t> rule_index;
  Json rule_list = Json::array();
  // Adds a rule the first time its code is seen. The index is taken before the push, so the first
  // rule gets 0. Both containers are captured by reference: rule_list must not be moved away while
  // results can still add to it.
  auto add_rule = [&](const std::string& code, const std::string& text) {
    if (rule_index.count(code) != 0) return;
    rule_index[code] = rule_list.size();
    Json rule = {{"id", code}, {"shortDescription", {{"text", sy_latin1_to_utf8(text)}}}};
    // The help key is left out when the code has neither text; with both it reads "Cause: ... Fix:
    // ...".
    if (const auto h = help.find(code); h != help.end() && (!h->second.cause.empty() || !h->second.fix.empty())) {
      std::string about;
      if (!h->second.cause.empty()) about = "Cause: " + h->second.cause;
      if (!h->second.fix.empty()) about += (about.empty() ? "Fix: " : " Fix: ") + h->second.fix;
      rule["help"] = {{"text", about}};
    }
    // The anchor is the code in lower case: AN0013 gives "#an0013". The cast to unsigned char is
    // needed because tolower is undefined for negative values other than EOF.
    std::string anchor = code;
    for (char& c : anchor) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    rule["helpUri"] = messages_uri + "#" + anchor;
    rule_list.push_back(std::move(rule));
  };
  // The message file's rules go in first, so their indexes don't depend on what this run reported.
  for (const MessageRule& r : rules) add_rule(r.code, r.text);

  Json results = Json::array();
  Json notifications = Json::array();
  // Cleared by each notification and by nothing else: a module that merely has errors leaves it
  // true, whatever the exit status.
  bool success = failure.empty();
  auto notify = [&](const std::string& text) {
    success = false;
    notifications.push_back({{"level", "error"}, {"message", {{"text", sy_text_as_utf8(text)}}}});
  };
  if (!failure.empty()) notify(failure);
  for (const FileReport& f : files) {
    const Outcome& o = f.outcome;
    // Holds the made diagnostic of an unopened source, as a vector so that the one loop below can
    // run over either list. The outcome's own diagnostics are not used in that case.
    std::vector<Diagnostic> unopened;
    if (!o.opened) {
      notify(f.path + " : can't open: " + o.open_failure);
      unopened.push_back(unopened_diagnostic(f.path, o.open_failure));
    }
    for (const std::string& text : f.failures) notify(text);
    if (!o.log_failure.empty()) {
      // The diagnostics are all there, by code, place and context, but
      // some or all of their texts are not.
      notify(f.path + " : " + failure_text(o.log_failure));
    }
    for (const Diagnostic& d : o.opened ? o.diagnostics : unopened) {
      // A code the message file lacks gets its rule here, described by this diagnostic's message.
      // It must come before the lookup for "ruleIndex", where [] would insert a 0 for an unknown
      // code and point at the wrong rule.
      add_rule(d.code, d.message);
      const SourceRange at = diag_place(d);
      // A region spans at least one column, as its end is exclusive: column 0 with end 0 becomes 1
      // to 2, while 5 to 9 stays as it is.
      Json physical;
      physical["artifactLocation"] = {{"uri", sy_path_as_uri(f.path)}};
      // A diagnostic without a position is about the whole file (one that
      // could not be opened has no region at all).
      if (at.line > 0)
        physical["region"] = {{"startLine", at.line},
                              {"startColumn", std::max(at.column, 1)},
                              {"endColumn", std::max(at.end_column, std::max(at.column, 1) + 1)}};
      else if (o.opened)
        physical["region"] = {{"startLine", 1}, {"endLine", line_count(o.source)}};
      Json r;
      r["ruleId"] = d.code;
      r["ruleIndex"] = rule_index[d.code];
      r["level"] = gcc_severity_word(d.severity);
      r["message"] = {{"text", sy_latin1_to_utf8(d.message)}};
      r["locations"] = Json::array({{{"physicalLocation", std::move(physical)}}});
      if (!d.notes.empty()) {
        Json related = Json::array();
        for (const DiagNote& n : d.notes) {
          Json location;
          // The size before the push, so ids count from 0 within each result.
          location["id"] = related.size();
          // A note without a position keeps its message and has no physical location.
          if (n.range.line > 0)
            location["physicalLocation"] = {{"artifactLocation", {{"uri", sy_path_as_uri(f.path)}}},
                                            {"region", sarif_region(n.range)}};
          location["message"] = {{"text", sy_latin1_to_utf8(n.message)}};
          related.push_back(std::move(location));
        }
        r["relatedLocations"] = std::move(related);
      }
      // All edits of the diagnostic form one fix with one file change, so a reader of the log
      // applies them together and not as alternatives.
      if (!d.fixes.empty()) {
        Json replacements = Json::array();
        for (const FixEdit& e : d.fixes)
          replacements.push_back({{"deletedRegion", sarif_region(e.range)},
                                  {"insertedContent", {{"text", sy_latin1_to_utf8(e.replacement)}}}});
        Json change = {{"artifactLocation", {{"uri", sy_path_as_uri(f.path)}}}, {"replacements", std::move(replacements)}};
        r["fixes"] = Json::array({{{"description", {{"text", fix_description(d.fixes)}}},
                                   {"artifactChanges", Json::array({std::move(change)})}}});
      }
      results.push_back(std::move(r));
    }
  }

  Json driver;
  driver["name"] = "rzlc";
  driver["version"] = std::string(SY_VERSION_TEXT);
  driver["informationUri"] = sy_path_as_uri(docs + "README.md");
  // Moved only now that the last result has been made, as add_rule wrote to it until then.
  driver["rules"] = std::move(rule_list);
  Json invocation;
  invocation["executionSuccessful"] = success;
  invocation["exitCode"] = exit_status;
  if (!notifications.empty()) invocation["toolExecutionNotifications"] = std::move(notifications);
  Json run;
  run["tool"] = {{"driver", std::move(driver)}};
  // Json::array is spelled out because plain braces around a single Json value may be taken as a
  // copy of it instead of a list of one.
  run["invocations"] = Json::array({std::move(invocation)});
  run["results"] = std::move(results);
  Json log;
  log["$schema"] = "https://json.schemastore.org/sarif-2.1.0.json";
  log["version"] = "2.1.0";
  log["runs"] = Json::array({std::move(run)});
  return dump(log);
}

}  // namespace rzl
