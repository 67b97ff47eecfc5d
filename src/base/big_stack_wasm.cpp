// The big stack in the browser: WebAssembly cannot switch stacks, so the
// call runs on the program's own stack, which the build makes as large as
// the big stack needs to be for the analyser's deepest nesting (the link
// option that sets the stack size of the WebAssembly build).
#include "base/big_stack.h"

namespace rzl {

void sy_run_on_big_stack(void (*fn)(void*), void* arg) { fn(arg); }

}  // namespace rzl
