// Token sets and syntax-error recovery.
//
// Every parsing rule knows which tokens may follow it (its recovery set).
// On an unexpected token it reports the error at the current position and
// skips tokens up to a member of that set, so that parsing goes on and
// later, independent errors are still found.
#pragma once

#include <cstdint>
#include <string_view>

#include "scanner/tokens.h"

namespace rzl {

// The analyser's current token, in the scanner's token stream. The parsing
// rules read its fields directly (an_token->kind, an_token->line,
// an_token->text, ...) and consume it with an_advance; the driver makes
// the first token current before the module rule runs. It is the one piece
// of analyser state that is deliberately global: every rule and an_error
// work on the same token.
extern const Token* an_token;

// A set of token kinds: kind k is bit k, so the set is the 64-bit integer
// with bit k set for each member (byte k / 8, bit k % 8, little-endian).
// Kinds 0 to 63 can be members. Sets live in the rules' locals and are
// passed by address; a null address means "no set" (the empty set).
using TokenSet = std::uint64_t;

// The single-kind set {k}; kinds outside 0..63 give the empty set.
constexpr TokenSet an_kind_bit(int k) {
  return (k >= 0 && k < 64) ? (TokenSet{1} << k) : TokenSet{0};
}

// Whether `kind` is a member of `set`.
constexpr bool an_set_has(TokenSet set, int kind) {
  return (set & an_kind_bit(kind)) != 0;
}

// out := copy of *base (empty when base is null), then the first n of k1..k8
// are added (n from 0 to 8; the kinds beyond the n-th are ignored). `base`
// may point at `out` itself to add kinds in place.
void an_make_set(TokenSet& out, const TokenSet* base, int n, int k1 = 0,
                 int k2 = 0, int k3 = 0, int k4 = 0, int k5 = 0, int k6 = 0,
                 int k7 = 0, int k8 = 0);

// True when there is no set or no kind is a member.
bool an_set_empty(const TokenSet* set);

// True when the kind of an_token is a member of the set (false for none).
bool an_token_in_set(const TokenSet& set);
bool an_token_in_set(const TokenSet* set);

// Reports a diagnostic and recovers:
//  1. logs (line, column, code, context) in the error log;
//  2. with a non-empty set and an_token not in it, reads tokens into
//     an_token until one is a member or end of file comes;
//  3. when it read any token, logs the warning AN9991 (empty context) at
//     the token where skipping stopped, marking where parsing resumes.
// Without a set (nullptr) it only reports. Afterwards an_token is a member
// of the set or end of file (when a non-empty set was passed).
void an_error(std::string_view code, std::string_view context,
              const TokenSet* set, std::int32_t line, std::int32_t column);

}  // namespace rzl
