#include "hwfake/register_page.h"

#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

namespace hwfake {

namespace {
RegisterPage* g_active = nullptr;
struct sigaction g_oldSegv;
struct sigaction g_oldTrap;
constexpr long kPage = 4096;
}  // namespace

struct RegisterPageSignals {
  static void onSegv(int signal, siginfo_t* info, void* context) {
    RegisterPage* self = g_active;
    uint8_t* at = static_cast<uint8_t*>(info->si_addr);
    if (self == nullptr || at < self->page_ || at >= self->page_ + kPage) {
      sigaction(signal, &g_oldSegv, nullptr);  // not ours: fault again, for real
      return;
    }
#if defined(__x86_64__)
    mprotect(self->page_, kPage, PROT_READ | PROT_WRITE);
    static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_EFL] |= 0x100;  // single step the write
#else
    (void)context;
#endif
  }
  static void onTrap(int, siginfo_t*, void* context) {
    RegisterPage* self = g_active;
#if defined(__x86_64__)
    static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_EFL] &= ~0x100L;
#else
    (void)context;
#endif
    if (self == nullptr) return;
    self->writes_ = self->writes_ + 1;
    self->responder_(self->page_);
    mprotect(self->page_, kPage, PROT_READ);
  }
};

bool RegisterPage::available() {
#if defined(__x86_64__)
  return true;
#else
  return false;
#endif
}

RegisterPage::RegisterPage(uint8_t* page, Responder responder) : page_(page), responder_(std::move(responder)) {
  if (!available() || g_active != nullptr || (reinterpret_cast<uintptr_t>(page) % kPage) != 0) return;
  struct sigaction segv{};
  segv.sa_sigaction = &RegisterPageSignals::onSegv;
  segv.sa_flags = SA_SIGINFO;
  sigemptyset(&segv.sa_mask);
  struct sigaction trap = segv;
  trap.sa_sigaction = &RegisterPageSignals::onTrap;
  g_active = this;
  if (sigaction(SIGSEGV, &segv, &g_oldSegv) != 0 || sigaction(SIGTRAP, &trap, &g_oldTrap) != 0 ||
      mprotect(page_, kPage, PROT_READ) != 0) {
    g_active = nullptr;
    return;
  }
  ok_ = true;
}

RegisterPage::~RegisterPage() {
  if (!ok_) return;
  mprotect(page_, kPage, PROT_READ | PROT_WRITE);
  sigaction(SIGSEGV, &g_oldSegv, nullptr);
  sigaction(SIGTRAP, &g_oldTrap, nullptr);
  g_active = nullptr;
}

}  // namespace hwfake
