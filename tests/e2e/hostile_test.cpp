// rzlc against what a hostile environment hands it: sources that are no
// text (a directory, a pipe, a file past the size limit), run as a user
// meets them, with every report format; objects replaced while others read
// them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "compile_support.h"

namespace rzl::e2e_compile {
namespace {

// The standard output alone of a run whose standard error says nothing.
nlohmann::json document_of(const RunResult& r) { return nlohmann::json::parse(r.out); }

TEST(HostileSource, DirectoryIsCannotOpenWithTheReason) {
  const fs::path dir = scratch_dir("hostile_directory");
  fs::create_directories(dir / "d.RZL");
  const RunResult text = run_rzlc(dir, "d");
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.out, "\nd.RZL : can't open\n");
  const RunResult gcc = run_rzlc(dir, "--diagnostics=gcc d");
  EXPECT_EQ(gcc.status, 1);
  EXPECT_EQ(gcc.out, "d.RZL: error: can't open: Is a directory\n");
  const RunResult json = run_rzlc(dir, "--diagnostics=json d");
  EXPECT_EQ(json.status, 1);
  const nlohmann::json file = document_of(json)["files"][0];
  EXPECT_FALSE(file["opened"].get<bool>());
  EXPECT_EQ(file["reason"], "Is a directory");
  // The one diagnostic of the file: the error of a source that cannot be opened.
  ASSERT_EQ(file["diagnostics"].size(), 1u);
  EXPECT_EQ(file["diagnostics"][0]["code"], "AN0013");
  EXPECT_EQ(file["diagnostics"][0]["severity"], "error");
  EXPECT_EQ(file["diagnostics"][0]["line"], 0);
  EXPECT_NE(file["diagnostics"][0]["message"].get<std::string>().find("Is a directory"), std::string::npos);
  const RunResult sarif = run_rzlc(dir, "--diagnostics=sarif d");
  const nlohmann::json invocation = document_of(sarif)["runs"][0]["invocations"][0];
  EXPECT_FALSE(invocation["executionSuccessful"].get<bool>());
  EXPECT_EQ(invocation["toolExecutionNotifications"][0]["message"]["text"],
            "d.RZL : can't open: Is a directory");
}

// A file one byte past 1 GiB (sparse: nothing is stored) is refused at
// once, unread.
TEST(HostileSource, FilePastTheSizeLimitIsRefusedUnread) {
  const fs::path dir = scratch_dir("hostile_large");
  fs::resize_file((write_file(dir / "big.RZL", ""), dir / "big.RZL"), (std::uintmax_t{1} << 30) + 1);
#if defined(__SANITIZE_ADDRESS__)
  const std::string limit;  // the sanitizer's allocator cannot run under an address-space limit
#else
  const std::string limit = "ulimit -v 400000 && ";  // far less than reading it would take
#endif
  const RunResult json = run_rzlc(dir, "--diagnostics=json big", limit);
  EXPECT_EQ(json.status, 1);
  const nlohmann::json file = document_of(json)["files"][0];
  EXPECT_FALSE(file["opened"].get<bool>());
  EXPECT_EQ(file["reason"], "larger than the source size limit of 1073741824 bytes");
  EXPECT_EQ(run_rzlc(dir, "big").out, "\nbig.RZL : can't open\n");
}

// A pipe is read once: the report and the listing show the text that was
// compiled, where a second open would wait for a writer that never comes.
TEST(HostileSource, PipeIsReadOnceForCompileReportAndListing) {
  const fs::path dir = scratch_dir("hostile_pipe");
  write_file(dir / "text", "MODULE p();\nBEGINMODULE\n  x := 1;\nENDMODULE\n");
  ASSERT_EQ(std::system(("mkfifo '" + (dir / "p.RZL").string() + "'").c_str()), 0);
  const RunResult r = run_rzlc(dir, "-l p", "(cat text > p.RZL &) ; timeout 60 env ");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("     3.    x := 1;\n======>    1    *\n *1*     924 E AN9242[x||]\n"), std::string::npos) << r.out;
  const std::string listing = read_file(dir / "p.LST");
  EXPECT_NE(listing.find("     1.  MODULE p();\n     2.  BEGINMODULE\n     3.    x := 1;\n"),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find("     4.  ENDMODULE\n"), std::string::npos) << listing;
}

// rzlc run in `dir` with the message folder `erm`, never waiting more than
// a minute; standard output and standard error together.
RunResult run_with_messages(const fs::path& dir, const fs::path& erm, const std::string& args) {
  return run_rzlc(dir, args, "timeout 60 env ", erm.string() + "/");
}

// A message file that gives no texts (a pipe, which would block; a device
// without end; a folder; a file without the lines): the console keeps its
// line of failure where the first text is missing, and every other format
// still carries every diagnostic by code, place and context, saying that
// the texts are missing.
TEST(HostileMessageFile, EveryFormatKeepsEveryDiagnostic) {
  const fs::path dir = scratch_dir("hostile_messages");
  write_file(dir / "m.RZL", "MODULE m();\nBEGINMODULE\n  x := 1;\n  y := $;\nENDMODULE\n");
  for (const std::string& make : {"mkfifo AN.ERM", "ln -s /dev/zero AN.ERM", "mkdir AN.ERM",
                                  "printf 'no messages here\\n' > AN.ERM"}) {
    const fs::path erm = dir / "erm";
    fs::remove_all(erm);
    fs::create_directories(erm);
    ASSERT_EQ(std::system(("cd '" + erm.string() + "' && " + make).c_str()), 0);
    const bool unreadable = make.find("no messages") == std::string::npos;
    const std::string failure = unreadable ? "Can't open error message file : " + erm.string() + "/AN.ERM"
                                           : "Message not found AN9242 ";

    const RunResult text = run_with_messages(dir, erm, "m");
    EXPECT_EQ(text.status, 1) << make;
    EXPECT_NE(text.out.find(unreadable ? failure + "\nError message = AN9242\n" : failure + "\n"),
              std::string::npos)
        << make << "\n" << text.out;
    EXPECT_NE(text.out.find("Number of compiler detected errors = 3"), std::string::npos) << text.out;

    const RunResult json = run_with_messages(dir, erm, "--diagnostics=json m");
    EXPECT_EQ(json.status, 1) << make;
    const nlohmann::json file = document_of(json)["files"][0];
    EXPECT_EQ(file["errors"], 3);
    EXPECT_NE(file["messageFailure"].get<std::string>().find(failure.substr(0, failure.size() - 1)),
              std::string::npos)
        << file;
    std::vector<std::string> codes;
    for (const auto& d : file["diagnostics"]) {
      codes.push_back(d["code"].get<std::string>() + "@" + std::to_string(d["line"].get<int>()) + ":" +
                      std::to_string(d["column"].get<int>()));
      EXPECT_NE(d["message"].get<std::string>().find("(message text not available)"), std::string::npos) << d;
    }
    EXPECT_EQ(codes, (std::vector<std::string>{"AN9242@3:3", "AN9991@3:9", "AN9242@4:3", "AN1002@4:8",
                                               "AN9991@4:9"}))
        << make << "\n" << file;
    EXPECT_EQ(file["diagnostics"][0]["context"][0], "x");

    const RunResult sarif = run_with_messages(dir, erm, "--diagnostics=sarif m");
    const nlohmann::json run = document_of(sarif)["runs"][0];
    EXPECT_FALSE(run["invocations"][0]["executionSuccessful"].get<bool>());
    EXPECT_NE(run["invocations"][0]["toolExecutionNotifications"][0]["message"]["text"].get<std::string>().find(
                  "m.RZL : " + failure.substr(0, failure.size() - 1)),
              std::string::npos)
        << run["invocations"];
    EXPECT_EQ(run["results"].size(), 5u);

    const RunResult gcc = run_with_messages(dir, erm, "--diagnostics=gcc m");
    EXPECT_NE(gcc.out.find("m.RZL:3:3: error: AN9242 (message text not available): x [AN9242]"),
              std::string::npos)
        << gcc.out;
    EXPECT_NE(gcc.out.find("m.RZL:4:8: error: AN1002 (message text not available): $ [AN1002]"),
              std::string::npos)
        << gcc.out;
    EXPECT_NE(gcc.out.find(failure), std::string::npos) << gcc.out;
  }
}

// While 20 runs replace the same object module one after the other and at
// once, a reader polling it always finds a whole module: never no file, never
// a part of one.
TEST(HostileOutput, ObjectIsNeverMissingWhileReplaced) {
  const fs::path dir = scratch_dir("hostile_replace");
  std::string body;
  for (int k = 0; k < 20000; ++k) body += "  p := VEC(" + std::to_string(k) + ", 0, 0);\n";
  write_file(dir / "m.RZL", "MODULE polled();\nVECTOR p;\nBEGINMODULE\n" + body + "ENDMODULE\n");
  ASSERT_EQ(run_rzlc(dir, "-pm20000000 m").status, 0);
  const std::string object = (dir / "polled.RZO").string();
  int replaced = 0;
  int polls = 0;
  int missing = 0;
  int partial = 0;
  std::vector<std::uint8_t> bytes;
  // Rounds of 20 replacements, until the reader has polled often enough
  // while they ran (a loaded machine may finish a round within a few polls).
  for (int round = 0; round < 10 && polls <= 20; ++round) {
    std::atomic<bool> done{false};
    std::thread writers([&] {
      const int status = std::system(("cd '" + dir.string() + "' && for i in $(seq 20); do ZANTOR_ERM='" +
                                      message_dir() + "' '" + rzlc_path() + "' -pm20000000 m >/dev/null & done; wait")
                                         .c_str());
      if (status != 0) replaced = status;
      done = true;
    });
    while (!done) {
      const int fd = ::open(object.c_str(), O_RDONLY);
      if (fd < 0) {
        ++missing;
        continue;
      }
      bytes.clear();
      std::uint8_t piece[1 << 16];
      ssize_t got = 0;
      while ((got = ::read(fd, piece, sizeof piece)) > 0) bytes.insert(bytes.end(), piece, piece + got);
      ::close(fd);
      ++polls;
      const std::uint32_t length = bytes.size() < 4 ? 0 : bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                                                             static_cast<std::uint32_t>(bytes[3]) << 24;
      if (bytes.size() < 4 || bytes.size() != std::size_t{length} + 4) ++partial;
    }
    writers.join();
  }
  EXPECT_EQ(replaced, 0);
  EXPECT_EQ(missing, 0) << "of " << polls + missing << " polls";
  EXPECT_EQ(partial, 0) << "of " << polls << " polls";
  EXPECT_GT(polls, 20);
  // Each run put its file in place and took the one it replaced away.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 2);
}

// A module larger than an object module may hold is refused with AN9974
// at the limit rzlobj check applies, and no object is written. Costly (a
// 97 MB source, 4 GB of memory, several seconds): run with RZL_HEAVY_TESTS=1.
TEST(HostileOutput, ModuleTooLargeForAnObjectIsRefused) {
  if (std::getenv("RZL_HEAVY_TESTS") == nullptr)
    GTEST_SKIP() << "needs 4 GB of memory: set RZL_HEAVY_TESTS=1";
  const fs::path dir = scratch_dir("hostile_too_large");
  {
    std::ofstream out(dir / "big.RZL", std::ios::binary);
    out << "MODULE big();\nVECTOR p;\nBEGINMODULE\n";
    const std::string line = "p:=VEC(1,2,3);\n";
    for (int k = 0; k < 6500000; ++k) out << line;
    out << "ENDMODULE\n";
  }
  const RunResult r = run_rzlc(dir, "-pm2000000000 --diagnostics=json big");
  EXPECT_EQ(r.status, 1);
  const nlohmann::json file = document_of(r)["files"][0];
  ASSERT_EQ(file["diagnostics"].size(), 1u) << r.out.substr(0, 2000);
  EXPECT_EQ(file["diagnostics"][0]["code"], "AN9974");
  EXPECT_EQ(file["diagnostics"][0]["context"][0], "1073741823");
  EXPECT_FALSE(file["objectWritten"].get<bool>());
  EXPECT_FALSE(fs::exists(dir / "big.RZO"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace rzl::e2e_compile
