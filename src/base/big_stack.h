// The big stack: a call run on a stack of its own.
//
// The analyser's rules descend once per nesting level of a module, up to
// the analyser's bound, and sanitizer builds take several times the stack
// an optimised build takes per level; the process's own stack limit is not
// the compiler's to choose. So a compilation runs on a stack of its own.
#pragma once

#include <cstddef>

namespace rzl {

// The size of the big stack. Only the pages touched are ever used.
inline constexpr std::size_t SY_BIG_STACK = std::size_t{512} << 20;

// Runs `fn(arg)` on the big stack and returns when it has returned; on the
// caller's stack when the big stack cannot be had. The stack is mapped once
// and reused by every call; calls must not overlap (no call from inside
// `fn`, none from two threads at once).
void sy_run_on_big_stack(void (*fn)(void*), void* arg);

}  // namespace rzl
