// One evaluation of the path geometry of a command (pose with first and
// second derivative by the interpolation length) through the geometry
// handler, next to evaluating the same elements directly: a line with
// slerp orientation (against one multiply-add per coordinate), a helix and
// a fifth-order polynomial piece (against the polynomials alone). Prints
// both sides, min/median, the ratio against its goal and the allocations.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "motion/core/job/geometry/geo_circular.h"
#include "motion/core/job/geometry/geo_elements.h"
#include "motion/core/job/geometry/geometry_handler.h"
#include "circle_test_access.h"
#include "testing/alloc_counter.h"

using namespace motion::core;
using namespace motion::core::job;
using Clock = std::chrono::steady_clock;


namespace motion::core::job {
// The settings the elements' jobs read from the kinematics.
struct GeoElementsTestAccess {
  // Works for any element type with such a setter; here it is used for the slerp orientation.
  template <typename E>
  static void setRotToLinFactor(E& e, double f) {
    e.setRotToLinFactor(f);
  }
  static bool applyOriDir1D(JobObjGeoSlerpOri& s, std::uint32_t dir) { return s.applyOriDir1D(dir); }
};
}  // namespace motion::core::job

namespace {

// step answers whether its evaluation succeeded (checked outside the
// timing); a failed one voids the run.
template <typename Step>
void timeSteps(benchmark::State& state, double length, Step&& step) {
  // Written as a negated comparison so that NaN is refused as well as zero and negative lengths.
  // With a length of zero, every evaluation would fall on the same point.
  if (!(length > 0.0)) {
    state.SkipWithError("no geometry to evaluate");
    return;
  }
  std::vector<double> ns;
  // Room for 1048576 samples is taken before the allocation count is read, so storing a sample
  // never allocates inside the loop.
  ns.reserve(1 << 20);
  double s = 0.0;
  // Spreads the evaluations over the whole path: a length of 1.0 gives steps of about 0.001, and
  // after roughly a thousand of them s starts again at 0.
  const double ds = length / 997.0;
  bool failed = false;
  const long before = testing_support::allocationCount();
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const bool ok = step(s);
    const auto t1 = Clock::now();
    failed |= !ok;
    s += ds;
    // The wrap comes after the step, so the s handed to the next evaluation lies within 0 and
    // length.
    if (s > length) s = 0.0;
    // Once the reserve is full, further samples are dropped rather than stored. The minimum and
    // median then describe the first 1048576 evaluations, while the allocations are still counted
    // over all of them.
    if (ns.size() < ns.capacity()) ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
  }
  const long allocs = testing_support::allocationCount() - before;
  std::sort(ns.begin(), ns.end());
  state.counters["min_ns"] = ns.empty() ? 0.0 : ns.front();
  // Relies on the sort above. With an even number of samples it takes the upper of the two middle
  // ones, for 4 samples the third smallest.
  state.counters["median_ns"] = ns.empty() ? 0.0 : ns[ns.size() / 2];
  state.counters["allocs_per_eval"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
  // Marks the run as erroneous, and RatioReporter then leaves out its counters, including those
  // set just above.
  if (failed) state.SkipWithError("an evaluation failed");
}

cmd::KinPoseInfo info(bool ori) {
  cmd::KinPoseInfo i;
  i.posCap = cmd::PosCap::POS_3D;
  i.oriCap = ori ? cmd::OriCap::ORI_3D : cmd::OriCap::NO_ORI;
  return i;
}

void BM_HandlerLineSlerp(benchmark::State& state) {
  JobObjGeoLinearPos line;
  JobObjGeoSlerpOri slerp;
  // Declared after the two elements whose addresses it is given, so it is destroyed before them.
  GeometryHandler h;
  h.setGeoPosItf(&line);
  h.setGeoOriItf(&slerp);
  h.setKinPoseInfo(info(true));
  motion::core::job::GeoElementsTestAccess::setRotToLinFactor(slerp, 0.1);
  cmd::KinPose a;
  cmd::KinPose b;
  // From the default start pose the line covers sqrt(0.09 + 0.16 + 0.25), about 0.707, if that
  // start is the origin. The orientation turns by 1 rad about z on the way.
  b.pos = Eigen::Vector3d(0.3, 0.4, 0.5);
  b.ori = Eigen::Quaterniond(Eigen::AngleAxisd(1.0, Eigen::Vector3d::UnitZ()));
  h.setGeoKinPoseStart(a);
  h.setGeoKinPoseEnd(b);
  double len = 0.0;
  // The length is asked for only after the geometry has been recalculated from the poses set
  // above; the short circuit keeps that order.
  if (isMotionFailure(h.checkAndRecalcGeoData()) || isMotionFailure(h.getGeoIpoLength(len))) {
    state.SkipWithError("geometry not prepared");
    return;
  }
  // Lives outside the step, so its construction is not timed and the same object is filled each
  // time.
  KinPoseAndDerivs out;
  timeSteps(state, len, [&](double s) {
    const JobResult r = h.getGeoKinPoseDerivsAllFromIpoParam(s, out, math::DERIV_2, PATH_REF_START);
    benchmark::DoNotOptimize(out);
    return !isMotionFailure(r);
  });
}
BENCHMARK(BM_HandlerLineSlerp);

void BM_DirectLine(benchmark::State& state) {
  const Eigen::Vector3d start(0, 0, 0);
  // Normalised, so s is a distance along the line, as in the handler's case.
  const Eigen::Vector3d dir = Eigen::Vector3d(0.3, 0.4, 0.5).normalized();
  Eigen::Vector3d p;
  // Just under the line's real length of about 0.707; this side has no geometry object to ask for
  // it.
  timeSteps(state, 0.7, [&](double s) {
    for (int i = 0; i < 3; ++i) p[i] = start[i] + s * dir[i];
    benchmark::DoNotOptimize(p);
    return true;
  });
}
BENCHMARK(BM_DirectLine);

void BM_HandlerHelix(benchmark::State& state) {
  JobObjGeo2dCircularPos c;
  GeometryHandler h;
  h.setGeoPosItf(&c);
  h.setKinPoseInfo(info(false));
  // Start and end share the same point in the plane, at distance 1 from the centre (0, 0), and
  // differ by 2 in z.
  c.setGeoPosStart({1, 0, 0});
  c.setGeoPosEnd({1, 0, 2});
  cmd::CmdCircleData d;
  d.pairs[0] = {0.0, CIRCLE_CP_X, kCircleAttrAbsolute};
  d.pairs[1] = {0.0, CIRCLE_CP_Y, kCircleAttrAbsolute};
  // Has to match the number of pairs filled in above.
  d.count = 2;
  CircleDiag diag;
  double len = 0.0;
  circle_test::Circle2dJobs jobs(c, KIN_CMD_CIRCLE_2D_CCW);
  // The circle's own check comes first, because it brings in the centre data that the handler's
  // recalculation then builds on.
  if (isMotionFailure(jobs.check(d, diag)) || isMotionFailure(h.checkAndRecalcGeoData()) ||
      isMotionFailure(h.getGeoIpoLength(len))) {
    state.SkipWithError("geometry not prepared");
    return;
  }
  KinPoseAndDerivs out;
  timeSteps(state, len, [&](double s) {
    const JobResult r = h.getGeoKinPoseDerivsAllFromIpoParam(s, out, math::DERIV_2, PATH_REF_START);
    benchmark::DoNotOptimize(out);
    return !isMotionFailure(r);
  });
}
BENCHMARK(BM_HandlerHelix);

void BM_DirectHelix(benchmark::State& state) {
  JobObjGeo2dCircularPos c;
  c.setGeoPosStart({1, 0, 0});
  c.setGeoPosEnd({1, 0, 2});
  cmd::CmdCircleData d;
  d.pairs[0] = {0.0, CIRCLE_CP_X, kCircleAttrAbsolute};
  d.pairs[1] = {0.0, CIRCLE_CP_Y, kCircleAttrAbsolute};
  d.count = 2;
  CircleDiag diag;
  double len = 0.0;
  circle_test::Circle2dJobs jobs(c, KIN_CMD_CIRCLE_2D_CCW);
  // Same circle as in BM_HandlerHelix, but the range is read from the element itself, as no
  // handler takes part.
  if (isMotionFailure(jobs.check(d, diag)) || isMotionFailure(c.getGeoParamMax(len))) {
    state.SkipWithError("geometry not prepared");
    return;
  }
  Eigen::Vector3d v[3];
  timeSteps(state, len, [&](double s) {
    JobResult r = 0;
    // One call per order, 0 to 2, which matches the position and two derivatives that the handler
    // delivers in one call. The results are combined, so a failure in any order fails the step.
    for (int k = 0; k < 3; ++k) r |= c.getGeoPosDeriv(s, v[k], static_cast<DerivOrder>(k), PATH_REF_START);
    benchmark::DoNotOptimize(v);
    return !isMotionFailure(r);
  });
}
BENCHMARK(BM_DirectHelix);

// The boundary values here and the table in BM_DirectPoly5 describe the same curve and have to be
// changed together, or the two sides no longer evaluate the same polynomials.
void setPoly(JobObjGeoPoly5Pos& p) {
  p.setPosCapInfo(cmd::PosCap::POS_3D);
  p.setGeoParamMax(1.0);
  p.setGeoPosStart({0, 0, 0});
  p.setGeoPosEnd({1, 0.5, 0.2});
  p.setGeoStartDeriv(math::DERIV_1, {1, 0, 0});
  p.setGeoEndDeriv(math::DERIV_1, {0.5, 1, 0});
}

void BM_HandlerPoly5(benchmark::State& state) {
  JobObjGeoPoly5Pos p;
  setPoly(p);
  GeometryHandler h;
  h.setGeoPosItf(&p);
  h.setGroupParGeometry(GROUP_PAR_POS_LEADS);
  if (isMotionFailure(h.checkAndRecalcGeoData())) {
    state.SkipWithError("geometry not prepared");
    return;
  }
  KinPoseAndDerivs out;
  // The length is the 1.0 that setPoly gives as the parameter's maximum, so it is not queried.
  timeSteps(state, 1.0, [&](double s) {
    const JobResult r = h.getGeoKinPoseDerivsAllFromIpoParam(s, out, math::DERIV_2, PATH_REF_START);
    benchmark::DoNotOptimize(out);
    return !isMotionFailure(r);
  });
}
BENCHMARK(BM_HandlerPoly5);

void BM_DirectPoly5(benchmark::State& state) {
  spline::PolynomialD5 poly[3];
  // One row per coordinate: value, first and second derivative at the start, then the same three
  // at the end. The x row reads as start 0 with slope 1 and end 1 with slope 0.5, both second
  // derivatives being 0.
  const double bc[3][6] = {{0, 1, 0, 1, 0.5, 0}, {0, 0, 0, 0.5, 1, 0}, {0, 0, 0, 0.2, 0, 0}};
  for (int i = 0; i < 3; ++i) {
    if (isMotionFailure(poly[i].init(1.0, bc[i]))) {
      state.SkipWithError("polynomial not initialised");
      return;
    }
  }
  double v[3][3];
  timeSteps(state, 1.0, [&](double s) {
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < 3; ++i) v[k][i] = poly[i].getPointAtCurvePar(s, static_cast<math::DerivOrder>(k));
    benchmark::DoNotOptimize(v);
    return true;
  });
}
BENCHMARK(BM_DirectPoly5);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;  // a void run has no figure
      // A later run under the same name overwrites the earlier counters.
      for (const auto& [k, c] : r.counters) counters[r.benchmark_name()][k] = c.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, std::map<std::string, double>> counters;
};

void printPair(RatioReporter& rep, const std::string& name, const std::string& base, double goal) {
  // Asks with count, since reading a missing name through the map's brackets would insert an empty
  // entry.
  if (rep.counters.count(name) == 0 || rep.counters.count(base) == 0) {
    return;  // filtered out of this run, or void
  }
  for (const char* c : {"min_ns", "median_ns"}) {
    const double a = rep.counters[name][c];
    const double b = rep.counters[base][c];
    // For example, 90 ns against 50 ns gives 1.80 and meets a goal of 2.0. The minimum and the
    // median are judged separately.
    const double ratio = b > 0.0 ? a / b : 0.0;
    std::printf("%-22s %8.1f ns  vs  %-16s %8.1f ns  ratio %6.2f  goal <= %.1f: %s  (%s)\n", name.c_str(), a,
                base.c_str(), b, ratio, goal, ratio <= goal ? "met" : "MISSED", c);
  }
  // Taken from the handler's side only. The comparison uses the exact figure: one allocation in a
  // million evaluations prints as 0.000 and still counts as MISSED.
  const double allocs = rep.counters[name]["allocs_per_eval"];
  std::printf("%-22s allocations per evaluation %.3f: %s\n", name.c_str(), allocs, allocs == 0.0 ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  // The names are the registered function names and the keys of the reporter's map, so renaming a
  // benchmark without changing them here makes its lines disappear silently.
  printPair(reporter, "BM_HandlerLineSlerp", "BM_DirectLine", 2.0);
  printPair(reporter, "BM_HandlerHelix", "BM_DirectHelix", 2.0);
  printPair(reporter, "BM_HandlerPoly5", "BM_DirectPoly5", 2.0);
  benchmark::Shutdown();
  return 0;
}
