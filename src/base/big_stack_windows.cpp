// The big stack on Windows: the call runs on a thread whose stack is
// reserved at the big size (pages are committed only as they are touched).
#include "base/big_stack.h"

#include <windows.h>

namespace rzl {

namespace {

struct Call {
  void (*fn)(void*) = nullptr;
  void* arg = nullptr;
};

DWORD WINAPI run_thread(void* call) {
  const Call& c = *static_cast<const Call*>(call);
  c.fn(c.arg);
  return 0;
}

}  // namespace

void sy_run_on_big_stack(void (*fn)(void*), void* arg) {
  Call call{fn, arg};
  HANDLE thread = ::CreateThread(nullptr, SY_BIG_STACK, run_thread, &call,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) {
    fn(arg);
    return;
  }
  ::WaitForSingleObject(thread, INFINITE);
  ::CloseHandle(thread);
}

}  // namespace rzl
