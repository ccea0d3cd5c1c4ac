// A kinematics whose construction runs out of memory at any one place: its
// init never reports success without a resting command to run.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "motion/core/cmd/i_cmd.h"
#include "motion/core/obj_kin.h"
#include "motion/core/state/i_state_machine.h"

namespace {
// Counts the allocations that may fail (the nothrow forms); the one with
// this number, counted from 1, fails. 0: none fails.
std::atomic<std::uint64_t> g_nothrowCount{0};
std::atomic<std::uint64_t> g_failAt{0};
}  // namespace

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  const std::uint64_t k = g_nothrowCount.fetch_add(1, std::memory_order_relaxed) + 1;
  if (k == g_failAt.load(std::memory_order_relaxed)) return nullptr;
  return std::malloc(n != 0 ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void* operator new(std::size_t n) {
  if (void* p = std::malloc(n != 0 ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace motion::core;

namespace {
class State : public state::IStateMachine {
 public:
  state::StateIDType getState() const override { return state::STATE_CONFIGURATION; }
  const char* getStateName(motion::core::state::StateIDType) const override { return ""; }
};

std::unique_ptr<ObjKin> make(State& st) {
  return std::make_unique<ObjKin>("K", &st, nullptr, nullptr, nullptr, nullptr, nullptr);
}
}  // namespace

// Every allocation of the construction that may fail is made to fail once
// (among them the resting command's): the init then refuses, or the object
// has its resting command active. A kinematics without one would never run
// a command while its init said it was ready.
TEST(KinAllocationFailure, InitIsNeverSuccessWithoutTheRestingCommand) {
  State st;
  g_failAt = 0;
  g_nothrowCount = 0;
  {
    std::unique_ptr<ObjKin> kin = make(st);
    ASSERT_EQ(kin->init({}, nullptr, nullptr, nullptr), 0x140000u);
    ASSERT_NE(kin->getActiveCommand(), nullptr);
  }
  g_nothrowCount = 0;
  { std::unique_ptr<ObjKin> kin = make(st); }
  const std::uint64_t places = g_nothrowCount.load();
  ASSERT_GT(places, 2u) << "the base's buffer and option handler, and the resting command";
  std::uint64_t refused = 0;
  for (std::uint64_t k = 1; k <= places; ++k) {
    g_nothrowCount = 0;
    g_failAt = k;
    std::unique_ptr<ObjKin> kin = make(st);
    g_failAt = 0;
    const MotionResult r = kin->init({}, nullptr, nullptr, nullptr);
    if (r != 0x140000u) {
      ++refused;
      EXPECT_EQ(r, OBJ_ERR_OUT_OF_MEMORY) << "allocation " << k;
      EXPECT_EQ(kin->getDiagnosis()->getDetailedDiagCode(), 0u) << "allocation " << k << ": nothing is sent";
    } else {
      EXPECT_NE(kin->getActiveCommand(), nullptr) << "allocation " << k;
    }
  }
  EXPECT_GE(refused, 3u) << "the buffer, the option handler and the resting command";
}
