// rzl-lsp: the language server of RZL, speaking LSP 3.17 over a byte stream.
//
// Four layers, each usable on its own:
//  - framing: "Content-Length" headers around JSON-RPC bodies;
//  - text: the editor's UTF-8 text as the compiler's one-byte characters,
//    and columns between the compiler's byte columns and the protocol's
//    UTF-16 code units;
//  - documents: the open texts, changed by full or incremental edits;
//  - Server: one JSON-RPC message in, answers and notifications out. All
//    compiles run on the calling thread, one at a time, since the compiler
//    keeps process-wide state.
#pragma once

#include <cstdint>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lsp/features.h"
#include "lsp/library_features.h"
#include "lsp/modules.h"
#include "lsp/workspace.h"

namespace rzl::lsp {

// ---- framing ----------------------------------------------------------------

// Collects bytes of the input stream and cuts them into message bodies.
class MessageReader {
 public:
  enum class Result { message, need_more, bad_header };

  void feed(std::string_view bytes) { buffer_.append(bytes); }

  // The next whole body in `body` (message), or need_more. A header block
  // without a usable Content-Length is dropped and gives bad_header once;
  // so are 64 KB of bytes without a header's end.
  Result next(std::string& body);

  std::size_t buffered() const { return buffer_.size() - start_; }

 private:
  std::string buffer_;
  std::size_t start_ = 0;    // first byte not yet handed out
  std::size_t scanned_ = 0;  // bytes searched for a header's end so far
};

// `body` with its header, ready to write.
std::string frame(std::string_view body);
// The header alone, for a body of `length` bytes written after it.
std::string frame_header(std::size_t length);

// ---- server -----------------------------------------------------------------

using Json = nlohmann::json;

struct Document {
  std::string uri;
  std::string path;               // its file ("" for a URI that is no file)
  std::int64_t version = 0;
  std::string text;               // UTF-8, as the editor has it
  bool dirty = true;              // changed since the last compile
  std::shared_ptr<Analysis> analysis;
  // The outline as sent, what it was written from and the analysis it was
  // made for: asked again for the same text, it is sent as it is, and for
  // a text whose outline is the same (an edit in the body) it is not
  // written anew. When it is, it goes into the same storage (megabytes for
  // a large module, already in memory), unless a reply still holds it.
  std::shared_ptr<std::string> outline;
  bool outline_current = false;   // `outline` is the outline of outline_symbols
  std::vector<Symbol> outline_symbols;
  std::string outline_lines;      // the text of the lines they lie on
  std::weak_ptr<const Analysis> outline_of;
  // The module's interface as last compiled (interface_key): when it
  // changes, the open documents that place the module are checked again.
  std::optional<std::string> interface_key;
};

struct Settings {
  std::int32_t pm_size = 0;       // bytes per PM area; 0: sized per document
  bool hints = false;             // publish AN9991 (recovery resumed) as a hint of
                                  // its own, not as related information
  std::uint32_t warnings = 0;     // the warnings looked for, as rzlc --warn= names
                                  // them (a WarningSet of compile/warnings.h)
  bool inlay_hints = true;        // parameter names in PART calls
  bool inlay_defaults = false;    // and the defaults of the parameters left out
};

// JSON-RPC error codes.
inline constexpr int PARSE_ERROR = -32700;
inline constexpr int INVALID_REQUEST = -32600;
inline constexpr int METHOD_NOT_FOUND = -32601;
inline constexpr int INVALID_PARAMS = -32602;
inline constexpr int INTERNAL_ERROR = -32603;
inline constexpr int SERVER_NOT_INITIALIZED = -32002;
inline constexpr int REQUEST_FAILED = -32803;

// A request's answer: a result, or an error code with its message.
struct Reply {
  Json result;
  std::shared_ptr<const std::string> written;  // the result as JSON text, when kept from before
  int error = 0;
  std::string message;
  static Reply ok(Json r) {
    Reply x;
    x.result = std::move(r);
    return x;
  }
  static Reply fail(int code, std::string text) {
    Reply x;
    x.error = code;
    x.message = std::move(text);
    return x;
  }
};

class Server {
 public:
  // `out` gets each outgoing message body, as pieces to be written one
  // after the other (the caller frames and writes them): a large answer
  // kept from before goes out without being copied behind its envelope.
  using Output = std::function<void(std::span<const std::string_view>)>;
  explicit Server(Output out);

  // Handles one message body. Never throws.
  void handle(std::string_view body);

  // Compiles every document changed since its last compile and publishes
  // its diagnostics. The input loop calls this once no input is pending, so
  // a burst of changes is compiled once, at its latest version.
  void flush();
  // Compiles one document whose text or settings changed; false when none
  // waits. The input loop calls it between messages, so that a request
  // waits for one document's compile at most, not for all of them.
  bool flush_one();
  bool has_pending_work() const;
  // One step of the work left for when nothing else is to be done, called
  // like flush_one; true while some is left. First the analyses that the
  // last compiles replaced are let go (tens of megabytes for a large
  // module, 0.05 ms and more: not while a request that came right after
  // the diagnostics waits). Then, with a library, its modules are read
  // into the index a few at a time (see ModuleIndex::read_ahead), so that
  // the first request across it finds them read.
  bool idle_step();
  bool has_idle_work() const { return !replaced_.empty() || (read_ahead_ && !workspace_.empty()); }

  bool exited() const { return exited_; }

  // The library of the workspace (lsp/workspace.h): what the features
  // across modules look modules up in.
  Workspace& workspace() { return workspace_; }
  int exit_code() const { return shutdown_ ? 0 : 1; }

  // The handlers, one per method (server.cpp, features.cpp).
  Reply initialize(const Json& params);
  Reply shutdown(const Json& params);
  void initialized(const Json& params);
  void exit(const Json& params);
  void did_open(const Json& params);
  void did_change(const Json& params);
  void did_save(const Json& params);
  void did_close(const Json& params);
  void did_change_configuration(const Json& params);
  void did_change_watched_files(const Json& params);
  Reply hover(const Json& params);
  Reply completion(const Json& params);
  Reply signature_help(const Json& params);
  Reply definition(const Json& params);
  Reply references(const Json& params);
  Reply document_symbol(const Json& params);
  Reply formatting(const Json& params);
  Reply range_formatting(const Json& params);
  Reply document_highlight(const Json& params);
  Reply folding_range(const Json& params);
  Reply prepare_rename(const Json& params);
  Reply code_action(const Json& params);
  Reply semantic_tokens_full(const Json& params);
  Reply semantic_tokens_range(const Json& params);
  Reply rename(const Json& params);
  Reply selection_range(const Json& params);
  Reply workspace_symbol(const Json& params);
  Reply prepare_call_hierarchy(const Json& params);
  Reply incoming_calls(const Json& params);
  Reply outgoing_calls(const Json& params);
  Reply inlay_hint(const Json& params);

 private:
  void dispatch(const Json& message);
  void send(const Json& message);
  void respond(const Json& id, const Reply& reply);
  void log(int type, const std::string& text);
  // An error answer to `message` when it is a request, else a log message.
  void answer_failure(const Json& message, const std::string& text);
  void apply_settings(const Json& settings);
  void compile(Document& doc);
  // Marks for a new compile the open documents (but `except`) whose PART
  // calls reach the module file `path`, or any module of the name `module`
  // (folded) when `path` is "".
  void recheck_callers(const std::string& path, const std::string& module, const Document* except);
  void publish(const std::string& uri, const Analysis& a);
  // The open document named in params.textDocument.uri, or nullptr.
  Document* document_of(const Json& params);
  // The analysis of the document's current text (compiled now if changed).
  const Analysis* analysis_of(Document& doc);
  // A positional request's open document (params.textDocument.uri), the
  // analysis of its current text and params.position; nothing when the
  // document is not open or the position is missing or malformed.
  struct Cursor {
    Document* doc = nullptr;
    const Analysis* analysis = nullptr;
    Position position;
  };
  std::optional<Cursor> cursor_of(const Json& params);
  // The modules of the library and the open documents, brought up to date
  // (library_requests.cpp).
  ModuleIndex& module_index();
  Json call_item_json(const IndexedModule& m);
  const IndexedModule* call_item_module(const Json& params);
  // prepareRename and rename of a module name across the library; nothing
  // when the cursor is on no module name the library holds.
  std::optional<Reply> prepare_module_rename(const Cursor& cursor);
  std::optional<Reply> module_rename(const Cursor& cursor, const std::string& new_name);
  // A place in the library as a Location: in an open document's text when
  // it is open, else in the file's.
  Json module_location(const ModuleLocation& l);
  // The same written straight as JSON text onto `out`.
  void append_module_location(std::string& out, const ModuleLocation& l);

  Output out_;
  std::map<std::string, Document> documents_;
  Settings settings_;
  Workspace workspace_;
  ModuleIndex module_index_;
  bool read_ahead_ = false;  // the index has files left to read while idle
  // Analyses a compile replaced, let go while idle; one at most, so that
  // a stream of edits and requests without a pause holds no more.
  std::vector<std::shared_ptr<Analysis>> replaced_;
  bool rename_files_ = false;   // the client takes RenameFile operations in a rename
  bool inlay_refresh_ = false;  // the client takes workspace/inlayHint/refresh
  bool watch_files_ = false;  // the client registers file watchers for us
  // What was last told of a message file that gives no texts (its first
  // line of failure); empty while the texts come.
  std::string told_message_failure_;
  bool initialized_ = false;
  bool shutdown_ = false;
  bool exited_ = false;
};

// The semantic tokens' legend, as initialize advertises it.
Json semantic_tokens_legend();

// Message file and program memory, as rzlc sets them up. `argv0` locates the
// message file beside the program. False when program memory cannot be had.
bool start_compiler(const char* argv0);

// Runs the server over file descriptors `in` and `out` until exit or the end
// of the input; gives the exit status.
int run_stdio(int in, int out);

}  // namespace rzl::lsp
