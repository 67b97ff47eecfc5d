// Token sets and syntax-error recovery.
#include "analyser/recovery.h"

#include "analyser/analyser.h"
#include "diag/errlog.h"

namespace rzl {

namespace {
const Token NO_TOKEN;  // current before the first an_advance
}  // namespace

const Token* an_token = &NO_TOKEN;

void an_make_set(TokenSet& out, const TokenSet* base, int n, int k1, int k2,
                 int k3, int k4, int k5, int k6, int k7, int k8) {
  const int kinds[8] = {k1, k2, k3, k4, k5, k6, k7, k8};
  TokenSet set = base != nullptr ? *base : TokenSet{0};  // base may be `out`
  if (n > 8) n = 8;
  for (int i = 0; i < n; ++i) set |= an_kind_bit(kinds[i]);
  out = set;
}

bool an_set_empty(const TokenSet* set) { return set == nullptr || *set == 0; }

bool an_token_in_set(const TokenSet& set) { return an_set_has(set, an_token->kind); }

bool an_token_in_set(const TokenSet* set) {
  return set != nullptr && an_token_in_set(*set);
}

void an_error(std::string_view code, std::string_view context,
              const TokenSet* set, std::int32_t line, std::int32_t column) {
  er_log(line, column, code, context);
  if (an_set_empty(set) || an_token_in_set(*set)) return;

  bool skipped = false;
  while (an_token->kind != TK_EOF) {
    an_advance();
    skipped = true;
    if (an_token_in_set(*set)) break;
  }
  // Marks where parsing resumes; the listing shows it under that token.
  if (skipped) er_log(an_token->line, an_token->column, "AN9991", "");
}

}  // namespace rzl
