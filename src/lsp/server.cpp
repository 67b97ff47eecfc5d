// The server: JSON-RPC dispatch, lifecycle, documents and diagnostics.
#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <new>

#include "base/memory.h"
#include "base/version.h"
#include "compile/warnings.h"
#include "lsp/lsp.h"
#include "compile/warnings.h"
#include "lsp/protocol.h"

namespace rzl::lsp {

namespace {

// One row of the dispatch table: a request handler or a notification one.
struct MethodEntry {
  // The exact, case-sensitive method string. A view is enough because the table fills it from
  // string literals, which live as long as the program.
  std::string_view name;
  // Null in a row for a notification, just as `notification` is null in a row for a request.
  // `dispatch` tests the pointer it needs, so a method sent in the wrong form is treated like an
  // unknown one.
  Reply (Server::*request)(const Json&);
  void (Server::*notification)(const Json&);
};

// Each row sets exactly one of the two handlers. The array size has to follow the number of rows:
// too small does not compile, too large leaves trailing rows with an empty name and no handler.
constexpr std::array<MethodEntry, 31> METHODS{{
    {"initialize", &Server::initialize, nullptr},
    {"initialized", nullptr, &Server::initialized},
    {"shutdown", &Server::shutdown, nullptr},
    {"exit", nullptr, &Server::exit},
    {"textDocument/didOpen", nullptr, &Server::did_open},
    {"textDocument/didChange", nullptr, &Server::did_change},
    {"textDocument/didSave", nullptr, &Server::did_save},
    {"textDocument/didClose", nullptr, &Server::did_close},
    {"workspace/didChangeConfiguration", nullptr, &Server::did_change_configuration},
    {"workspace/didChangeWatchedFiles", nullptr, &Server::did_change_watched_files},
    {"textDocument/hover", &Server::hover, nullptr},
    {"textDocument/completion", &Server::completion, nullptr},
    {"textDocument/signatureHelp", &Server::signature_help, nullptr},
    {"textDocument/definition", &Server::definition, nullptr},
    {"textDocument/references", &Server::references, nullptr},
    {"textDocument/documentSymbol", &Server::document_symbol, nullptr},
    {"textDocument/formatting", &Server::formatting, nullptr},
    {"textDocument/rangeFormatting", &Server::range_formatting, nullptr},
    {"textDocument/documentHighlight", &Server::document_highlight, nullptr},
    {"textDocument/foldingRange", &Server::folding_range, nullptr},
    {"textDocument/selectionRange", &Server::selection_range, nullptr},
    {"textDocument/prepareRename", &Server::prepare_rename, nullptr},
    {"textDocument/rename", &Server::rename, nullptr},
    {"textDocument/codeAction", &Server::code_action, nullptr},
    {"textDocument/semanticTokens/full", &Server::semantic_tokens_full, nullptr},
    {"textDocument/semanticTokens/range", &Server::semantic_tokens_range, nullptr},
    {"textDocument/inlayHint", &Server::inlay_hint, nullptr},
    {"textDocument/prepareCallHierarchy", &Server::prepare_call_hierarchy, nullptr},
    {"callHierarchy/incomingCalls", &Server::incoming_calls, nullptr},
    {"callHierarchy/outgoingCalls", &Server::outgoing_calls, nullptr},
    {"workspace/symbol", &Server::workspace_symbol, nullptr},
}};

// Linear search over the table. The result points into static storage, so it stays valid; null
// means that no row has this name.
const MethodEntry* find_method(std::string_view name) {
  for (const MethodEntry& m : METHODS) {
    if (m.name == name) return &m;
  }
  return nullptr;
}

}  // namespace

// ---- positions ----------------------------------------------------------------

namespace {

// The protocol's character (UTF-16 units) of a compiler column of `line`.
std::int64_t units_at(const Analysis& a, std::int32_t line, std::int32_t column) {
  // Compiler lines and columns count from 1, while `analysis_line` and the index count from 0. A
  // column below 1 is taken as the first one.
  const std::string_view text = analysis_line(a, line - 1);
  const std::int64_t index = std::max(column, 1) - 1;
  // The last place reached is kept in the analysis, so that several lookups along one line don't
  // each walk from its start. After column 5 (index 4), column 9 goes on from index 4, but column
  // 3 (index 2) lies behind it and starts over. Another line also starts over, since the stored
  // place means nothing there.
  if (a.place_line != line || a.place.index > index) {
    a.place_line = line;
    a.place = LinePlace{};
  }
  a.place = line_place(text, a.place, index);
  return a.place.units;
}

}  // namespace

// A line below 1 means that there is no place in the text and gives the start of the document.
// Otherwise the line is lowered by one and the column is turned into UTF-16 units, as the protocol
// counts them.
Json position_json(const Analysis& a, std::int32_t line, std::int32_t column) {
  if (line < 1) return {{"line", 0}, {"character", 0}};
  return {{"line", line - 1}, {"character", units_at(a, line, column)}};
}

void append_number(std::string& out, std::int64_t v) {
  // The longest 64-bit value, the minimum with its sign, takes 20 characters, so `to_chars` can't
  // run out of room. It writes no terminator, hence the append up to `r.ptr`.
  char digits[24];
  const auto r = std::to_chars(digits, digits + sizeof digits, v);
  out.append(digits, r.ptr);
}

// Appends the text as a quoted JSON string. Bytes from 0x80 up are copied as they are, so UTF-8
// sequences stay whole and the input has to be valid UTF-8 already.
void append_json_string(std::string& out, std::string_view utf8) {
  out += '"';
  // Most names and declarations need no escape at all.
  const bool plain = std::none_of(utf8.begin(), utf8.end(), [](char c) {
    // The cast matters where `char` is signed: a UTF-8 byte such as 0xC3 would be negative there
    // and would pass for a control character.
    return c == '"' || c == '\\' || static_cast<std::uint8_t>(c) < 0x20;
  });
  if (plain) {
    out.append(utf8);
    out += '"';
    return;
  }
  for (const char c : utf8) {
    const auto u = static_cast<std::uint8_t>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      static constexpr char HEX[] = "0123456789abcdef";
      switch (c) {
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default: out += "\\u00"; out += HEX[u >> 4]; out += HEX[u & 15];
      }
    } else {
      out += c;
    }
  }
  out += '"';
}

namespace {

// {"character":C,"line":L} at p, which has room for it; gives its end.
char* write_place(char* p, std::int64_t line, std::int64_t character) {
  // At most 62 characters are written: 13 and 8 for the two keys, 20 for each number and 1 for the
  // closing brace. The buffers of the callers are sized by this sum.
  constexpr std::string_view CHARACTER = R"({"character":)", LINE = R"(,"line":)";
  p = std::copy(CHARACTER.begin(), CHARACTER.end(), p);
  p = std::to_chars(p, p + 20, character).ptr;
  p = std::copy(LINE.begin(), LINE.end(), p);
  p = std::to_chars(p, p + 20, line).ptr;
  *p++ = '}';
  return p;
}

void append_place(std::string& out, std::int64_t line, std::int64_t character) {
  // Room for the 62 characters `write_place` can need.
  char text[64];
  out.append(text, write_place(text, line, character));
}

}  // namespace

// The same position as `position_json` gives, but written straight into the text without building
// a Json value.
void append_position(std::string& out, const Analysis& a, std::int32_t line, std::int32_t column) {
  if (line < 1) return append_place(out, 0, 0);
  append_place(out, line - 1, units_at(a, line, column));
}

void append_range(std::string& out, const Analysis& a, const Span& s) {
  std::int64_t start_line = 0, start = 0, end_line = 0, end = 0;
  if (s.line < 1) {
    end = utf16_length(analysis_line(a, 0));
  } else {
    // The start first, so that a walk along one line only goes forward.
    start_line = s.line - 1;
    start = units_at(a, s.line, s.column);
    if (s.end_line >= 1) {
      end_line = s.end_line - 1;
      end = units_at(a, s.end_line, s.end_column);
    }
  }
  constexpr std::string_view END = R"({"end":)", START = R"(,"start":)";
  // Two places of up to 62 characters, the keys of 7 and 9 and the closing brace make 141 at most.
  char text[160];
  char* p = std::copy(END.begin(), END.end(), text);
  p = write_place(p, end_line, end);
  p = std::copy(START.begin(), START.end(), p);
  p = write_place(p, start_line, start);
  *p++ = '}';
  out.append(text, p);
}

// A range within one line. `end_column` is raised to at least `column + 1`, so the range isn't
// empty in compiler columns: column 4 with end column 4 becomes 4 to 5. Without a line it covers
// the whole first line of the document.
Json range_json(const Analysis& a, std::int32_t line, std::int32_t column, std::int32_t end_column) {
  if (line < 1) {
    return {{"start", position_json(a, 0, 0)},
            {"end", {{"line", 0}, {"character", utf16_length(analysis_line(a, 0))}}}};
  }
  return {{"start", position_json(a, line, column)},
          {"end", position_json(a, line, std::max(end_column, column + 1))}};
}

// Unlike the one-line form, this takes the end as the span gives it, possibly on a later line and
// without widening it. A span without a line is handed to the other overload for its first-line
// fallback.
Json range_json(const Analysis& a, const Span& s) {
  if (s.line < 1) return range_json(a, s.line, s.column, s.end_column);
  return {{"start", position_json(a, s.line, s.column)}, {"end", position_json(a, s.end_line, s.end_column)}};
}

// ---- JSON fields ------------------------------------------------------------

const Json* field(const Json& object, const char* key) {
  // The check lets callers chain lookups through untrusted shapes: a field of a number, an array
  // or null is simply missing. The pointer refers into `object` and must not outlive it.
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> string_field(const Json& object, const char* key) {
  const Json* f = field(object, key);
  // A missing field and one of another type look the same to the caller, who has to use `field` to
  // tell them apart.
  if (f == nullptr || !f->is_string()) return std::nullopt;
  return f->get<std::string>();
}

std::optional<std::int64_t> integer_field(const Json& object, const char* key) {
  const Json* f = field(object, key);
  // Numbers written with a fraction are refused, even a whole one such as 3.0, because the parser
  // stores them as floating point.
  if (f == nullptr || !f->is_number_integer()) return std::nullopt;
  return f->get<std::int64_t>();
}

std::optional<Position> position_of(const Json* p) {
  if (p == nullptr) return std::nullopt;
  const auto line = integer_field(*p, "line");
  const auto character = integer_field(*p, "character");
  // Both members are needed and neither may be negative, so code that receives a Position can rely
  // on values from 0 up. Whether the place exists in the text is not known here.
  if (!line || !character || *line < 0 || *character < 0) return std::nullopt;
  return Position{*line, *character};
}

// Empty both for a missing range and for a malformed one. A caller to whom the difference matters,
// such as `did_change`, compares the pointer as well.
std::optional<Range> range_of(const Json* r) {
  if (r == nullptr) return std::nullopt;
  const auto start = position_of(field(*r, "start"));
  const auto end = position_of(field(*r, "end"));
  if (!start || !end) return std::nullopt;
  return Range{*start, *end};
}

// ---- the server ---------------------------------------------------------------

Server::Server(Output out) : out_(std::move(out)) {}

void Server::send(const Json& message) {
  // Texts are valid UTF-8 by construction; replace whatever is not rather
  // than fail.
  const std::string body = message.dump(-1, ' ', false, Json::error_handler_t::replace);
  // `out_` receives views of this local string, so it has to be done with them when it returns.
  const std::string_view piece = body;
  out_(std::span<const std::string_view>(&piece, 1));
}

void Server::respond(const Json& id, const Reply& reply) {
  // A result that is already written as JSON text is put into the envelope unparsed, so it has to
  // be one complete JSON value. An error takes precedence over it.
  if (reply.error == 0 && reply.written) {
    // The text may be megabytes: written behind its envelope, not copied into it.
    const std::string head = R"({"jsonrpc":"2.0","id":)" + id.dump(-1, ' ', false, Json::error_handler_t::replace) +
                             R"(,"result":)";
    const std::string_view pieces[] = {head, *reply.written, "}"};
    out_(pieces);
    return;
  }
  // The answer holds either "error" or "result", never both, as JSON-RPC demands. An `error` of 0
  // stands for success.
  Json m = {{"jsonrpc", "2.0"}, {"id", id}};
  if (reply.error != 0) {
    m["error"] = {{"code", reply.error}, {"message", reply.message}};
  } else {
    m["result"] = reply.result;
  }
  send(m);
}

void Server::log(int type, const std::string& text) {
  send({{"jsonrpc", "2.0"},
        {"method", "window/logMessage"},
        {"params", {{"type", type}, {"message", text}}}});
}

void Server::handle(std::string_view body) {
  // Declared outside the try block so that the handlers below can still read the request's id. If
  // parsing itself threw, it is still null and the failure is logged instead of answered.
  Json message;
  try {
    // With exceptions turned off, malformed text comes back as a discarded value. The id can't be
    // known then, so the answer carries a null id.
    message = Json::parse(body, nullptr, false);
    if (message.is_discarded()) {
      respond(nullptr, Reply::fail(PARSE_ERROR, "Parse error"));
      return;
    }
    dispatch(message);
  } catch (const std::bad_alloc&) {
    // Memory ran out for this message (a compile, a large answer): it
    // fails, the server goes on with what it holds.
    answer_failure(message, "rzl-lsp: not enough memory for this request");
  } catch (const std::exception& e) {
    // Not expected (every field is checked before use); answer rather than die.
    answer_failure(message, e.what());
  }
}

void Server::answer_failure(const Json& message, const std::string& text) {
  // Goes back to the raw message, since the exception may have come from any depth. A message with
  // a usable id is a request whose client waits for an answer; for anything else a log message is
  // the one way to report.
  const Json* id = message.is_object() ? field(message, "id") : nullptr;
  if (id != nullptr && (id->is_number_integer() || id->is_string())) {
    respond(*id, Reply::fail(INTERNAL_ERROR, text));
  } else {
    log(1, text);
  }
}

void Server::dispatch(const Json& message) {
  if (!message.is_object()) {
    respond(nullptr, Reply::fail(INVALID_REQUEST, "Invalid Request: not an object"));
    return;
  }
  const Json* id = field(message, "id");
  const Json* method = field(message, "method");
  // Integers and strings are accepted as ids. A null id is present but neither of these, so it is
  // refused here and not taken for a notification.
  if (id != nullptr && !id->is_number_integer() && !id->is_string()) {
    respond(nullptr, Reply::fail(INVALID_REQUEST, "Invalid Request: bad id"));
    return;
  }
  if (method == nullptr) {
    // A response to a request of ours (the file watchers' registration) is dropped.
    if (id == nullptr) respond(nullptr, Reply::fail(INVALID_REQUEST, "Invalid Request: no method"));
    return;
  }
  if (!method->is_string()) {
    respond(id != nullptr ? *id : Json(nullptr), Reply::fail(INVALID_REQUEST, "Invalid Request: bad method"));
    return;
  }
  const std::string name = method->get<std::string>();
  const Json* params = field(message, "params");
  // From here on a null pointer means no parameters, and the handlers get an empty object in their
  // place. They never have to deal with null, but may still be given an array.
  if (params != nullptr && params->is_null()) params = nullptr;  // as if left out
  if (params != nullptr && !params->is_object() && !params->is_array()) {
    // Bad parameters of a notification are dropped silently, because a notification must not be
    // answered, not even with an error.
    if (id != nullptr) respond(*id, Reply::fail(INVALID_PARAMS, "Invalid params"));
    return;
  }
  const Json no_params = Json::object();
  const Json& p = params != nullptr ? *params : no_params;
  const MethodEntry* entry = find_method(name);

  if (id == nullptr) {  // a notification: never answered
    // An unknown notification, or a request method sent without an id, is ignored.
    if (entry == nullptr || entry->notification == nullptr) return;
    // Before `initialize` nothing but "exit" gets through, so that a client can still end a server
    // it never set up. `shutdown_` is not looked at for notifications, which lets "exit" arrive
    // after "shutdown".
    if (!initialized_ && name != "exit") return;
    (this->*entry->notification)(p);
    return;
  }
  // The order decides which error the client sees: before `initialize` even an unknown method is
  // answered as not initialized, and after "shutdown" even a known one is refused.
  if (!initialized_ && name != "initialize") {
    respond(*id, Reply::fail(SERVER_NOT_INITIALIZED, "Server not initialized"));
  } else if (shutdown_) {
    respond(*id, Reply::fail(INVALID_REQUEST, "Invalid Request: the server is shut down"));
  } else if (entry == nullptr || entry->request == nullptr) {
    respond(*id, Reply::fail(METHOD_NOT_FOUND, "Method not found: " + name));
  } else {
    // The handler runs to its end before the answer is sent, so an exception from it reaches
    // `handle` with nothing sent for this id yet and is answered there once.
    respond(*id, (this->*entry->request)(p));
  }
}

// ---- lifecycle ------------------------------------------------------------------

Reply Server::initialize(const Json& params) {
  // `dispatch` lets a second "initialize" through to this handler, so the repeat has to be refused
  // here, before any state is touched.
  if (initialized_) return Reply::fail(INVALID_REQUEST, "Invalid Request: initialize was sent before");
  if (!params.is_object()) return Reply::fail(INVALID_PARAMS, "Invalid params");
  // The library: the workspace folders (else the root), then the
  // libraryPaths setting.
  std::vector<std::string> folders;
  // The first source that fits wins, and the sources are not merged. An empty workspaceFolders
  // array still counts as given and yields no folders, while a null one falls through to rootUri
  // and then to rootPath.
  if (const Json* wf = field(params, "workspaceFolders"); wf != nullptr && wf->is_array()) {
    for (const Json& f : *wf)
      if (const auto uri = string_field(f, "uri")) folders.push_back(*uri);
  } else if (const auto root = string_field(params, "rootUri")) {
    folders.push_back(*root);
  } else if (const auto path = string_field(params, "rootPath")) {
    folders.push_back(*path);
  }
  workspace_.set_workspace_folders(std::move(folders));
  if (const Json* caps = field(params, "capabilities")) {
    const Json* ws = field(*caps, "workspace");
    const Json* watched = ws != nullptr ? field(*ws, "didChangeWatchedFiles") : nullptr;
    const Json* dynamic = watched != nullptr ? field(*watched, "dynamicRegistration") : nullptr;
    // Anything but a plain true leaves this off, and `initialized` then registers no watcher.
    watch_files_ = dynamic != nullptr && dynamic->is_boolean() && dynamic->get<bool>();
  }
  if (const Json* caps = field(params, "capabilities")) {
    // A rename may rename the module's file (RenameFile in documentChanges);
    // the inlay hints may be asked for again when the settings change.
    const Json* ws = field(*caps, "workspace");
    const Json* edit = ws != nullptr ? field(*ws, "workspaceEdit") : nullptr;
    const Json* ops = edit != nullptr ? field(*edit, "resourceOperations") : nullptr;
    // Elements that aren't strings just compare unequal to "rename", so the list needs no type
    // check of its own.
    rename_files_ = ops != nullptr && ops->is_array() && std::find(ops->begin(), ops->end(), "rename") != ops->end();
    const Json* inlay = ws != nullptr ? field(*ws, "inlayHint") : nullptr;
    const Json* refresh = inlay != nullptr ? field(*inlay, "refreshSupport") : nullptr;
    inlay_refresh_ = refresh != nullptr && refresh->is_boolean() && refresh->get<bool>();
  }
  // A wrong setting is logged and skipped, so it can't make the whole initialization fail.
  if (const Json* options = field(params, "initializationOptions")) apply_settings(*options);
  // Set once the parameters have been taken in. An exception before this point leaves the server
  // uninitialized, and the client may send "initialize" again.
  initialized_ = true;
  Json capabilities = {
      {"positionEncoding", "utf-16"},
      {"textDocumentSync",
       {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
      {"hoverProvider", true},
      {"completionProvider", {{"triggerCharacters", {":", "("}}}},
      {"signatureHelpProvider",
       {{"triggerCharacters", {"(", ","}}, {"retriggerCharacters", {","}}}},
      {"definitionProvider", true},
      {"referencesProvider", true},
      {"documentSymbolProvider", true},
      {"documentFormattingProvider", true},
      {"documentRangeFormattingProvider", true},
      {"documentHighlightProvider", true},
      {"foldingRangeProvider", true},
      {"selectionRangeProvider", true},
      {"renameProvider", {{"prepareProvider", true}}},
      {"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}},
      {"semanticTokensProvider", {{"legend", semantic_tokens_legend()}, {"full", true}, {"range", true}}},
      {"inlayHintProvider", true},
      {"callHierarchyProvider", true},
      {"workspaceSymbolProvider", true},
  };
  return Reply::ok({{"capabilities", capabilities},
                    {"serverInfo", {{"name", "rzl-lsp"}, {"version", std::string(SY_VERSION_TEXT)}}}});
}

void Server::initialized(const Json&) {
  // Set before the early return below, so that the modules are read in idle time whether or not
  // the client can watch files.
  read_ahead_ = true;
  // Module files changed outside the editor reach the library as
  // workspace/didChangeWatchedFiles; file names in any case.
  if (!watch_files_) return;
  // Spelled with both cases of each letter, since a glob may be matched case-sensitively. It
  // covers the extensions rzl and rzo, as in Main.RZL.
  const Json watcher = {{"globPattern", "**/*.[rR][zZ][lLoO]"}};
  // Sent as a request, so the client will answer it. `dispatch` recognizes that answer by its
  // having an id and no method, and drops it.
  send({{"jsonrpc", "2.0"},
        {"id", "rzl-lsp/watch-module-files"},
        {"method", "client/registerCapability"},
        {"params",
         {{"registrations",
           Json::array({{{"id", "rzl-lsp/module-files"},
                         {"method", "workspace/didChangeWatchedFiles"},
                         {"registerOptions", {{"watchers", Json::array({watcher})}}}}})}}}});
}

Reply Server::shutdown(const Json&) {
  // Only a flag: `dispatch` refuses further requests from now on, while the process runs on until
  // "exit".
  shutdown_ = true;
  return Reply::ok(nullptr);
}

// The input loop looks at this flag after each message it hands over and leaves, even if more
// messages are already buffered.
void Server::exit(const Json&) { exited_ = true; }

// Settings, from initializationOptions or didChangeConfiguration's
// "settings" (whole, or its "rzl" part). Keys of the wrong type are
// ignored with a message.
void Server::apply_settings(const Json& settings) {
  // Settings are applied one by one. A key that is left out keeps its present value, and so does
  // one whose value is refused, while the others still take effect.
  const Json* s = &settings;
  if (const Json* section = field(settings, "rzl"); section != nullptr && section->is_object()) s = section;
  if (!s->is_object()) return;
  if (const Json* pm = field(*s, "programMemory")) {
    // The type is tested before the value is read, and the upper bound of 2^30 makes the cast to
    // 32 bits lossless. Zero is allowed.
    if (pm->is_number_integer() && pm->get<std::int64_t>() >= 0 && pm->get<std::int64_t>() <= (1 << 30)) {
      settings_.pm_size = static_cast<std::int32_t>(pm->get<std::int64_t>());
    } else {
      log(2, "rzl-lsp: programMemory must be a number of bytes from 0 to 1073741824");
    }
  }
  if (const Json* warnings = field(*s, "warnings")) {
    // The names rzlc --warn= takes, as a list or one text joined by commas.
    std::vector<std::string> names;
    if (warnings->is_string()) {
      std::string all = warnings->get<std::string>();
      // Empty parts are skipped. For "a,,b" the starts are 0, 2 and 3, which gives "a" and "b";
      // the next start, 5, is past the size of 4 and ends the loop. `min` turns a search without a
      // hit into the end of the text.
      for (std::size_t from = 0; from <= all.size();) {
        const std::size_t comma = std::min(all.find(',', from), all.size());
        if (comma > from) names.push_back(all.substr(from, comma - from));
        from = comma + 1;
      }
    } else if (warnings->is_array()) {
      for (const Json& n : *warnings) names.push_back(n.is_string() ? n.get<std::string>() : std::string());
    }
    std::uint32_t set = 0;
    bool valid = warnings->is_string() || warnings->is_array();
    for (const std::string& n : names) {
      // "all" is known only here and stands for the whole set; other names are looked up, and a
      // result of 0 marks an unknown one.
      const std::uint32_t bit = n == "all" ? ALL_WARNINGS : warning_bit(n);
      valid = valid && bit != 0;
      set |= bit;
    }
    // All or nothing: one unknown name keeps the former set as it was. The new set replaces the
    // old one instead of adding to it, so an empty list is valid and gives 0.
    if (valid) {
      settings_.warnings = set;
    } else {
      log(2, "rzl-lsp: warnings must name warnings as rzlc --warn= does (rzlc --list-warnings), or be \"all\"");
    }
  }
  if (const Json* paths = field(*s, "libraryPaths")) {
    // Folders (paths or file URIs) searched after the workspace folders.
    std::vector<std::string> folders;
    // A single string is accepted as a list of one folder. In an array one element of another type
    // makes the whole setting invalid, and the folders set before stay in use.
    bool valid = paths->is_array() || paths->is_string();
    if (paths->is_string()) {
      folders.push_back(paths->get<std::string>());
    } else if (paths->is_array()) {
      for (const Json& p : *paths) {
        valid = valid && p.is_string();
        if (p.is_string()) folders.push_back(p.get<std::string>());
      }
    }
    if (valid) {
      workspace_.set_library_paths(std::move(folders));
    } else {
      log(2, "rzl-lsp: libraryPaths must be a list of folders");
    }
  }
  // The pointers lead straight into `settings_`, so another true/false setting of this kind needs
  // just one more pair here.
  for (const auto& [key, flag] : {std::pair{"inlayHints", &settings_.inlay_hints},
                                   std::pair{"inlayHintDefaults", &settings_.inlay_defaults}}) {
    if (const Json* v = field(*s, key)) {
      if (v->is_boolean()) {
        *flag = v->get<bool>();
      } else {
        log(2, std::string("rzl-lsp: ") + key + " must be true or false");
      }
    }
  }
  if (const Json* hints = field(*s, "recoveryHints")) {
    if (hints->is_boolean()) {
      settings_.hints = hints->get<bool>();
    } else {
      log(2, "rzl-lsp: recoveryHints must be true or false");
    }
  }
}

void Server::did_change_configuration(const Json& params) {
  const Json* settings = field(params, "settings");
  if (settings == nullptr) return;
  apply_settings(*settings);
  read_ahead_ = true;  // the library's folders may have changed
  // Marks only; the compiles follow from the input loop or from a request that needs the analysis.
  // Compiling, rather than just publishing again, is needed because program memory and warnings go
  // into the analysis itself.
  for (auto& [uri, doc] : documents_) doc.dirty = true;  // republish under the new settings
  // Hints already shown depend on the settings too, and the client won't ask for them again by
  // itself. The request is sent only to clients that announced support for it.
  if (inlay_refresh_) {
    send({{"jsonrpc", "2.0"}, {"id", "rzl-lsp/inlay-refresh"}, {"method", "workspace/inlayHint/refresh"}});
  }
}

// ---- documents ------------------------------------------------------------------

Document* Server::document_of(const Json& params) {
  const Json* td = field(params, "textDocument");
  if (td == nullptr) return nullptr;
  const auto uri = string_field(*td, "uri");
  if (!uri) return nullptr;
  const auto it = documents_.find(document_key(*uri));
  return it == documents_.end() ? nullptr : &it->second;
}

void Server::did_open(const Json& params) {
  const Json* td = field(params, "textDocument");
  const auto uri = td != nullptr ? string_field(*td, "uri") : std::nullopt;
  const auto text = td != nullptr ? string_field(*td, "text") : std::nullopt;
  if (!uri || !text) {
    log(1, "rzl-lsp: didOpen without textDocument.uri and text");
    return;
  }
  // Opening a document that is already open reuses its entry and replaces the text. Its old
  // analysis stays until `compile` has a new one to put in its place.
  Document& doc = documents_[document_key(*uri)];
  doc.uri = *uri;
  doc.path = uri_path(*uri);
  // A missing version counts as 0.
  doc.version = integer_field(*td, "version").value_or(0);
  doc.text = std::move(*text);
  doc.dirty = true;  // the analysis of an earlier text goes once the new one is made
}

void Server::did_change(const Json& params) {
  Document* doc = document_of(params);
  if (doc == nullptr) {
    log(1, "rzl-lsp: didChange for a document that is not open");
    return;
  }
  const Json* changes = field(params, "contentChanges");
  if (changes == nullptr || !changes->is_array()) {
    log(1, "rzl-lsp: didChange without contentChanges");
    return;
  }
  // The changes apply in the order given, each to the text the one before left behind, so the
  // positions of the second already take the first into account. They can't be reordered or
  // collected.
  for (const Json& change : *changes) {
    const auto text = string_field(change, "text");
    const Json* range = field(change, "range");
    const std::optional<Range> r = range_of(range);
    // `r` is empty for a missing range and for a malformed one. Only the missing one may go on to
    // `apply_change`; a malformed one would otherwise be taken for a change without a range.
    if (!text || (range != nullptr && !r) || !apply_change(doc->text, r, *text)) {
      log(1, "rzl-lsp: a change of " + doc->uri + " does not apply and was left out");
      continue;
    }
  }
  if (const Json* td = field(params, "textDocument")) {
    // Without a version in the message the former number stays.
    if (const auto version = integer_field(*td, "version")) doc->version = *version;
  }
  // No compile here: a burst of changes sets the same flag again and again and then costs one
  // compile of the final text.
  doc->dirty = true;
}

// Nothing to do, as the text in memory already follows the editor through `did_open` and
// `did_change`; the capabilities also ask for saves without text.
void Server::did_save(const Json&) {}

void Server::did_close(const Json& params) {
  Document* doc = document_of(params);
  if (doc == nullptr) return;
  // Copies, because `erase` destroys the document `doc` points to and all three values are used
  // after it.
  const std::string uri = doc->uri;
  const std::string path = doc->path;
  const bool placed = doc->interface_key.has_value();
  documents_.erase(document_key(uri));
  if (!path.empty() && !workspace_.empty()) {
    // The file on disk stands for the module again, or none when it was
    // never saved: its callers, found while it is still there, are checked
    // again.
    if (placed) recheck_callers(path, "", nullptr);
    workspace_.close_text(path);
  }
  replaced_.clear();
  sy_return_free_memory();  // a large module's analysis is tens of megabytes
  // Diagnostics stay in the editor until they are replaced, so an empty list takes away those of
  // the closed document.
  send({{"jsonrpc", "2.0"},
        {"method", "textDocument/publishDiagnostics"},
        {"params", {{"uri", uri}, {"diagnostics", Json::array()}}}});
}

// ---- compiling ----------------------------------------------------------------

namespace {

// What a caller's check depends on of a module: "" without a module header.
std::string interface_key(const ModuleSummary& m) {
  // The key joins name, type, attribute and each parameter in order, with line breaks between
  // parameters and tabs between their parts. Empty parts keep their tabs, so a default value can't
  // pass for a prompt. A change in the module's body alone leaves the key as it was, and the
  // callers aren't checked again.
  if (!m.built) return "";
  std::string key = m.name + '\n' + std::to_string(m.type) + ' ' + std::to_string(m.attribute);
  for (const FormalParam& p : m.params)
    key += '\n' + p.name + '\t' + p.type + '\t' + (p.by_reference ? "V" : "") + '\t' + p.default_value + '\t' +
           p.prompt;
  return key;
}

}  // namespace

void Server::compile(Document& doc) {
  Library* library = nullptr;
  bool joined = false;  // a file of the library it was not before (not saved yet)
  if (!workspace_.empty()) {
    library = &workspace_.library();
    // The current text goes into the library before the analysis, so that calls and lookups in it
    // see what the editor shows and not the file on disk.
    joined = workspace_.open_text(doc.path, to_compiler_text(doc.text).bytes);
  }
  std::shared_ptr<Analysis> a = analyse(doc.text, doc.version, settings_.pm_size, settings_.warnings, library,
                                        Workspace::own_folder(doc.path));
  // Publishes before the document takes over the analysis. If memory runs out up to here, the
  // document still has its old analysis and is still dirty.
  publish(doc.uri, *a);
  replaced_.clear();  // the one before, if no idle time came since
  // The old analysis is parked rather than freed, as letting go of a large one takes time that
  // `idle_step` can spend later.
  if (doc.analysis) replaced_.push_back(std::move(doc.analysis));
  doc.analysis = std::move(a);
  doc.dirty = false;
  if (library == nullptr || doc.path.empty()) return;
  // A module whose interface changed: the open documents that place it
  // are checked again (one at a time, as every compile).
  std::string key = interface_key(doc.analysis->outcome.module);
  // On the first compile the stored key has no value and so differs from any text, even the empty
  // one of a module without a header.
  if (doc.interface_key != key) {
    // On a first compile the callers are rechecked only if the file is new to the library;
    // otherwise they could already resolve it from disk. The document itself is left out, or a
    // module that places itself would be compiled again at once.
    if (doc.interface_key || joined) recheck_callers(doc.path, "", &doc);
    doc.interface_key = std::move(key);
  }
}

// Marks open documents that call a given module, without compiling them. With a `path` a call
// counts if it resolves to that very file; with an empty path it counts if its folded name equals
// `module`, which must be folded already.
void Server::recheck_callers(const std::string& path, const std::string& module, const Document* except) {
  for (auto& [uri, other] : documents_) {
    // A dirty document will be compiled anyway, and without an analysis there are no calls to look
    // at.
    if (&other == except || other.dirty || !other.analysis) continue;
    const std::string own = Workspace::own_folder(other.path);
    for (const PartCall& call : other.analysis->outcome.part_calls) {
      if (call.module.empty()) continue;
      bool reaches = false;
      if (path.empty()) {
        reaches = library_fold(call.module) == module;
      } else {
        // Resolved from the caller's own folder, so two documents that place a module of the same
        // name may reach different files, and only the one that reaches `path` is marked.
        const std::string* file = workspace_.library().find(call.module, own);
        reaches = file != nullptr && *file == path;
      }
      if (reaches) {
        other.dirty = true;
        // One call that reaches the module is enough to mark the document.
        break;
      }
    }
  }
}

void Server::did_change_watched_files(const Json& params) {
  const Json* changes = field(params, "changes");
  if (changes == nullptr || !changes->is_array() || workspace_.empty()) return;
  for (const Json& change : *changes) {
    const auto uri = string_field(change, "uri");
    const auto type = integer_field(change, "type");
    // The protocol's types are 1 for created, 2 for changed and 3 for deleted. An entry with
    // another value is skipped, and the rest of the list still counts.
    if (!uri || !type || *type < 1 || *type > 3) continue;
    const std::string path = uri_path(*uri);
    if (path.empty()) continue;
    // Drops what the index holds for this file; the flag below then has it read again in idle
    // time.
    module_index_.forget(path);
    read_ahead_ = true;
    workspace_.file_changed(path, *type == 1   ? Workspace::Change::created
                                  : *type == 2 ? Workspace::Change::changed
                                               : Workspace::Change::deleted);
    // Every open document that places a module of this name: a created or
    // deleted file can change which file a call reaches.
    recheck_callers("", library_fold(std::filesystem::path(path).stem().string()), nullptr);
  }
}

// Severities are the protocol's numbers: 1 for an error, 2 for a warning, and 4, a hint, for
// whatever else there is.
Json problem_json(const Analysis& a, const std::string& uri, const Problem& p) {
  Json d = {{"range", range_json(a, p.span)},
            {"severity", p.severity == ProblemSeverity::error     ? 1
                         : p.severity == ProblemSeverity::warning ? 2
                                                                  : 4},
            {"code", p.code},
            {"source", "rzlc"},
            {"message", p.message}};
  if (p.unnecessary) d["tags"] = Json::array({1});  // Unnecessary: editors grey it out
  if (!p.related.empty()) {
    Json related = Json::array();
    for (const RelatedPlace& r : p.related) {
      // Related places carry no file of their own, so they are reported under the URI of the
      // document itself.
      related.push_back({{"location", {{"uri", uri}, {"range", range_json(a, r.span)}}}, {"message", r.message}});
    }
    d["relatedInformation"] = std::move(related);
  }
  return d;
}

// Sends the full list for the document, also when it is empty, because each publication replaces
// the one before. The version is that of the analysed text, so a client can tell diagnostics of an
// older text.
void Server::publish(const std::string& uri, const Analysis& a) {
  Json diagnostics = Json::array();
  for (const Problem& p : problems(a, settings_.hints)) diagnostics.push_back(problem_json(a, uri, p));
  send({{"jsonrpc", "2.0"},
        {"method", "textDocument/publishDiagnostics"},
        {"params", {{"uri", uri}, {"version", a.version}, {"diagnostics", diagnostics}}}});
  // Without the message file the diagnostics still come, by code, place
  // and context; the user is told once why their texts are missing.
  const std::string_view failure = a.outcome.log_failure;
  // Only the first line is kept, for the message and for the comparison: "a\nb" gives "a". Without
  // a line break `min` takes the whole text.
  const std::string first_line(failure.substr(0, std::min(failure.find('\n'), failure.size())));
  if (first_line != told_message_failure_ && !first_line.empty()) {
    send({{"jsonrpc", "2.0"},
          {"method", "window/showMessage"},
          {"params", {{"type", 1},
                      {"message", "rzl-lsp: diagnostics come without their texts: " +
                                      latin1_to_utf8(first_line)}}}});
  }
  // Remembered only when there were diagnostics. An analysis without any says nothing about the
  // message file, so it must not wipe the memory and cause the same message again; one with
  // diagnostics and no failure does clear it, and a later failure is told anew.
  if (!a.outcome.diagnostics.empty()) told_message_failure_ = first_line;
}

// Compiles on demand, so a request sees the latest text even if the idle compile hasn't come yet.
// It also tries again after `flush_one` gave up for lack of memory. The document owns the result,
// so the pointer must not be kept beyond the request.
const Analysis* Server::analysis_of(Document& doc) {
  if (doc.dirty || !doc.analysis) compile(doc);
  return doc.analysis.get();
}

void Server::flush() {
  // A compile may mark callers dirty in turn; since `flush_one` searches from the start each time,
  // those are picked up as well.
  while (flush_one()) {
  }
}

bool Server::flush_one() {
  for (auto& [uri, doc] : documents_) {
    if (!doc.dirty) continue;
    try {
      compile(doc);
    } catch (const std::bad_alloc&) {
      // Left uncompiled until a request needs it (and fails the same way,
      // with an error answer) or the text changes.
      doc.dirty = false;
      doc.analysis.reset();
      log(1, "rzl-lsp: not enough memory to compile " + uri);
    }
    // Returns after one document, compiled or given up, so that the caller can look for new input
    // in between. False means that nothing was dirty.
    return true;
  }
  return false;
}

bool Server::idle_step() {
  // Freeing the replaced analyses is a step of its own, so input gets another chance before any
  // module is read.
  if (!replaced_.empty()) {
    replaced_.clear();
    return has_idle_work();
  }
  if (!has_idle_work()) return false;
  std::vector<std::string> open;
  for (const auto& [key, doc] : documents_)
    if (!doc.path.empty()) open.push_back(library_path(doc.path));
  // One module a step (a compile, 0.05 ms for a module of a hundred
  // lines), so that a message that comes meanwhile hardly waits.
  read_ahead_ = module_index_.read_ahead(workspace_.library(), open, 1);
  // The last step makes the index current, so that the first request
  // across the library after idle time finds nothing left to do.
  if (!read_ahead_) module_index();
  return read_ahead_;
}

// The input loop asks this before it blocks on a read: documents still dirty are compiled first,
// provided no input is waiting.
bool Server::has_pending_work() const {
  return std::any_of(documents_.begin(), documents_.end(), [](const auto& d) { return d.second.dirty; });
}

}  // namespace rzl::lsp
