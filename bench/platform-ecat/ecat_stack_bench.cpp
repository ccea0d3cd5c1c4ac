// One bus cycle of the stack with 16 simulated CiA 402 drives in CSP on the
// in-process segment (frame encoding, the segment's processing, matching and
// the provider copies), next to a plain memcpy of the same process images.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ecat_frame.h"
#include "ecat_segment/segment.h"
#include "ecatlink/link_contract.h"
#include "ecm_sim.h"
#include "masterstack/ecm_api.h"

namespace {

// The process images and the callbacks through which the stack reaches them. The context is the
// Images object registered with the stack. Each request gets the start of the whole image,
// whatever the other two arguments say, and releasing does nothing.
struct Images {
  std::vector<uint8_t> out, in;
  static ECM_UINT32 outReq(void* c, ECM_UINT32, ECM_UINT32, ECM_UINT8** p) {
    *p = static_cast<Images*>(c)->out.data();
    return ECM_S_OK;
  }
  static ECM_UINT32 inReq(void* c, ECM_UINT32, ECM_UINT32, ECM_UINT8** p) {
    *p = static_cast<Images*>(c)->in.data();
    return ECM_S_OK;
  }
  static ECM_UINT32 rel(void*, ECM_UINT32, ECM_UINT32) { return ECM_S_OK; }
};

// Adapts the plain function pointer of the simulated link to the segment; ctx is the segment given
// to ecmSimAttach().
bool process(void* ctx, uint8_t* f, size_t n) { return static_cast<ecat_segment::Segment*>(ctx)->processFrame(f, n); }

// False when a call fails or the last cycle's answers are not all in.
bool cycle() {
  ECM_BOOL all = 0;
  // Receiving comes first: it collects the answers to the frames sent by the call before, then new
  // ones go out. Each later call stands left of `&& good`, so a failure does not keep the
  // remaining steps of the cycle from running.
  bool good = u32ECM_ProcessAllRxFrames(0, &all) == ECM_S_OK && all;
  good = u32ECM_SendAllCyclicFrames(0, nullptr) == ECM_S_OK && good;
  good = u32ECM_SendAllAcyclicFrames(0, nullptr) == ECM_S_OK && good;
  good = u32ECM_ProcessAdministration(0, nullptr) == ECM_S_OK && good;
  return good;
}

bool inOp() {
  eECM_State s = eECM_State_UNKNOWN;
  return u32ECM_GetMasterState(0, &s) == ECM_S_OK && s == eECM_State_OP;
}

struct Bus {
  ecat_segment::SegmentDescription desc = ecat_segment::makeCia402Segment(16);
  // Built from desc, which therefore has to be declared before it.
  ecat_segment::Segment segment{desc};
  Images images;
  // The process id keeps the port name and the temporary file apart from those of another bench
  // running at the same time.
  std::string port = "bench" + std::to_string(getpid());
  std::string eni = "/tmp/ecat_stack_bench_" + std::to_string(getpid()) + ".xml";
  bool ok = false;
  Bus() {
    // The simulated port is attached before the master is created, because the link parameters
    // refer to it by this name.
    ecmSimAttach(port.c_str(), &process, &segment);
    if (FILE* f = std::fopen(eni.c_str(), "w")) {
      std::string text = ecat_segment::generateEni(desc);
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
    rECM_MASTER_INIT_PARAMS_TYPE02 init{};
    init.u32Type = 2;
    rEMLL_LINK_PARAMS_SOCKET_API link{};
    link.linkParms.dwSignature = EMLL_PARAMS_SIGNATURE_SOCKET_API;
    link.linkParms.dwSize = sizeof link;
    std::strcpy(link.linkParms.szDriverIdent, "SocketApi");
    // Copies at most one byte less than the field holds; link was zero-initialised, so a
    // terminating zero always remains.
    std::strncpy(link.szAdapterName, port.c_str(), sizeof link.szAdapterName - 1);
    if (u32ECM_CreateMaster(0, &init, sizeof init, &link, sizeof link) != ECM_S_OK) return;
    uECM_MASTER_CONFIG_PARAMS c{};
    c.rType03.u32Type = 3;
    // The length counts the terminating zero, hence size() + 1.
    if (u32ECM_Configure(0, &c, eni.c_str(), static_cast<uint32_t>(eni.size() + 1)) != ECM_S_OK) return;
    ECM_UINT32 o = 0, i = 0;
    // The sizes are known only once the configuration has been loaded, and the images must have
    // them before the provider is registered.
    u32ECM_GetProcessDataSize(0, &o, &i);
    images.out.assign(o, 0);
    images.in.assign(i, 0);
    // The first two request and release pairs both serve the output image, the third serves the
    // input image.
    rECM_PROCESS_DATA_MEMORY_PROVIDER_EX1 rec{o, i, &Images::outReq, &Images::rel, &Images::outReq,
                                              &Images::rel, &Images::inReq, &Images::rel};
    u32ECM_RegisterProcessDataMemoryProviderEx1(0, &images, &rec);
    u32ECM_SetMasterState(0, eECM_State_OP, 0);
    // Runs the bus until the master reports OP, for 1000 cycles at most. The results of cycle()
    // are ignored here because answers may still be missing during start-up; if OP is never seen,
    // ok stays false and both benchmarks skip.
    for (int k = 0; k < 1000; ++k) {
      cycle();
      eECM_State s;
      u32ECM_GetMasterState(0, &s);
      if (s == eECM_State_OP) {
        ok = true;
        break;
      }
    }
    // Each drive takes 11 bytes of the output image: the control word at 0, the target position at
    // 2, the mode at 10. For drive 3 that is 33, 35 and 43.
    for (size_t d = 0; d < 16; ++d) {  // CSP, operation enabled
      ecat::wr16(&images.out[11 * d], 0x000F);
      images.out[11 * d + 10] = 8;
    }
  }
  ~Bus() {
    // The master is deleted while the port and the segment behind it still exist.
    u32ECM_DeleteMaster(0);
    ecmSimDetach(port.c_str());
    std::remove(eni.c_str());
  }
};

Bus& bus() {
  static Bus b;
  return b;
}

void BM_InProcessStackCycle16Drives(benchmark::State& state) {
  Bus& b = bus();
  if (!b.ok) {
    state.SkipWithError("bus did not reach OP");
    return;
  }
  int32_t target = 0;
  for (auto _ : state) {
    // All drives get a new target in each cycle, so the outputs change from frame to frame as in a
    // real motion.
    target += 10;
    for (size_t d = 0; d < 16; ++d) ecat::wr32(&b.images.out[11 * d + 2], static_cast<uint32_t>(target));
    if (!cycle()) {
      state.SkipWithError("a call failed or answers were missing");
      break;
    }
    benchmark::DoNotOptimize(b.images.in.data());
  }
  // Looked at once after the loop, since the calls of a cycle can succeed although the master is
  // no longer in OP.
  if (!inOp()) state.SkipWithError("the bus left OP");
}
BENCHMARK(BM_InProcessStackCycle16Drives);

void BM_MemcpyProcessImages16Drives(benchmark::State& state) {
  Bus& b = bus();
  if (!b.ok) {
    state.SkipWithError("bus did not reach OP");
    return;
  }
  // Private buffers of the same sizes: one copy out of the output image and one into the input
  // image per pass, the least any exchange of these images has to do.
  std::vector<uint8_t> out(b.images.out.size()), in(b.images.in.size());
  for (auto _ : state) {
    std::memcpy(out.data(), b.images.out.data(), out.size());
    benchmark::DoNotOptimize(out.data());
    std::memcpy(b.images.in.data(), in.data(), in.size());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemcpyProcessImages16Drives);

// Prints the ratio of each benchmark to its baseline after the run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Keeps the real time of each run that succeeded. An error of the stack cycle is remembered
  // apart, so Finalize() can tell a failed run from one that a filter left out.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      if (r.error_occurred)
        failed_ = failed_ || r.benchmark_name() == "BM_InProcessStackCycle16Drives";
      else
        times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
  }
  // Called after the last benchmark, when both times are there. The ratio needs both, and the
  // limit of 250 us is tested only then. Neither message changes the exit code, which is 0.
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (failed_) std::printf("GOAL MISSED: the in-process cycle failed (see its error); no figure\n");
    auto a = times_.find("BM_InProcessStackCycle16Drives");
    auto b = times_.find("BM_MemcpyProcessImages16Drives");
    if (a != times_.end() && b != times_.end() && b->second > 0) {
      std::printf("stack cycle %.1f ns, memcpy of the images %.1f ns, ratio %.1f (cost of frame encoding and the segment)\n",
                  a->second, b->second, a->second / b->second);
      if (a->second > 250000.0) std::printf("GOAL MISSED: an in-process cycle takes longer than 250 us\n");
    }
  }

 private:
  std::map<std::string, double> times_;
  bool failed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
