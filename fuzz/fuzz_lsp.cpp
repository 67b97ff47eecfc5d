// Fuzz target: arbitrary bytes through the language server's message
// handling. Each input runs on a fresh, initialized server: every line of
// the input is handed over as one message body, then the whole input once
// more as a framed byte stream (headers and all), then the open documents
// are compiled. Whatever arrives, the server must answer without crashing,
// hanging or leaking, and every answer must be valid JSON.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lsp/lsp.h"
#include "scratch.h"

namespace {

void check_answer(const std::string& body) {
  if (nlohmann::json::parse(body, nullptr, false).is_discarded()) std::abort();
}

rzl::lsp::Server initialized_server() {
  rzl::lsp::Server server(check_answer);
  server.handle(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"capabilities":{}}})");
  server.handle(R"({"jsonrpc":"2.0","method":"initialized","params":{}})");
  return server;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  rzl::fuzz::enter_scratch_dir();
  rzl::fuzz::silence_stdout();
  if (!rzl::lsp::start_compiler((*argv)[0])) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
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
