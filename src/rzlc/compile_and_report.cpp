#include "rzlc/compile_and_report.h"

#include <cstdio>
#include <filesystem>

#include <filesystem>
#include <vector>

#include "compile/library.h"
#include "diag/listing.h"
#include "base/status.h"
#include "rzlc/formats.h"

namespace rzl {

namespace {

// What the listing step shows of an outcome, with the console report on
// standard output or, for the other formats, the listing file alone.
ReportInput report_input(const Settings& s, const Outcome& outcome, bool console,
                         const std::string& listing_path, std::string* failure) {
  ReportInput in;
  in.source = outcome.source;
  in.listing_path = listing_path;
  in.failure = failure;
  in.diagnostics = outcome.diagnostics;
  in.error_count = outcome.error_count;
  in.log_failure = outcome.log_failure;
  in.finish_failure = outcome.finish_failure;
  in.listing = s.listing;
  in.page_height = s.page_height < 8 ? 24 : s.page_height;
  in.page_width = s.page_width;
  in.console = console;
  return in;
}

// Whether `output` was written earlier in the run from a source other than
// `source` (the same source named twice writes the same file again).
bool taken_by_another(const ObjectsWritten& written, const std::string& output,
                      const std::string& source) {
  const auto at = written.find(output);
  if (at == written.end() || at->second == source) return false;
  std::error_code ec;
  return !std::filesystem::equivalent(at->second, source, ec);
}

}  // namespace

CompileResult compile_file(const char* program, const Settings& s, const std::string& path,
                           Outcome& outcome, ObjectsWritten* written,
                           std::vector<std::string>* failures, Library* run_library) {
  const bool text = s.format == DiagFormat::text;
  // Outside the console report, messages of the run go to standard error:
  // standard output carries only the json or sarif document, or with gcc
  // only what -d prints.
  std::FILE* notes = text ? stdout : stderr;
  auto fail = [&](const std::string& message) {
    std::fprintf(notes, "%s\n", message.c_str());
    if (failures != nullptr) failures->push_back(message);
  };

  CompileOptions options;
  options.debug = s.debug;
  options.write_object = true;
  options.object_file = s.output_file;
  options.object_dir = s.output_dir;
  if (written != nullptr) {
    options.object_kept = [written, &path](const std::string& object) {
      return taken_by_another(*written, object, path);
    };
  }
  options.want_end_columns = !text;
  options.want_hints = !text || s.fix;
  options.warnings = s.warnings;
  options.warnings_as_errors = s.warnings_as_errors;
  options.page_height = s.page_height;
  options.page_width = s.page_width;
  options.listing = s.listing;
  // SARIF gives a result without a position the whole file as its region.
  options.keep_source = text || s.listing || s.format == DiagFormat::gcc || s.format == DiagFormat::sarif;
  options.pm_size = s.pm_size;
  Library own_library;
  if (!s.libraries.empty()) {
    // The run's library when there is one, so that its folders are listed
    // and each interface read once for the whole run (and never in an
    // earlier run of the same process, whose files may have changed since).
    Library& library = run_library != nullptr ? *run_library : own_library;
    if (library.empty())
      for (const std::string& folder : s.libraries) library.add_folder(folder);
    options.library = &library;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    options.source_folder = folder.empty() ? std::string(".") : folder.string();
  }
  options.source_charset = s.charset;
  compile_path(path, options, outcome);
  if (!outcome.opened) {
    if (text)
      std::printf("%s : can't open\n", path.c_str());
    else if (s.format == DiagFormat::gcc)
      std::fprintf(stderr, "%s: error: can't open: %s\n", path.c_str(), outcome.open_failure.c_str());
    return CompileResult::not_opened;
  }

  CompileResult result = CompileResult::compiled;
  if (outcome.object_failed) {
    fail(std::string(program) + " : can't create .RZO file");
    result = CompileResult::object_failed;
  } else if (outcome.object_taken) {
    // Two sources of one run that hold modules of the same name would
    // leave only the last one's object module: the first one stays.
    fail(std::string(program) + " : can't create .RZO file : " + outcome.object_path +
         " already written from " + written->at(outcome.object_path));
    result = CompileResult::object_failed;
  } else if (outcome.object_written && written != nullptr) {
    written->emplace(outcome.object_path, path);
  }

  if (s.format == DiagFormat::gcc) write_gcc_diagnostics(stderr, path, outcome);
  if (text) std::printf("\n");
  if (text || s.listing) {
    const std::string listing = s.listing ? cl_listing_path(s, path) : std::string();
    // Sources of the same file name listed into one folder: the first
    // listing stays, as the first object module does.
    const bool listing_taken = s.listing && written != nullptr && taken_by_another(*written, listing, path);
    ReportInput in = report_input(s, outcome, text, listing, nullptr);
    in.listing = s.listing && !listing_taken;
    std::string failure;
    in.failure = &failure;
    if (ls_report(path, in) != 0) {
      if (failures != nullptr) failures->push_back(failure);
      return CompileResult::listing_failed;
    }
    if (listing_taken) {
      fail("Can't open list file " + listing + " : already written from " + written->at(listing));
      result = CompileResult::listing_taken;
    } else if (s.listing && written != nullptr) {
      written->emplace(listing, path);
    }
  }
  if (text) std::printf("\n");
  return result;
}

bool compile_failed(CompileResult result, const Outcome& outcome) {
  return result != CompileResult::compiled || outcome.error_count > 0 || outcome.warnings_failed;
}

}  // namespace rzl
