// A page of a register window that answers writes at once, as the core's
// logic would: the page is read-only, a write traps, is single-stepped and
// then handed to the responder, which plays the core's side (clears a busy
// bit, latches a value) before the writer's next instruction runs. Works on
// x86-64 only (available() says so); one trapped page per process at a time,
// driven from one thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>

namespace hwfake {

class RegisterPage {
 public:
  using Responder = std::function<void(uint8_t* page)>;
  static bool available();
  // page must be page-aligned and writable.
  RegisterPage(uint8_t* page, Responder responder);
  ~RegisterPage();
  RegisterPage(const RegisterPage&) = delete;
  RegisterPage& operator=(const RegisterPage&) = delete;
  bool ok() const { return ok_; }
  int writes() const { return writes_; }

 private:
  friend struct RegisterPageSignals;
  uint8_t* page_;
  Responder responder_;
  bool ok_ = false;
  volatile int writes_ = 0;
};

}  // namespace hwfake
