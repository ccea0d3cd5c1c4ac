/*
 * Builds a table of motion laws for tests to run through, and applies a table entry's settings to
 * a law. Each entry pairs a factory and a configuration with the values expected at both ends and
 * a function that names the joins, the inner positions where one piece of the curve meets the
 * next. Many join functions read the switch points out of the law itself, through Peek, so they
 * have to be called on a law that is already configured and prepared. Others return fixed
 * positions that belong to the configuration beside them, and the two must be changed together.
 */
#include "law_catalogue.h"

#include "law_probe.h"

namespace motion::flexprofile::testing {

// The gains go first because the law normalises boundaries with the gains in force at that moment.
// Set in the other order, a velocity of 1 under gains X 5 and Y 3 would be stored as 1 instead of
// 5/3.
void configure(Law& law, const Config& cfg) {
  law.setGainY(cfg.gainY);
  law.setGainX(cfg.gainX);
  law.setBoundaryLeft(cfg.left[0], cfg.left[1], cfg.left[2]);
  law.setBoundaryRight(cfg.right[0], cfg.right[1], cfg.right[2]);
  law.setLimits(cfg.limits[0], cfg.limits[1], cfg.limits[2], cfg.limits[3], cfg.limits[4]);
  law.setLambda(cfg.lambda);
}

namespace {

using testing_probe::Peek;

// Hands out a factory instead of a law, so each call starts from a new object with no cached
// values or earlier settings.
template <typename T>
std::function<std::unique_ptr<Law>()> maker() {
  return [] { return std::make_unique<T>(); };
}

std::vector<double> none(Law&) { return {}; }

// Gain X comes before gain Y here, the reverse of the order in configure(): rest(3.0, -2.0) is a
// master range of 3 with a falling stroke of 2. Boundaries and limits keep the defaults of Config.
Config rest(double gainX = 1.0, double gainY = 1.0, double lambda = 0.5) {
  Config c;
  c.gainX = gainX;
  c.gainY = gainY;
  c.lambda = lambda;
  return c;
}

// The two jerks stand at the end so that they can be left out; boundaries(0.5, 1.0, 1.5, -2.0,
// 3.0, -4.0) gives 0.5, 1, 3 on the left and 1.5, -2, -4 on the right.
Config boundaries(double vL, double aL, double vR, double aR, double jL = 0.0, double jR = 0.0) {
  Config c;
  c.left[0] = vL;
  c.left[1] = aL;
  c.left[2] = jL;
  c.right[0] = vR;
  c.right[1] = aR;
  c.right[2] = jR;
  return c;
}

// Works on a copy, so it can wrap the result of rest() or boundaries() directly.
Config withLimits(Config c, double v, double a, double d, double js, double je) {
  c.limits[0] = v;
  c.limits[1] = a;
  c.limits[2] = d;
  c.limits[3] = js;
  c.limits[4] = je;
  return c;
}

// An empty entry leaves that derivative open. Laws whose end acceleration follows from the curve
// and is not prescribed use the velocity-only form.
const Expect3 kRestVA = {0.0, 0.0, std::nullopt};
const Expect3 kRestV = {0.0, std::nullopt, std::nullopt};
const Expect3 kFree = {std::nullopt, std::nullopt, std::nullopt};

Expect3 va(double v, double a) { return {v, a, std::nullopt}; }
Expect3 vaj(double v, double a, double j) { return {v, a, j}; }
Expect3 v(double vel) { return {vel, std::nullopt, std::nullopt}; }

// At lambda 0.5 both halves keep their scale and no join arises. The exact comparison works
// because 0.5 is representable and the setter stores it unchanged.
std::vector<double> lambdaJoin(Law& law) {
  double l = 0.5;
  law.getLambda(&l);
  return l == 0.5 ? std::vector<double>{} : std::vector<double>{l};
}

// The cast is unchecked, so T has to be the law's class or a base of it. The acceleration and
// velocity variants of the trapezoid are all read through LawGGVelTrapez.
template <typename T>
std::vector<double> trapezJoins(Law& law) {
  const auto& p = Peek<T>::profileOf(static_cast<T&>(law));
  return {p.T1, p.T1 + p.T2};
}

// Ends are passed on unfiltered, so a phase of zero length yields the same position twice.
std::vector<double> jerkJoins(Law& law) {
  auto& j = static_cast<LawIntJrk&>(law);
  std::vector<double> out;
  for (int k = 1; k <= 6; ++k) {
    out.push_back(Peek<LawIntJrk>::phaseEndOf(j, k));
  }
  return out;
}

// The second cast is to a reference and throws std::bad_cast for a law of neither kind, so a wrong
// table entry does not go on with a meaningless position.
double ruSwitchPoint(Law& law) {
  if (auto* harmonic = dynamic_cast<LawRUharmonic*>(&law)) return Peek<LawRUharmonic>::switchPointOf(*harmonic);
  return Peek<LawRUmodTrapez>::switchPointOf(dynamic_cast<LawRUmodTrapez&>(law));
}

std::vector<double> ruJoins(Law& law) {
  const double xs = ruSwitchPoint(law);
  return {xs / 4.0, xs};
}

std::vector<double> ruTrapezJoins(Law& law) {
  const double xs = ruSwitchPoint(law);
  return {xs / 4.0, 0.75 * xs, xs, (3.0 * xs + 1.0) * 0.25};
}

// An ascending list comes back descending: 0.15, 0.6 becomes 0.85, 0.4.
std::vector<double> mirror(std::vector<double> in) {
  for (double& x : in) {
    x = 1.0 - x;
  }
  return in;
}

std::vector<double> uuJoins(Law& law) {
  double lu = 0.0;
  double s = 0.0;
  if (auto* own = dynamic_cast<LawUUsin*>(&law)) {
    lu = Peek<LawUUsin>::uuLambdaOf(*own);
    s = Peek<LawUUsin>::uuStretchOf(*own);
  } else {
    auto& lin = static_cast<LawUUsinLin&>(law);
    lu = Peek<LawUUsinLin>::uuLambdaOf(lin);
    s = Peek<LawUUsinLin>::uuStretchOf(lin);
  }
  return {s * lu, 1.0 - s * (1.0 - lu)};
}

// Lambda 0.5 gives 0.125, 0.5 and 0.875; lambda 0.35 gives 0.0875, 0.35 and 0.8375.
std::vector<double> ggModSinJoins(Law& law) {
  double l = 0.5;
  law.getLambda(&l);
  return {l / 4.0, l, 1.0 - (1.0 - l) / 4.0};
}

std::vector<double> scaledJoins(Law& law) {
  auto& s = static_cast<LawScaledCam&>(law);
  return {Peek<LawScaledCam>::pieceStartOf(s, 3), Peek<LawScaledCam>::pieceStartOf(s, 4)};
}

template <typename T>
std::vector<double> pieceJoins(Law& law) {
  auto& p = static_cast<T&>(law);
  std::vector<double> out;
  for (double x : {Peek<T>::pieceEnd1Of(p), Peek<T>::pieceEnd2Of(p)}) {
    if (x > 0.0 && x < 1.0) {
      out.push_back(x);
    }
  }
  return out;
}

}  // namespace

// The entries are filled by position, so a new member in the middle of LawCase shifts the values
// after it in each call below. The table is built anew on every call.
std::vector<LawCase> allCases() {
  std::vector<LawCase> c;
  auto add = [&](LawCase lc) { c.push_back(std::move(lc)); };
  const double kTable = 0.02;  // fixed characteristic tables are rounded

  // Dwell-to-dwell sine laws.
  add({"RRsinBestehorn", maker<LawRRsinBestehorn>(), rest(2.0, 3.0), {}, 1e-9, kRestVA, kRestVA, none, 3, 2, 1e-4,
       {0, 1, 2, 3, 4, 5, 6}, kTable, true});
  add({"RRsinBestehornLambda", maker<LawRRsinBestehorn>(), rest(1.0, 1.0, 0.3), {}, 1e-9, kRestVA, kRestVA,
       lambdaJoin, 2, 2, 1e-4, {0, 1, 4, 5}, kTable, true});
  add({"RRsin", maker<LawRRsin>(), rest(), {}, 1e-9, kRestV, kRestV, none, 3, 2, 1e-4, {0, 1, 3, 4, 5, 6}, kTable,
       true});
  add({"RRsinGutman", maker<LawRRsinGutman>(), rest(), {}, 1e-9, kRestVA, kRestVA, none, 3, 2, 1e-4,
       {0, 1, 2, 3, 4, 5, 6}, kTable, true});
  // The joins are a quarter of each half away from the ends. The middle is not listed, as it
  // becomes a join only when lambda moves away from 0.5.
  add({"RRmodSin", maker<LawRRmodSin>(), rest(0.5, 2.0),
       {}, 1e-9, kRestVA, kRestVA, [](Law&) { return std::vector<double>{0.125, 0.875}; }, 3, 2, 1e-4,
       {0, 1, 2, 3, 4, 5, 6}, kTable, true});
  // These positions repeat the lambda of 0.7 from the configuration and ignore the law passed in;
  // they come to 0.175, 0.7 and 0.925.
  add({"RRmodSinLambda", maker<LawRRmodSin>(), rest(1.0, 1.0, 0.7), {}, 1e-9, kRestVA, kRestVA,
       [](Law&) { return std::vector<double>{0.7 / 4.0, 0.7, 0.7 + 0.3 * 0.75}; }, 2, 2, 1e-4, {0, 1, 4, 5},
       kTable, true});
  // Symmetric dwell laws.
  add({"RRpoly5", maker<LawRRpoly5>(), rest(3.0, -2.0), {}, 1e-9, kRestVA, kRestVA, none, 3, 2, 1e-4,
       {0, 1, 2, 3, 4, 5, 6}, kTable, false});
  add({"RRpoly7", maker<LawRRpoly7>(), rest(), {}, 1e-9, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, none, 3, 2, 1e-4,
       {0, 1, 2, 3, 4, 5, 6}, kTable, true});
  add({"RRpoly8", maker<LawRRpoly8>(), rest(), {}, 1e-9, kRestVA, kRestVA,
       [](Law&) { return std::vector<double>{0.5}; }, 3, 2, 1e-4, {0, 1, 2, 3, 4, 5, 6}, kTable, true});
  add({"RRmodTrapez", maker<LawRRmodTrapez>(), rest(),
       {}, 1e-9, kRestVA, kRestVA,
       [](Law&) { return std::vector<double>{0.125, 0.375, 0.5, 0.625, 0.875}; }, 3, 2, 1e-4,
       {0, 1, 2, 3, 4, 5, 6}, kTable, true});
  // Two parabolas meeting at 0.5 start with y = 2x^2, whose acceleration is 4 from the first
  // instant, so the ends fix the velocity alone.
  add({"RRParabola", maker<LawRRParabola>(), rest(),
       {}, 1e-9, v(0.0), v(0.0), [](Law&) { return std::vector<double>{0.5}; }, 1, 2, 1e-4,
       {0, 1, 2, 4, 5, 6}, kTable, true});
  add({"RRpoly5Lambda", maker<LawRRpoly5>(), rest(1.0, 1.0, 0.25), {}, 1e-9, kRestVA, kRestVA, lambdaJoin, 2, 2,
       1e-4, {0, 1, 4, 5}, kTable, true});
  // Linear and dwell.
  add({"GGLinear", maker<LawGGLinear>(), boundaries(1.0, 0.0, 1.0, 0.0), {}, 1e-9, va(1.0, 0.0), va(1.0, 0.0), none,
       3, 2, 1e-4, {0, 1, 2, 3, 4, 5, 6}, 1e-9, true});
  // Gain Y is 0, so the end position is stated as 0 instead of being left to the default.
  add({"RRLinear", maker<LawRRLinear>(), rest(1.0, 0.0), 0.0, 1e-12, kRestVA, kRestVA, none, 3, 2, 1e-4,
       {0, 1, 2, 3, 4, 5, 6}, 1e-9, true});
  // General polynomials.
  add({"Poly2", maker<LawPoly2>(), boundaries(0.5, 0.0, 0.0, 0.0), {}, 1e-9, v(0.5), v(1.5), none, 3, 2, 1e-4,
       {0, 1, 2, 3, 4, 5, 6}, 1e-6, true});
  // Both end velocities are inputs here. The quadratic above has no coefficient left for the right
  // one: 0.5x + 0.5x^2 reaches 1 with a slope of 0.5 + 1 = 1.5, whatever the configuration says.
  add({"Poly3", maker<LawPoly3>(), boundaries(0.3, 0.0, 1.2, 0.0), {}, 1e-9, v(0.3), v(1.2), none, 3, 2, 1e-4,
       {0, 1, 2, 3, 4, 5, 6}, 1e-3, true});
  // boundaries() takes no lambda, so a small function called on the spot adds it.
  add({"Poly4", maker<LawPoly4>(), [] { Config k = boundaries(0.2, 0.0, 0.4, 0.0); k.lambda = 0.6; return k; }(),
       {}, 1e-9, v(0.2), v(0.4), none, 3, 2, 1e-4, {0, 1, 2, 3, 4, 5, 6}, 1e-3, false});
  add({"Poly5", maker<LawPoly5>(), boundaries(0.5, 1.0, 1.5, -2.0), {}, 1e-9, va(0.5, 1.0), va(1.5, -2.0), none, 3, 2,
       1e-4, {0, 1, 2, 3, 4, 5, 6}, 1e-3, false});
  add({"Poly7", maker<LawPoly7>(), boundaries(0.5, 1.0, 1.5, -2.0, 3.0, -4.0), {}, 1e-9, vaj(0.5, 1.0, 3.0),
       vaj(1.5, -2.0, -4.0), none, 3, 2, 1e-4, {0, 1, 2, 3, 4, 5, 6}, 1e-3, false});
  add({"Poly8", maker<LawPoly8>(), boundaries(0.5, 1.0, 1.5, -2.0, 3.0, -4.0), {}, 1e-9, vaj(0.5, 1.0, 3.0),
       vaj(1.5, -2.0, -4.0), none, 3, 2, 1e-4, {0, 1, 2, 3, 4, 5, 6}, 1e-3, false});
  // Two positions, two velocities and the left acceleration use up the five coefficients of a
  // quartic, so the right acceleration stays open.
  add({"Poly4Type2", maker<LawPoly4Type2>(), boundaries(1.0, 0.0, 1.0, 0.0), {}, 1e-9, va(1.0, 0.0), v(1.0), none,
       3, 2, 1e-4, {0, 1, 2, 3, 4, 5, 6}, 1e-3, true});
  add({"Poly8Type2", maker<LawPoly8Type2>(), boundaries(0.8, 0.0, 1.2, 0.0), -32.0 + 16.5 * 2.0, 1e-9,
       va(0.8, 0.0), kFree, none, 3, 2, 1e-4, {0, 1, 2, 3, 4, 5, 6}, 1e-3, false});
  // Boundary-typed quintics and septics.
  add({"BBpoly5", maker<LawBBpoly5>(), [] { Config k = boundaries(0.4, 2.0, 0.9, -1.0); k.gainX = 2.0; return k; }(),
       {}, 1e-9, va(0.4, 2.0), va(0.9, -1.0), none, 3, 2, 1e-4, {0, 1, 2, 3, 4, 5, 6}, 1e-3, false});
  add({"BBpoly7", maker<LawBBpoly7>(), boundaries(0.4, 2.0, 0.9, -1.0, 1.0, 1.0), {}, 1e-9, vaj(0.4, 2.0, 1.0),
       vaj(0.9, -1.0, 1.0), none, 3, 2, 1e-4, {0, 1, 2, 3, 4, 5, 6}, 1e-3, false});
  add({"GGpoly5", maker<LawGGpoly5>(), boundaries(0.7, 0.0, 1.3, 0.0), {}, 1e-9, va(0.7, 0.0), va(1.3, 0.0), none,
       3, 2, 1e-4, {0, 1, 2, 3, 4, 5, 6}, 1e-3, true});
  add({"GGpoly7", maker<LawGGpoly7>(), boundaries(0.7, 0.0, 1.3, 0.0), {}, 1e-9, vaj(0.7, 0.0, 0.0),
       vaj(1.3, 0.0, 0.0), none, 3, 2, 1e-4, {0, 1, 2, 3, 4, 5, 6}, 1e-3, true});
  add({"GRpoly5", maker<LawGRpoly5>(), boundaries(0.8, 0.0, 0.0, 0.0), {}, 1e-9, va(0.8, 0.0), va(0.0, 0.0), none,
       3, 2, 1e-4, {0, 1, 2, 3, 4, 5, 6}, 1e-3, true});
  add({"GRpoly7", maker<LawGRpoly7>(), boundaries(0.8, 0.0, 0.0, 0.0), {}, 1e-9, vaj(0.8, 0.0, 0.0),
       vaj(0.0, 0.0, 0.0), none, 3, 2, 1e-4, {0, 1, 2, 3, 4, 5, 6}, 1e-3, true});
  add({"RGpoly5", maker<LawRGpoly5>(), boundaries(0.0, 0.0, 1.1, 0.0), {}, 1e-9, va(0.0, 0.0), va(1.1, 0.0), none,
       3, 2, 1e-4, {0, 1, 2, 3, 4, 5, 6}, 1e-3, true});
  add({"RGpoly7", maker<LawRGpoly7>(), boundaries(0.0, 0.0, 1.1, 0.0), {}, 1e-9, vaj(0.0, 0.0, 0.0),
       vaj(1.1, 0.0, 0.0), none, 3, 2, 1e-4, {0, 1, 2, 3, 4, 5, 6}, 1e-3, true});
  // Overshoot-free and velocity-limited quintics.
  add({"BBpoly5OscStraightStart", maker<LawBBpoly5Osc>(), boundaries(0.5, 0.0, 3.0, 0.0), {}, 1e-9, va(0.5, 0.0),
       va(3.0, 0.0), pieceJoins<LawBBpoly5Osc>, 2, 2, 1e-4, {0, 1, 2, 3, 4, 5, 6}, 1e-3, true});
  add({"BBpoly5OscStraightEnd", maker<LawBBpoly5Osc>(), boundaries(3.0, 0.0, 0.5, 0.0), {}, 1e-9, va(3.0, 0.0),
       va(0.5, 0.0), pieceJoins<LawBBpoly5Osc>, 2, 2, 1e-4, {0, 1, 2, 3, 4, 5, 6}, 1e-3, true});
  add({"BBpoly5OscDwellStart", maker<LawBBpoly5Osc>(), boundaries(0.0, 0.0, 3.0, 0.0), {}, 1e-9, va(0.0, 0.0),
       va(3.0, 0.0), pieceJoins<LawBBpoly5Osc>, 2, 2, 1e-4, {0, 1, 2, 3, 4, 5, 6}, 1e-3, true});
  // Both ends run at 2 while the mean velocity is 1, so the curve has to slow down in between. The
  // end entries are left empty, and the tolerances are wider than those of its neighbours.
  add({"BBpoly5OscInverse", maker<LawBBpoly5Osc>(), boundaries(2.0, 0.0, 2.0, 0.0), {}, 1e-6, {}, {}, none, 2, 1,
       1e-3, {0, 1, 4, 5}, 1e-2, true});
  add({"BBpoly5Vel", maker<LawBBpoly5Vel>(), withLimits(boundaries(0.2, 0.0, 0.2, 0.0), 1.5, 0, 0, 0, 0), {}, 1e-9,
       va(0.2, 0.0), va(0.2, 0.0), pieceJoins<LawBBpoly5Vel>, 2, 2, 1e-4, {0, 1, 2, 3, 4, 5, 6}, 1e-3, true});
  // Limits are given in real units: a normalised velocity of 1.5 with gain Y 1 and gain X 2 is 1.5
  // * 1 / 2 = 0.75.
  add({"RRpoly5Vel", maker<LawRRpoly5Vel>(), withLimits(rest(2.0, 1.0), 1.5 * 1.0 / 2.0, 0, 0, 0, 0), {}, 1e-9,
       kRestVA, kRestVA, pieceJoins<LawBBpoly5Vel>, 2, 2, 1e-4, {0, 1, 2, 3, 4, 5, 6}, 1e-3, true});
  // Velocity trapezoids.
  add({"GGVelTrapezAcc", maker<LawGGVelTrapezAcc>(), withLimits(boundaries(0.5, 0.0, 0.5, 0.0), 0, 8, 8, 0, 0), {},
       1e-9, v(0.5), v(0.5), trapezJoins<LawGGVelTrapez>, 1, 2, 1e-4, {0, 1, 2, 3, 4, 5, 6}, 1e-3, true});
  // The mean velocity of 1 lies between the end velocities, so both ramps accelerate, with a
  // cruise at about 1.04 between them.
  add({"GGVelTrapezAccTwice", maker<LawGGVelTrapezAcc>(), withLimits(boundaries(0.2, 0.0, 1.5, 0.0), 0, 6, 6, 0, 0),
       {}, 1e-9, v(0.2), v(1.5), trapezJoins<LawGGVelTrapez>, 1, 2, 1e-4, {0, 1, 2, 3, 4, 5, 6}, 1e-3, true});
  // Both ends are faster than the mean, so the law brakes first: with ramps of 3 it cruises at
  // about 0.87, reached near x = 0.21.
  add({"GGVelTrapezAccValley", maker<LawGGVelTrapezAcc>(), withLimits(boundaries(1.5, 0.0, 1.5, 0.0), 0, 3, 3, 0, 0),
       {}, 1e-9, v(1.5), v(1.5), trapezJoins<LawGGVelTrapez>, 1, 2, 1e-4, {0, 1, 2, 3, 4, 5, 6}, 1e-3, true});
  // From rest to rest at a cruise of 1.5, the ramps together take 2/3 of the range, since 1.5 * (1
  // - 1/3) = 1.
  add({"GGVelTrapezVel", maker<LawGGVelTrapezVel>(), withLimits(boundaries(0.0, 0.0, 0.0, 0.0), 1.5, 0, 0, 0, 0), {},
       1e-9, v(0.0), v(0.0), trapezJoins<LawGGVelTrapez>, 1, 2, 1e-4, {0, 1, 2, 3, 4, 5, 6}, 1e-3, true});
  add({"GGVelTrapez", maker<LawGGVelTrapez>(), boundaries(0.3, 0.0, 0.6, 0.0), {}, 1e-9, v(0.3), v(0.6),
       trapezJoins<LawGGVelTrapez>, 1, 2, 1e-4, {0, 1, 2, 3, 4, 5, 6}, 1e-3, true});
  // Interpolators (sized master range).
  // The moment of the acceleration interpolator is taken 0.001 inside the
  // ramp ends, hence the wider tolerance.
  add({"IntAcc", maker<LawIntAcc>(), withLimits(boundaries(0.0, 0.0, 0.0, 0.0), 2, 10, 10, 0, 0), {}, 1e-9, v(0.0),
       v(0.0), trapezJoins<LawIntAcc>, 1, 2, 1e-4, {0, 1, 2, 3, 4, 5, 6}, 1e-2, true});
  add({"IntAccNoCruise", maker<LawIntAcc>(), withLimits(boundaries(0.5, 0.0, 0.0, 0.0), 1, 4, 2, 0, 0), {}, 1e-9,
       v(0.5), v(0.0), trapezJoins<LawIntAcc>, 1, 2, 1e-4, {0, 1, 2, 3, 4, 5, 6}, 1e-2, true});
  // The limits are those of IntAcc, but here the acceleration also has to be 0 at both ends.
  add({"IntSin", maker<LawIntSin>(), withLimits(boundaries(0.0, 0.0, 0.0, 0.0), 2, 10, 10, 0, 0), {}, 1e-9,
       va(0.0, 0.0), va(0.0, 0.0), trapezJoins<LawIntSin>, 2, 2, 1e-4, {0, 1, 2, 3, 4, 5, 6}, 1e-3, true});
  add({"IntSinNoCruise", maker<LawIntSin>(), withLimits(boundaries(0.5, 0.0, 0.0, 0.0), 1, 4, 2, 0, 0), {}, 1e-9,
       va(0.5, 0.0), va(0.0, 0.0), trapezJoins<LawIntSin>, 2, 2, 1e-4, {0, 1, 2, 3, 4, 5, 6}, 1e-3, true});
  // At a jerk of 100 the acceleration of 10 is reached in 0.1, and the two jerk ramps together
  // gain a velocity of 1. That is below the limit of 2, so there is room for a phase of constant
  // acceleration.
  add({"IntJrk", maker<LawIntJrk>(), withLimits(boundaries(0.0, 0.0, 0.0, 0.0), 2, 10, 10, 100, 100), {}, 1e-9,
       va(0.0, 0.0), va(0.0, 0.0), jerkJoins, 2, 2, 1e-4, {0, 1, 2, 3, 4, 5, 6}, 1e-3, true});
  // Reaching velocity 2 with acceleration 2 and jerk 10 takes 1.2 and covers 1.2, more than a
  // stroke of 1, so the peak has to stay lower.
  add({"IntJrkLowered", maker<LawIntJrk>(), withLimits(boundaries(0.0, 0.0, 0.0, 0.0), 2, 2, 2, 10, 10), {}, 1e-9,
       va(0.0, 0.0), va(0.0, 0.0), jerkJoins, 2, 2, 1e-4, {0, 1, 2, 3, 4, 5, 6}, 1e-3, true});
  add({"IntJrkMoving", maker<LawIntJrk>(), withLimits(boundaries(0.5, 0.0, 0.2, 0.0), 1.5, 5, 5, 50, 50), {}, 1e-9,
       va(0.5, 0.0), va(0.2, 0.0), jerkJoins, 2, 2, 1e-4, {0, 1, 2, 3, 4, 5, 6}, 1e-3, true});
  // Inclined sines and the velocity modified sine.
  add({"RRsinAcc", maker<LawRRsinAcc>(), rest(), {}, 1e-9, va(0.0, 0.0), va(0.0, 0.0), none, 2, 1, 1e-3,
       {0, 1, 4, 5}, 0.03, true});
  add({"RRsinTor", maker<LawRRsinTor>(), rest(), {}, 1e-9, va(0.0, 0.0), va(0.0, 0.0), none, 2, 1, 1e-3,
       {0, 1, 4, 5}, 0.03, true});
  // The law's minimum acceleration looks only at the two pulse peaks, which
  // misses the zero ends when both pulses accelerate.
  add({"GGmodSin", maker<LawGGmodSin>(), boundaries(0.5, 0.0, 1.5, 0.0), {}, 1e-9, va(0.5, 0.0), va(1.5, 0.0),
       ggModSinJoins, 2, 2, 1e-4, {0, 1, 2, 3, 4, 6}, 1e-3, true});
  // Type 5 can be checked here: from rest to rest the second pulse brakes, so its peak is the true
  // minimum.
  add({"GGmodSinRest", maker<LawGGmodSin>(), rest(), {}, 1e-9, va(0.0, 0.0), va(0.0, 0.0), ggModSinJoins, 3, 2, 1e-4,
       {0, 1, 2, 3, 4, 5, 6}, 1e-3, true});
  add({"GGmodSinLambda", maker<LawGGmodSin>(), [] { Config k = boundaries(0.2, 0.0, 0.8, 0.0); k.lambda = 0.35; return k; }(),
       {}, 1e-9, va(0.2, 0.0), va(0.8, 0.0), ggModSinJoins, 2, 2, 1e-4, {0, 1, 3, 4, 5}, 1e-3, true});
  // Rest to reversal, reversal to rest, reversal to reversal.
  add({"RUharmonic", maker<LawRUharmonic>(), rest(), {}, 1e-9, va(0.0, 0.0), v(0.0), ruJoins, 2, 2, 1e-4,
       {0, 1, 5}, 1e-3, false});
  add({"RUharmonicGivenAcc", maker<LawRUharmonic>(), boundaries(0.0, 0.0, 0.0, -5.214), 1.0, 1e-5, va(0.0, 0.0),
       va(0.0, -5.214), ruJoins, 2, 2, 1e-4, {0, 1, 5}, 1e-3, false});
  add({"RUmodTrapez", maker<LawRUmodTrapez>(), rest(), {}, 1e-9, va(0.0, 0.0), v(0.0), ruTrapezJoins, 2, 2, 1e-4,
       {1, 5}, 1e-3, false});
  // The law is the rest-to-reversal curve run backwards. Its switch point is read in the
  // unreversed direction, so the joins are mirrored and the end expectations change sides.
  add({"URharmonic", maker<LawURharmonic>(), rest(), {}, 1e-9, v(0.0), va(0.0, 0.0),
       [](Law& l) { return mirror(ruJoins(l)); }, 2, 2, 1e-4, {1, 5}, 1e-3, false});
  add({"URmodTrapez", maker<LawURmodTrapez>(), rest(), {}, 1e-9, v(0.0), va(0.0, 0.0),
       [](Law& l) { return mirror(ruTrapezJoins(l)); }, 2, 2, 1e-4, {1, 5}, 1e-3, false});
  add({"UUsinLin", maker<LawUUsinLin>(), rest(), {}, 1e-9, v(0.0), v(0.0), uuJoins, 2, 2, 1e-4,
       {0, 1, 2, 3, 4, 5, 6}, 1e-3, false});
  add({"UUsinLinGiven", maker<LawUUsinLin>(), boundaries(0.0, 10.0, 0.0, -10.0), {}, 1e-9, va(0.0, 10.0),
       va(0.0, -10.0), uuJoins, 2, 2, 1e-4, {0, 1, 2, 3, 4, 5, 6}, 1e-3, false});
  add({"UUsin", maker<LawUUsin>(), rest(), {}, 1e-9, v(0.0), v(0.0), uuJoins, 2, 2, 1e-4, {0, 1, 2, 3, 4, 5, 6},
       1e-3, false});
  // The stroke follows from the accelerations: 10 * cos(pi * x) integrated twice from rest reaches
  // 2 * 10 / pi^2, about 2.026.
  add({"UUsinGiven", maker<LawUUsin>(), boundaries(0.0, 10.0, 0.0, -10.0), 4.0 * 0.5 * 10.0 / (M_PI * M_PI), 1e-9,
       va(0.0, 10.0), va(0.0, -10.0), uuJoins, 2, 2, 1e-4, {0, 1, 2, 3, 4, 5, 6}, 1e-3, false});
  // Cams with computed stroke and the scaled cam.
  add({"ACam", maker<LawACam>(), boundaries(2.0, 0.0, 0.0, 0.0), 2.0, 1e-9, va(2.0, 0.0), {std::nullopt, 0.0, std::nullopt},
       none, 3, 2, 1e-4, {0, 1, 2, 3, 4, 5, 6}, 1e-6, true});
  // The acceleration runs linearly from 1 to -2, so the end position is v + a/2 + (-2 - 1)/6 = 1 +
  // 0.5 - 0.5 = 1.
  add({"ACamCurved", maker<LawACam>(), boundaries(1.0, 1.0, 0.0, -2.0), 1.0 + 0.5 - 0.5, 1e-9, va(1.0, 1.0),
       {std::nullopt, -2.0, std::nullopt}, none, 3, 2, 1e-4, {0, 1, 2, 3, 4, 5, 6}, 1e-6, false});
  // The velocity rises linearly from 1 to 3, so the stroke is its mean, 2.
  add({"VCam", maker<LawVCam>(), boundaries(1.0, 0.0, 3.0, 0.0), 2.0, 1e-9, v(1.0), v(3.0), none, 3, 2, 1e-4,
       {0, 1, 2, 3, 4, 5, 6}, 1e-6, true});
  // A velocity of 1.5 * (1 - x^2) leaves with zero acceleration and integrates to 1.
  add({"VCam2a", maker<LawVCam2a>(), boundaries(1.5, 0.0, 0.0, 0.0), 1.0, 1e-9, va(1.5, 0.0), v(0.0), none, 3, 2, 1e-4,
       {0, 1, 2, 3, 4, 5, 6}, 1e-6, true});
  // Here the velocity is 2x - x^2, flat at the right end, and integrates to 1 - 1/3 = 2/3.
  add({"VCam2b", maker<LawVCam2b>(), boundaries(0.0, 0.0, 1.0, 0.0), 2.0 / 3.0, 1e-9, v(0.0), va(1.0, 0.0), none, 3,
       2, 1e-4, {0, 1, 2, 3, 4, 5, 6}, 1e-6, true});
  // The empty list names no characteristic types for this law.
  add({"ScaledCam", maker<LawScaledCam>(), boundaries(2.0, 0.0, 0.5, 0.0), {}, 1e-9, va(2.0, 0.0), va(0.5, 0.0),
       scaledJoins, 2, 2, 1e-4, {}, 1e-3, true});
  add({"ScaledCamRest", maker<LawScaledCam>(), rest(), {}, 1e-9, va(0.0, 0.0), va(0.0, 0.0), scaledJoins, 2, 2, 1e-4,
       {}, 1e-3, true});
  return c;
}

}  // namespace motion::flexprofile::testing
