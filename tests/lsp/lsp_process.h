// rzl-lsp as its clients meet it: a child process behind two pipes, spoken
// to in framed JSON-RPC messages, read with a time limit.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "lsp/lsp.h"

namespace rzl::lsp::test {

using nlohmann::json;

// The server under test: the build's rzl-lsp, or the one RZL_TEST_LSP
// names, started through RZL_TEST_LSP_EMULATOR when that is set (Wine, for
// the Windows executable).
inline std::string lsp_binary() {
  const char* other = std::getenv("RZL_TEST_LSP");
  return other != nullptr && *other != '\0' ? other : std::string(RZL_BINARY_DIR) + "/bin/rzl-lsp";
}
inline std::string lsp_emulator() {
  const char* e = std::getenv("RZL_TEST_LSP_EMULATOR");
  return e != nullptr ? e : "";
}

class LspProcess {
 public:
  explicit LspProcess(const std::string& binary = lsp_binary()) {
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
    signal(SIGPIPE, SIG_IGN);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(to_child[0], 0);
      dup2(from_child[1], 1);
      close(to_child[1]);
      close(from_child[0]);
      const std::string emulator = lsp_emulator();
      if (emulator.empty())
        execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
      else
        execl(emulator.c_str(), emulator.c_str(), binary.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    in_ = to_child[1];
    out_ = from_child[0];
  }
  ~LspProcess() {
    if (in_ >= 0) close(in_);
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  LspProcess(const LspProcess&) = delete;
  LspProcess& operator=(const LspProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // A pipe may take part of the bytes, hence the loop. On an error the rest is dropped without
  // notice, and the test finds out when no answer comes. Tests also use it for bytes that send()
  // would not produce.
  void raw(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = write(in_, bytes.data(), bytes.size());
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  void send(const json& message) { raw(frame(message.dump())); }
  // The caller picks the id, and one may be used again once its answer has been taken.
  void request(int id, const std::string& method, const json& params = json::object()) {
    send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
  }
  void notify(const std::string& method, const json& params = json::object()) {
    send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
  }

  // The next message, or nothing after `ms` milliseconds (or at the end of
  // the output).
  std::optional<json> next(int ms = 10000) {
    // Set-aside messages come first, even when ms is 0.
    if (!queued_.empty()) {
      json m = std::move(queued_.front());
      queued_.pop_front();
      return m;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::string body;
    for (;;) {
      const MessageReader::Result r = reader_.next(body);
      // Text that is not JSON gives a discarded value, not an exception.
      if (r == MessageReader::Result::message) return json::parse(body, nullptr, false);
      if (r == MessageReader::Result::bad_header) return json("bad header");
      // The time left is worked out anew in each round, so output arriving in small pieces cannot
      // stretch the limit.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
      if (left <= 0) return std::nullopt;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) return std::nullopt;
      char chunk[65536];
      const ssize_t n = read(out_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      reader_.feed(std::string_view(chunk, static_cast<std::size_t>(n)));
    }
  }

  // The answer to request `id`; other messages on the way are kept for
  // later. A null json when none comes in time.
  json response(const json& id, int ms = 10000) { return find([&](const json& m) { return m.contains("id") && m["id"] == id && !m.contains("method"); }, ms); }

  // The next notification `method` (whose params satisfy `accept`).
  template <class Accept>
  json notification(const std::string& method, Accept accept, int ms = 10000) {
    return find([&](const json& m) { return m.value("method", "") == method && accept(m["params"]); }, ms);
  }
  json notification(const std::string& method, int ms = 10000) {
    return notification(method, [](const json&) { return true; }, ms);
  }

  // The diagnostics published for `uri` at `version`.
  json diagnostics(const std::string& uri, std::int64_t version, int ms = 20000) {
    // Reports for other versions stay queued. A report without a version counts as -1 and so does
    // not match a real one.
    return notification(
        "textDocument/publishDiagnostics",
        [&](const json& p) { return p.value("uri", "") == uri && p.value("version", -1) == version; }, ms);
  }

  // Closes the input and gives the exit status (-1 when it does not end
  // within `ms`).
  int finish(int ms = 10000) {
    if (in_ >= 0) close(in_);
    // The destructor then does not close the descriptor again.
    in_ = -1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      // WNOHANG keeps this from blocking, so the time limit holds; the child is asked again every
      // 10 ms.
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        // Death by a signal gives 128 plus its number, so SIGKILL, 9, reads as 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      usleep(10000);
    }
    return -1;
  }

  // Messages seen while looking for another one, not yet handed out.
  const std::deque<json>& queued() const { return queued_; }

 private:
  template <class Match>
  json find(Match match, int ms) {
    for (auto it = queued_.begin(); it != queued_.end(); ++it) {
      if (match(*it)) {
        // The message is moved out first because erase destroys the element.
        json m = std::move(*it);
        queued_.erase(it);
        return m;
      }
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
      if (left <= 0) return nullptr;
      std::string body;
      std::optional<json> m;
      // Read straight from the pipe, not the queue.
      const MessageReader::Result r = reader_.next(body);
      // The reader is asked before poll, because a whole message may already be buffered and poll
      // would not announce it.
      if (r == MessageReader::Result::message) {
        m = json::parse(body, nullptr, false);
      } else {
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) return nullptr;
        char chunk[65536];
        const ssize_t n = read(out_, chunk, sizeof chunk);
        if (n <= 0) return nullptr;
        reader_.feed(std::string_view(chunk, static_cast<std::size_t>(n)));
        continue;
      }
      if (match(*m)) return *m;
      // Appending keeps the order of arrival, on which tests that walk queued() rely.
      queued_.push_back(std::move(*m));
    }
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  bool reaped_ = false;
  // Kept between calls, as one read may bring the start of the next message too.
  MessageReader reader_;
  std::deque<json> queued_;
};

// A started and initialized server.
inline void initialize(LspProcess& p, const json& options = nullptr) {
  json params = {{"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", json::object()}};
  if (!options.is_null()) params["initializationOptions"] = options;
  p.request(1, "initialize", params);
  // The answer is awaited and dropped, so "initialized" goes out after the server has replied.
  p.response(1);
  p.notify("initialized");
}

// Returns without waiting; diagnostics() with the same uri and version tells when the text has
// been compiled.
inline void open(LspProcess& p, const std::string& uri, const std::string& text, int version = 1) {
  p.notify("textDocument/didOpen",
           {{"textDocument", {{"uri", uri}, {"languageId", "rzl"}, {"version", version}, {"text", text}}}});
}

inline json at(const std::string& uri, int line, int character) {
  return {{"textDocument", {{"uri", uri}}}, {"position", {{"line", line}, {"character", character}}}};
}

}  // namespace rzl::lsp::test
