// Tokens and keywords.
//
// The token stream (as_advance, as_peek) turns the character stream into
// the tokens of the module language. Lexical limits are checked here and
// every lexical error is logged straight into the error log with its
// position; the token is still delivered, in a repaired form, so the
// analyser only sees sound tokens.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lang/tokens.h"

namespace rzl {

// One token, as the token stream gives it. Which value field is
// meaningful depends on the kind; the others may hold what an earlier
// token left in the record.
struct Token {
  std::int16_t kind = TK_NONE;
  std::int16_t ref_seq = 0;    // TK_REF_LIT: sequence number, negative for ##
  std::int32_t line = 0;       // line of the token's first character, from 1
  std::int32_t column = 0;     // column of the token's first character, from 1
  std::int16_t ref_order = 0;  // TK_REF_LIT: order number after '.', else 0
  std::int32_t integer = 0;    // TK_INT_LIT
  double real = 0.0;           // TK_FLOAT_LIT
  // TK_IDENT (at most 32 characters, case kept; also set for keywords, as
  // written) or TK_STRING_LIT (at most 132 characters, a doubled quote
  // reduced to one). Mostly the characters in the loaded source, so not
  // zero-terminated; it lives as long as the token.
  std::string_view text;
};

// The token stream. Tokens are read ahead in batches, so that moving to
// the next one is a pointer step; lexical errors are still logged through
// er_log when the token that has them is reached (by as_advance or
// as_peek), as if tokens were read one at a time. The current token and
// the one as_peek gives stay in place, text and all, until the stream moves
// on; tokens before the current one may be overwritten. The stream never
// gives TK_NONE; at the end of the source it gives TK_EOF on every call.
namespace token_detail {

// The tokens read so far that come after the current one are in place:
// moving on to one of them is a pointer step, inline in the caller.
struct Cursor {
  const Token* current = nullptr;
  const Token* end = nullptr;  // past the last token read so far
};
extern Cursor g_cursor;

// Where the stream reads on: the first token of the next batch, as
// as_advance and as_peek give it.
const Token* advance_batch();
const Token* peek_batch();

}  // namespace token_detail

// as_advance moves to the next token and gives it.
inline const Token* as_advance() {
  token_detail::Cursor& c = token_detail::g_cursor;
  if (c.current + 1 < c.end) return ++c.current;
  return token_detail::advance_batch();
}

// One-token look-ahead: the token after the current one, without moving;
// the next as_advance gives the same token.
inline const Token* as_peek() {
  const token_detail::Cursor& c = token_detail::g_cursor;
  if (c.current + 1 < c.end) return c.current + 1;
  return token_detail::peek_batch();
}

// The kind of the token as_peek would give.
inline std::int16_t as_peek_kind() { return as_peek()->kind; }

// Forgets every token read ahead (asinit does this: the stream starts
// again at the source's beginning).
void as_restart_tokens();

// With `on`, the stream reads every token with the general reader, one at a
// time, as it does for a source too long for its batches: slower, and the
// same tokens. For comparing the two readers.
void as_read_generally(bool on);

// Where a token lies, for tools that map positions back to the source.
struct TokenExtent {
  std::int32_t line = 0;
  std::int32_t column = 0;
  std::int32_t end_column = 0;  // just past its last character
  std::int16_t kind = TK_NONE;
  std::int16_t ref_seq = 0;     // TK_REF_LIT
  std::uint32_t text_at = 0;    // TK_IDENT: its text in TokenRecording::texts
};

// The tokens of a source, in source order, and the identifiers' texts as
// written, each ending in a zero byte. Kept apart so that a token's record
// stays small: a large module has hundreds of thousands of them.
//
// With with_comments, the comments too ('!' to the line end, which the
// token stream passes like blanks), in source order in a list of their own:
// each with kind comment_kind (TK_NONE), from its '!' to just before its
// line end.
struct TokenRecording {
  std::vector<TokenExtent> tokens;
  std::string texts;
  bool with_texts = true;  // false: text_at stays 0, texts empty
  std::vector<TokenExtent> comments;
  bool with_comments = false;
  // With with_comments: the comments go into `tokens` instead, in source
  // order among the tokens, each with kind TK_NONE.
  bool comments_in_order = false;
  // The kind the comments are recorded with (TK_NONE unless a tool that
  // reads the recording as it is marks them with a kind of its own).
  std::int16_t comment_kind = TK_NONE;

  const char* text_of(const TokenExtent& t) const { return texts.data() + t.text_at; }
};

// While `recording` is set, every token read from the source is appended to
// it, once, when it is read. Set it before the first token is read;
// nullptr stops the recording.
void as_record_tokens(TokenRecording* recording);

}  // namespace rzl
