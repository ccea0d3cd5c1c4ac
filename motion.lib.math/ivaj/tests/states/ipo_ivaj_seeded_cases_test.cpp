// Seeded multi-zone commands that once broke the jerk limit, each run the
// way the seeded sweep runs it: prepared with only the command's velocity
// and acceleration and checked against every zone limit in every cycle.

#include <algorithm>
#include <cmath>
#include <vector>

#include "ivaj_motion_check.h"
#include "math_trace_test.h"
#include "motion/core/ipo/ipo_ivaj.h"

using namespace motion::core::ipo;
using ivaj_test::FakeZoneManager;
using ivaj_test::MotionStats;
using ivaj_test::ZoneLimitSet;

namespace {

constexpr double kDt = 0.001;  // s
// Bounds a motion that does not arrive: at 1 ms per cycle, 400000 cycles are 400 s, while the
// longest path here is under 1.2 m.
constexpr std::size_t kMaxCycles = 400000;

class IvajSeededCasesTest : public MathTraceTest {};

// One command to replay. The same cmdVel and cmdAcc go into the preparation and then into the run,
// so a case needs nothing beyond its zones and these two values.
struct SeededCase {
  const char* why;
  // In order of travel. The order is part of the case, because the failures arise where one zone
  // hands over to the next.
  std::vector<ZoneLimitSet> zones;
  // May lie above or below a zone's own velocity limit. In the first case 0.321 exceeds the limit
  // of every zone, so the zones decide; in the second 0.069 lies between the two zones' 0.057 and
  // 0.134.
  double cmdVel;
  double cmdAcc;
};

// The numbers keep their full precision because the cases depend on states that lie on a boundary,
// such as a zone end reached on the next zone's limit. Rounding them may move the motion off that
// state, and the case would then pass without testing it.
const SeededCase kCases[] = {
    {"a zone end reached on the next zone's velocity limit with its full deceleration: "
     "the next zone's free state took it for a state above the limit trajectory and braked at 1.5 times the jerk",
     {{0.045500129542290955, 0.27367081380342806, 0.097483121405476311, 0.27476043307872394, 0.69725743946829599, 0.12465214389511306},
      {0.15519422070819933, 0.2409839242787449, 0.27353570966238355, 0.18336812930570981, 0.16354656678188376, 0.29978705192326333},
      {0.040254360778672879, 0.19401203687193488, 0.14093724461681065, 0.29926675149342397, 0.72088390908344147, 0.3457991411977695},
      {0.082326532269280439, 0.10798742627872382, 0.27235593619178761, 0.05993260437186098, 0.14020809305279627, 0.76491941357689153},
      {0.10515621212534565, 0.26933151423855506, 0.27729797810878781, 0.097689393637479624, 0.85347609173374095, 0.37444913467121516},
      {0.28821762296339798, 0.15753377922110326, 0.17923291809580516, 0.19495740854419086, 0.18218676264493605, 0.69808169621279548},
      {0.18287399244034672, 0.26901906682869148, 0.27405889854237347, 0.18444267738717154, 0.21376618890285867, 0.26490015386505383}},
     0.3214672149966275, 0.20839452512961287},
    {"a ramp lowered at the braking jerk that would come to rest inside a split zone's first part: "
     "it was skipped for the ramp the 1 % allowance admits above the braking curve of the rest, "
     "and the next part braked at 4.2 times the jerk",
     {{0.0054326180282796071, 0.057224206017722642, 0.13849735945375805, 0.41715103307308782, 1.5402189595376305, 1.5424373800081452},
      {0.009480533214278589, 0.13385681270953131, 0.28097969349297319, 0.40521910782352993, 1.231950713499778, 3.0678354921751292}},
     0.069482304239790738, 0.25035641537746894},
    {"a ramp ending on the end of a split zone's first part, on the braking curve of the rest: "
     "lowering the acceleration at the braking jerk to the next part's end ended below its curve, "
     "no approach was found and the next part braked at 2.4 times the jerk",
     {{0.16052609149807662, 0.26512330121114136, 0.37446085577544558, 0.52885329877665288, 2.8831245928160332, 0.64361024870118411},
      {0.21091946771407766, 0.13441681003849165, 0.12868402243416105, 0.25949405683966875, 3.9766522549329335, 1.0308216339942147},
      {0.027468755593023343, 0.25420435931831448, 0.46476258093525646, 0.32147696394855912, 3.1070839376860353, 2.7928822479111846},
      {0.10797403944417486, 0.21051802976345957, 0.27091256749305398, 0.61682673241359498, 3.0981282349356887, 1.0523760377092495},
      {0.056281424629569282, 0.26830249467235323, 0.093385542372010147, 0.66237605862512261, 2.0063230436007635, 3.1012430801101019},
      {0.20414097075807036, 0.1089283598129554, 0.21769366896543282, 0.35349662986682312, 2.4108994110408926, 0.84855624260862772},
      {0.056923062914530996, 0.10984576602249031, 0.13471681950825082, 0.25492331804935986, 2.2001709022961489, 0.89029708020269704},
      {0.17111483837389019, 0.20086372637985797, 0.16352050673369675, 0.24231983870771209, 2.2101971916957011, 4.0906129199910781}},
     0.14124320433439017, 0.25608871952743645},
};

// Runs one case as the sweep does and checks every cycle against the zones'
// limits (jerk factor 1) and the arrival at rest on the last zone's end.
void expectCaseKeepsEveryLimit(const SeededCase& c) {
  // Manager and interpolator are new for each case, so no state carries over. The manager is
  // declared first and therefore destroyed after the interpolator that works on it.
  FakeZoneManager mgr;
  for (const ZoneLimitSet& z : c.zones) mgr.addZone(z);
  // The zones lie end to end, so the last zone's end is the sum of their lengths: 0.00543 +
  // 0.00948 = 0.01491 in the second case.
  double target = 0.0;
  for (const ZoneLimitSet& z : c.zones) target += z.length;
  IpoIVAJ sut;
  MotionResult prep = 0;
  // A failed ASSERT returns from this helper only: the case is not run, but the caller's loop goes
  // on with the next one.
  ASSERT_TRUE(ivaj_test::prepareCommand(sut, mgr, c.cmdVel, c.cmdAcc, &prep)) << c.why << std::hex << ": 0x" << prep;
  const MotionStats st = ivaj_test::runMotion(sut, mgr, kDt, c.cmdVel, c.cmdAcc, kMaxCycles, nullptr, 1.0);
  ivaj_test::expectSound(st, target, c.why);
}

TEST_F(IvajSeededCasesTest, HandOversOntoABoundaryStateKeepEveryLimit) {
  for (const SeededCase& c : kCases) expectCaseKeepsEveryLimit(c);
}

}  // namespace
