#include "base/big_stack.h"

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

// AddressSanitizer, as gcc and clang announce it.
#if defined(__SANITIZE_ADDRESS__)
#define RZL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RZL_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(RZL_ADDRESS_SANITIZER)
#include <pthread.h>
#endif

namespace rzl {

namespace {

// The call to run on the big stack.
struct Call {
  void (*fn)(void*) = nullptr;
  void* arg = nullptr;
};

// The big stack: mapped once, reused by every call. Its lowest page stays
// unmapped as the guard that turns an overflow into a fault rather than
// corruption.
struct BigStack {
  void* base = nullptr;
  BigStack() {
    void* p = ::mmap(nullptr, SY_BIG_STACK, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (p == MAP_FAILED) return;
    ::mprotect(p, static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)), PROT_NONE);
    base = p;
  }
  ~BigStack() {
    if (base != nullptr) ::munmap(base, SY_BIG_STACK);
  }
  BigStack(const BigStack&) = delete;
  BigStack& operator=(const BigStack&) = delete;
};

#if defined(RZL_ADDRESS_SANITIZER)

// Under AddressSanitizer, which warns on every process that switches
// contexts, the call runs on a thread of its own with the big stack.
void* run_thread(void* call) {
  const Call& c = *static_cast<const Call*>(call);
  c.fn(c.arg);
  return nullptr;
}

bool run_switched(Call& call, void* stack) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_t thread{};
  const bool started = pthread_attr_setstack(&attr, stack, SY_BIG_STACK) == 0 &&
                       pthread_create(&thread, &attr, run_thread, &call) == 0;
  pthread_attr_destroy(&attr);
  if (started) pthread_join(thread, nullptr);
  return started;
}

#else

// The call runs as a context of its own on the same thread, which costs a
// few hundred instructions where starting a thread costs system calls and
// often a move to a processor whose caches are cold.
struct StackSwitch {
  ucontext_t caller{};
  ucontext_t big{};
  Call* call = nullptr;
};
StackSwitch g_switch;

void big_entry() { g_switch.call->fn(g_switch.call->arg); }  // returns to uc_link, the caller

bool run_switched(Call& call, void* stack) {
  if (::getcontext(&g_switch.big) != 0) return false;
  g_switch.call = &call;
  g_switch.big.uc_stack.ss_sp = stack;
  g_switch.big.uc_stack.ss_size = SY_BIG_STACK;
  g_switch.big.uc_link = &g_switch.caller;
  ::makecontext(&g_switch.big, big_entry, 0);
  const bool switched = ::swapcontext(&g_switch.caller, &g_switch.big) == 0;
  g_switch.call = nullptr;
  return switched;
}

#endif

}  // namespace

void sy_run_on_big_stack(void (*fn)(void*), void* arg) {
  static BigStack stack;
  Call call{fn, arg};
  if (stack.base == nullptr || !run_switched(call, stack.base)) fn(arg);
}

}  // namespace rzl
