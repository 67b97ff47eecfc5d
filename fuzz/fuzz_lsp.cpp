// Fuzz target: arbitrary bytes through the language server's message
// handling. Each input runs on a fresh, initialized server: every line of
// the input is handed over as one message body, then the whole input once
// more as a framed byte stream (headers and all), then the open documents
// are compiled. Whatever arrives, the server must answer without crashing,
// hanging or leaking, and every answer must be valid JSON.
//
// An input that does not begin like a text is a session instead: the first
// three quarters of its bytes make a well-formed module (module_gen.h),
// which is opened (its Latin-1 text sent as UTF-8, as a client does); the rest pick requests of every kind at positions in
// it, edits that change it, and configuration changes, so that the features
// work on modules that compile.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lsp/lsp.h"
#include "module_gen.h"
#include "scratch.h"

namespace {

void check_answer(std::span<const std::string_view> pieces) {
  std::string body;
  for (const std::string_view piece : pieces) body += piece;
  if (nlohmann::json::parse(body, nullptr, false).is_discarded()) std::abort();
}

rzl::lsp::Server initialized_server() {
  rzl::lsp::Server server(check_answer);
  server.handle(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"capabilities":{}}})");
  server.handle(R"({"jsonrpc":"2.0","method":"initialized","params":{}})");
  return server;
}

}  // namespace

namespace {

// RZL_FUZZ_STATS: how many of the inputs were sessions of a generated module.
unsigned long g_inputs = 0;
unsigned long g_sessions = 0;

void print_counts() {
  std::fprintf(stderr, "fuzz_lsp: %lu of %lu inputs were sessions of a generated module\n", g_sessions, g_inputs);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  if (std::getenv("RZL_FUZZ_STATS") != nullptr) std::atexit(print_counts);
  rzl::fuzz::enter_scratch_dir();
  rzl::fuzz::silence_stdout();
  if (!rzl::lsp::start_compiler((*argv)[0])) std::abort();
  return 0;
}

// The session of a generated module: requests and edits chosen by `ops`.
void run_session(const std::uint8_t* data, std::size_t size) {
  const std::size_t module_bytes = size * 3 / 4;
  const std::string text = rzl::fuzz::generated_module(data, module_bytes);
  const nlohmann::json uri = "file:///fuzz/gen.RZL";
  rzl::lsp::Server server = initialized_server();
  int version = 1;
  server.handle(nlohmann::json{{"jsonrpc", "2.0"},
                               {"method", "textDocument/didOpen"},
                               {"params", {{"textDocument", {{"uri", uri}, {"languageId", "rzl"}, {"version", version}, {"text", rzl::fuzz::utf8_of(text)}}}}}}
                    .dump());
  static constexpr const char* REQUESTS[] = {
      "textDocument/hover",          "textDocument/completion",        "textDocument/signatureHelp",
      "textDocument/definition",     "textDocument/references",        "textDocument/documentSymbol",
      "textDocument/documentHighlight", "textDocument/foldingRange",   "textDocument/selectionRange",
      "textDocument/prepareRename",  "textDocument/rename",           "textDocument/formatting",
      "textDocument/semanticTokens/full"};
  constexpr std::size_t KINDS = sizeof REQUESTS / sizeof REQUESTS[0];
  const std::uint8_t* op = data + module_bytes;
  const std::uint8_t* const end = data + size;
  const auto lines = static_cast<unsigned>(std::count(text.begin(), text.end(), '\n') + 1);
  int id = 1;
  // At most 64 steps: each edit followed by a request compiles the module
  // anew, and longer sessions find little that shorter ones do not.
  for (int step = 0; step < 64 && end - op >= 3 && !server.exited(); ++step) {
    const unsigned kind = op[0] % (KINDS + 3);
    const nlohmann::json position = {{"line", op[1] % lines}, {"character", op[2] % 48}};
    op += 3;
    if (kind < KINDS) {
      nlohmann::json params = {{"textDocument", {{"uri", uri}}}, {"position", position}};
      if (std::string_view(REQUESTS[kind]) == "textDocument/references") params["context"] = {{"includeDeclaration", true}};
      if (std::string_view(REQUESTS[kind]) == "textDocument/rename") params["newName"] = "renamed";
      if (std::string_view(REQUESTS[kind]) == "textDocument/formatting")
        params["options"] = {{"tabSize", 1 + op[-1] % 8}, {"insertSpaces", (op[-1] & 8) != 0}};
      if (std::string_view(REQUESTS[kind]) == "textDocument/selectionRange") {
        params.erase("position");
        params["positions"] = nlohmann::json::array({position});
      }
      server.handle(nlohmann::json{{"jsonrpc", "2.0"}, {"id", id++}, {"method", REQUESTS[kind]}, {"params", params}}.dump());
    } else if (kind == KINDS) {
      // An edit: a piece of the module's own text put in at the position.
      const std::size_t from = static_cast<std::size_t>(op[-1]) * 7 % (text.size() + 1);
      const std::string piece = text.substr(from, op[-2] % 12);
      server.handle(nlohmann::json{{"jsonrpc", "2.0"},
                                   {"method", "textDocument/didChange"},
                                   {"params", {{"textDocument", {{"uri", uri}, {"version", ++version}}},
                                               {"contentChanges", nlohmann::json::array({{{"range", {{"start", position}, {"end", position}}}, {"text", rzl::fuzz::utf8_of(piece)}}})}}}}
                        .dump());
    } else if (kind == KINDS + 1) {
      server.handle(nlohmann::json{{"jsonrpc", "2.0"},
                                   {"method", "workspace/didChangeConfiguration"},
                                   {"params", {{"settings", {{"rzl", {{"recoveryHints", (op[-1] & 1) != 0}, {"programMemory", (op[-1] & 2) != 0 ? 200000 : 0}}}}}}}}
                        .dump());
    } else {
      server.flush();
    }
  }
  server.flush();
}

// Mutants stay of their input's kind: generated inputs stay generated.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                               unsigned int seed) {
  return rzl::fuzz::mutate_within_kind(data, size, max_size, seed);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ++g_inputs;
  if (!rzl::fuzz::is_module_text(data, size)) {
    ++g_sessions;
    run_session(data + 1, size - 1);
    rzl::fuzz::empty_scratch_dir();
    return 0;
  }
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  {
    rzl::lsp::Server server = initialized_server();
    std::size_t start = 0;
    while (start <= input.size() && !server.exited()) {
      std::size_t end = input.find('\n', start);
      if (end == std::string_view::npos) end = input.size();
      server.handle(input.substr(start, end - start));
      start = end + 1;
    }
    server.flush();
  }
  {
    rzl::lsp::Server server = initialized_server();
    rzl::lsp::MessageReader reader;
    reader.feed(input);
    std::string body;
    for (;;) {
      const auto r = reader.next(body);
      if (r == rzl::lsp::MessageReader::Result::need_more || server.exited()) break;
      server.handle(r == rzl::lsp::MessageReader::Result::message ? std::string_view(body) : "");
    }
    server.flush();
  }
  rzl::fuzz::empty_scratch_dir();
  return 0;
}
