/*
 * Fills a profile with ready-made motion steps and events, one function per test case, and selects
 * the case by number. Each step is built as a temporary D, adjusted through chained setters and
 * appended by to(); ev() attaches events to steps of group 0. Most cases set the nominal master
 * velocity first and then append steps in running order. Events name their step by its index, so
 * the steps come before them. testLoadTest is the entry point and calls through gTestFuncTable.
 */
#include "motion/flexprofile/test_profiles.h"

#include <initializer_list>

namespace motion::flexprofile::test {

namespace {

// One step description: group 0, step mode 0, master 1, lambda 0.5 and
// zero boundaries and limits unless set.
struct D {
  // Value initialization zeroes the whole descriptor, so the file name and point table are null
  // and the step mode is 0 until set.
  FML_SegmentDescriptor d{};
  D(FML_SegmentLawType law, double gain, double range) {
    d.dGain = gain;
    d.dRange = range;
    d.dLambda = 0.5;
    d.eLawType = law;
    d.uMaster = 1;
  }
  // The setters return the object itself, which lets a step be described in one expression ending
  // in to().
  D& vL(double v) { d.dVelLeft = v; return *this; }
  D& aL(double v) { d.dAccLeft = v; return *this; }
  D& jL(double v) { d.dJrkLeft = v; return *this; }
  D& vR(double v) { d.dVelRight = v; return *this; }
  D& aR(double v) { d.dAccRight = v; return *this; }
  D& jR(double v) { d.dJrkRight = v; return *this; }
  D& lambda(double v) { d.dLambda = v; return *this; }
  D& mode(uint32_t m) { d.eStepMode = m; return *this; }
  D& master(uint32_t m) { d.uMaster = m; return *this; }
  D& limits(double v, double a, double dec, double ja, double jd) {
    d.dVelLimit = v;
    d.dAccLimit = a;
    d.dDecLimit = dec;
    d.dJrkLimitAcc = ja;
    d.dJrkLimitDec = jd;
    return *this;
  }
  // Tables of static storage: the step's copy keeps the pointer.
  D& points(const double* p, uint32_t n) {
    d.pdPointTable = const_cast<double*>(p);
    d.uNumPoints = n;
    return *this;
  }
  // The descriptor lives in a temporary that dies at the end of the statement, so the profile must
  // not keep this address. The result of appendSegment is dropped.
  void to(IProfile* p, unsigned short group = 0) { p->appendSegment(group, &d); }
};

// These numbers match the cases of createSegmentEvent.
constexpr uint32_t kAbsSlave = 1, kRelSlave = 2, kAbsMaster = 3, kRelMaster = 4;

// The braces fill the event in field order, and the event goes to group 0. seg counts the steps of
// that group from 0 in the order they were appended.
void ev(IProfile* p, uint32_t seg, uint32_t trigger, double value, uint32_t master, uint32_t action, uint32_t bit) {
  const FML_EventDescriptor e{seg, trigger, value, master, action, bit};
  p->addEvent(0, &e);
}

const double kPts3[] = {0.0, 50.0, 75.0};
const double kPtsLin[] = {10.0, 50.0, 10.0};

// The law selector sits in the second byte and the cam number in the low byte, as createSegmentLaw
// splits them. TableCam1 has selector 0 and id 1; RRsinBestehorn has selector 0 and id 0.
constexpr FML_SegmentLawType RRsinBestehorn = 0x0000, RRpoly5 = 0x0100, RGpoly5 = 0x0200, GRpoly5 = 0x0400,
                             GGLinear = 0x0600, GGpoly5 = 0x0700, RRLinear = 0x0800, RRpoly7 = 0x0900,
                             RRsin = 0x0A00, RRsinGutman = 0x0B00, RRsinAcc = 0x0C00, RRsinTor = 0x0D00,
                             RRmodTrapez = 0x0E00, RRmodSin = 0x0F00, RRpoly5Vel = 0x1200, BBpoly5 = 0x2000,
                             RUmodTrapez = 0x3000, URmodTrapez = 0x3200, UUsinLin = 0x3700, Poly5 = 0x4000,
                             Poly7 = 0x4100, Poly8 = 0x4500, BBpoly5Osc = 0x6100, IntJrk = 0x7200, ACam = 0x8000,
                             VCam = 0x8100, VCam2a = 0x8200, VCam2b = 0x8300, TableCam1 = 0x0001;

void nominal(IProfile* p, double v = 60.0) { p->setMasterNomVel(1, v); }

void driftUnits(IProfile* p) {
  p->setSlaveUnit(FML_AxisUnit{2});
  p->setSlaveUnit(0, 2, 0);
  p->setSlaveUnit(1, 4, 2);
  p->setSlaveUnit(2, 3, 1);
  p->setSlaveUnit(3, 3, 1);
}

void satSettings(IProfile* p, FML_CheckLevel level) {
  p->setMasterUnit(1, FML_AxisUnit{2});
  p->setSlaveUnit(FML_AxisUnit{2});
  nominal(p, 0.166666667);
  p->setCheckLevel(level);
}

// The flex-step series 22 to 29: rest-to-velocity, constant velocity, flex,
// repeated; `s` is the sign of the motion.
void flexSeries(IProfile* p, double s, double g3, double r3, double g6, double r6, uint32_t mode) {
  // Before each flex step the two leading steps cover 160 of the master and s * 140 of the slave.
  // The flex step's g and r are lengths or absolute targets depending on mode, so callers must
  // choose the numbers to fit the mode.
  nominal(p, 10.0);
  D(RGpoly5, s * 20, 40).vR(s * 10).to(p);
  D(GGpoly5, s * 120, 120).vL(s * 10).vR(s * 10).to(p);
  D(Poly5, g3, r3).mode(mode).to(p);
  D(RGpoly5, s * 20, 40).vR(s * 10).to(p);
  D(GGpoly5, s * 120, 120).vL(s * 10).vR(s * 10).to(p);
  D(Poly5, g6, r6).mode(mode).to(p);
}

// Four blocks of three steps each bring the slave from 0 to 90, on to 180 and back to 0 over 360
// of the master. The middle step describes the same piece in four ways: mode 4 gives the targets
// 180 and 180, mode 1 the lengths 90 and 90, mode 2 the gain 90 with target 180, and mode 3 the
// target 180 with range 90. endVel is the velocity at which the return step starts.
void middle(IProfile* p, double endVel) {
  nominal(p);
  D(Poly5, 90, 90).vR(20).to(p);
  D(Poly5, 180, 180).mode(4).to(p);
  D(Poly5, -180, 180).vL(endVel).to(p);
  D(Poly5, 90, 90).vR(20).to(p);
  D(Poly5, 90, 90).mode(1).to(p);
  D(Poly5, -180, 180).vL(endVel).to(p);
  D(Poly5, 90, 90).vR(20).to(p);
  D(Poly5, 90, 180).mode(2).to(p);
  D(Poly5, -180, 180).vL(endVel).to(p);
  D(Poly5, 90, 90).vR(20).to(p);
  D(Poly5, 180, 90).mode(3).to(p);
  D(Poly5, -180, 180).vL(endVel).to(p);
}

// The first half moves the slave 90 + 180 + 90 = 360 forward and the second half takes it back.
// The joint velocity of 60 equals the slope of the linear step, 180 / 180, times the nominal 60.
void polyAndLin(IProfile* p, FML_SegmentLawType law) {
  nominal(p);
  D(law, 90, 45).vR(60).points(kPts3, 3).to(p);
  D(GGLinear, 180, 180).points(kPts3, 3).to(p);
  D(law, 90, 45).vL(60).points(kPts3, 3).to(p);
  D(law, -90, 45).vR(-60).points(kPts3, 3).to(p);
  D(GGLinear, -180, 180).points(kPts3, 3).to(p);
  D(law, -90, 45).vL(-60).points(kPts3, 3).to(p);
}

// The cam step starts with the velocity 10 at which the polynomial ends. ACam gets a start
// acceleration, the other laws an end velocity.
void camAfterPoly(IProfile* p, FML_SegmentLawType cam) {
  nominal(p);
  p->setCheckLevel(2);
  D(Poly5, 360, 360).vR(10).to(p);
  if (cam == ACam) {
    D(cam, 90, 90).vL(10).aL(5).to(p);
  } else {
    D(cam, 90, 90).vL(10).vR(50).to(p);
  }
}

// The slightly uneven lengths still add up to 360, with borders at 90, 179.9, 270 and 360. The
// event cases place their triggers just before and just after such borders.
void basic4(IProfile* p) {
  nominal(p);
  D(GGLinear, 90, 90).vL(60).vR(60).to(p);
  D(GGLinear, 89.9, 89.9).vL(60).vR(60).to(p);
  D(GGLinear, 90.1, 90.1).vL(60).vR(60).to(p);
  D(GGLinear, 90, 90).vL(60).vR(60).to(p);
}

}  // namespace

// Appends nothing, so the profile stays as it was handed in.
FML_Result testProfileDummy(IProfile*) { return K_FML_S_OK; }
FML_Result testProfileDebug(IProfile*) { return K_FML_S_OK; }

FML_Result testProfileRestInRestPoly5(IProfile* p) {
  nominal(p);
  D(RRpoly5, 360, 360).to(p);
  return K_FML_S_OK;
}

FML_Result testProfileRestInRestAll(IProfile* p) {
  nominal(p);
  D(RRpoly5, 180, 180).to(p);
  // The same step runs with the default lambda of 0.5 and then with 0.1 and 0.9, so that lambda is
  // the sole difference.
  D(RRpoly7, 180, 180).to(p);
  D(RRpoly7, 180, 180).lambda(0.1).to(p);
  D(RRpoly7, 180, 180).lambda(0.9).to(p);
  for (FML_SegmentLawType law : {RRmodSin, RRmodTrapez, RRsin, RRsinAcc, RRsinTor, RRsinGutman, RRsinBestehorn}) {
    D(law, 180, 180).to(p);
  }
  // The closing steps vary the ratio of gain to range: 2, 0.5 and 1, then two short steps in a
  // row.
  D(RRpoly5, 360, 180).to(p);
  D(RRpoly5, 180, 360).to(p);
  D(RRpoly5, 360, 360).to(p);
  D(RRpoly5, 90, 90).to(p);
  D(RRpoly5, 90, 90).to(p);
  return K_FML_S_OK;
}

FML_Result testProfileLinear(IProfile* p) {
  nominal(p);
  // Slope 1 at a nominal 60 gives a slave velocity of 60, which is why both boundary velocities
  // are 60.
  D(GGLinear, 360, 360).vL(60).vR(60).to(p);
  return K_FML_S_OK;
}

FML_Result testProfileRestInRestPoly5LimV(IProfile* p) {
  nominal(p);
  // The mean velocity is 60, so the limit of 75 leaves 15 above the mean for the law to work with.
  D(RRpoly5Vel, 360, 360).limits(75, 0, 0, 0, 0).to(p);
  return K_FML_S_OK;
}

FML_Result testProfileSegmentHandling(IProfile* p) {
  nominal(p);
  D(RRpoly5, 100, 100).to(p);
  return K_FML_S_OK;
}

FML_Result testEventBasicMaster1Segment(IProfile* p) {
  // The linear step has to be appended first, since the events refer to segment 0.
  testProfileLinear(p);
  ev(p, 0, kAbsMaster, 90, 1, 0, 1);
  ev(p, 0, kRelMaster, 100, 1, 0, 2);
  // The distance 400 lies beyond the step's range of 360, and the event names master 0 while the
  // step follows master 1.
  ev(p, 0, kRelMaster, 400, 0, 0, 3);
  ev(p, 0, kAbsMaster, 180, 1, 1, 4);
  ev(p, 0, kRelMaster, 180, 1, 2, 5);
  return K_FML_S_OK;
}

FML_Result testEventBasicMaster4Segment(IProfile* p) {
  basic4(p);
  // 89.99 falls just inside the first step's range of 90 and 90.01 just outside it. The pair on
  // step 1 does the same around 89.9.
  ev(p, 0, kRelMaster, 89.99, 1, 0, 0);
  ev(p, 0, kRelMaster, 90.01, 1, 0, 1);
  ev(p, 1, kRelMaster, 89.89, 1, 0, 0);
  ev(p, 1, kRelMaster, 89.91, 1, 0, 1);
  // Absolute triggers count from the profile start: the third step ends at 90 + 89.9 + 90.1 = 270.
  ev(p, 2, kAbsMaster, 269.99, 1, 0, 0);
  ev(p, 2, kAbsMaster, 270.01, 1, 0, 1);
  return K_FML_S_OK;
}

FML_Result testEventBasicSlave1Segment(IProfile* p) {
  testProfileLinear(p);
  ev(p, 0, kAbsSlave, 90, 0, 0, 1);
  ev(p, 0, kRelSlave, 100, 0, 0, 2);
  ev(p, 0, kAbsSlave, 180, 1, 1, 4);
  ev(p, 0, kRelSlave, 180, 1, 2, 5);
  return K_FML_S_OK;
}

FML_Result testEventBasicSlave4Segment(IProfile* p) {
  basic4(p);
  // In basic4 gain equals range in each step, so the slave triggers use the same numbers as the
  // master ones.
  ev(p, 0, kRelSlave, 89.99, 0, 0, 0);
  ev(p, 0, kRelSlave, 90.01, 0, 0, 1);
  ev(p, 1, kRelSlave, 89.89, 0, 0, 0);
  ev(p, 1, kRelSlave, 89.91, 0, 0, 1);
  ev(p, 2, kAbsSlave, 269.99, 0, 0, 0);
  ev(p, 2, kAbsSlave, 270.01, 0, 0, 1);
  return K_FML_S_OK;
}

FML_Result testEventIllig1(IProfile* p) {
  nominal(p);
  p->setCheckLevel(2);
  D(GGpoly5, 10, 59.8).to(p);
  D(GGpoly5, 10, 59.9999987).to(p);
  ev(p, 0, kRelMaster, 1, 0, 2, 15);
  // The trigger sits 0.001 before the end of the step's gain of 10.
  ev(p, 0, kRelSlave, 9.999, 0, 0, 0);
  return K_FML_S_OK;
}

FML_Result testEventOverjump(IProfile* p) {
  nominal(p);
  p->setCheckLevel(2);
  // The ranges add up to 360 (10.5 + 0.5 + 10 + 0.5 + 0.5 + 338) and so do the gains (5 * 10 +
  // 310). The steps of 0.5 are short enough to be passed within very little master travel.
  D(GGpoly5, 10, 10.5).master(0).to(p);
  D(GGpoly5, 10, 0.5).master(0).to(p);
  D(GGpoly5, 10, 10).master(0).to(p);
  D(GGpoly5, 10, 0.5).master(0).to(p);
  D(GGpoly5, 10, 0.5).master(0).to(p);
  D(GGpoly5, 310, 338).master(0).to(p);
  // 0.55 lies past the end of step 1, whose range is 0.5.
  ev(p, 1, kRelMaster, 0.55, 0, 0, 1);
  return K_FML_S_OK;
}

FML_Result testProfileRUandURmodTrapezDefault(IProfile* p) {
  nominal(p);
  // The second step mirrors the first, so the slave returns to where it started.
  D(RUmodTrapez, 147, 100).to(p);
  D(URmodTrapez, -147, 100).to(p);
  return K_FML_S_OK;
}

FML_Result testProfileRUandURmodTrapez(IProfile* p) {
  nominal(p);
  // Both steps carry -200 at their common border, so the acceleration there agrees on either side.
  D(RUmodTrapez, 147, 100).aR(-200).to(p);
  D(URmodTrapez, -147, 100).aL(-200).to(p);
  return K_FML_S_OK;
}

FML_Result testProfilePoly5(IProfile* p) {
  nominal(p);
  D(Poly5, 80, 100).vL(10).aL(5).vR(10).aR(5).to(p);
  return K_FML_S_OK;
}

FML_Result testProfileTableLin(IProfile* p) {
  nominal(p);
  // The code 0x0001 leads to LawTableCam, not to LawTableLin. The gain is 0 and the table starts
  // and ends at the same value, 10.
  D(TableCam1, 0, 100).points(kPtsLin, 3).to(p);
  return K_FML_S_OK;
}

FML_Result testProfileTableSpline(IProfile* p) {
  nominal(p);
  D(TableCam1, 180, 100).points(kPts3, 3).to(p);
  return K_FML_S_OK;
}

FML_Result testProfilePoly5AndLin(IProfile* p) {
  polyAndLin(p, Poly5);
  return K_FML_S_OK;
}

FML_Result testProfilePoly7AndLin(IProfile* p) {
  polyAndLin(p, Poly7);
  return K_FML_S_OK;
}

FML_Result testProfilePoly7(IProfile* p) {
  nominal(p, 10.0);
  // Velocities and accelerations stay zero at both ends, so the jerks are the only boundary values
  // given.
  D(Poly7, 180, 180).jL(50).jR(50).to(p);
  return K_FML_S_OK;
}

FML_Result testProfilePoly8(IProfile* p) {
  nominal(p, 10.0);
  D(Poly8, 180, 180).jL(1).jR(5).to(p);
  return K_FML_S_OK;
}

FML_Result testProfileFlexSegmentAbsAbsPos(IProfile* p) {
  flexSeries(p, 1.0, 0, 0, 360, 360, 4);
  return K_FML_S_OK;
}
FML_Result testProfileFlexSegmentAbsAbsNeg(IProfile* p) {
  flexSeries(p, -1.0, 0, 0, 360, 0, 4);
  return K_FML_S_OK;
}
FML_Result testProfileFlexSegmentAbsRelPos(IProfile* p) {
  // In mode 2 the gain is a length and the range a target. After 140 forward, -140 brings the
  // slave back to 0; the second time 140 + 220 = 360 completes a turn.
  flexSeries(p, 1.0, -140, 0, 220, 0, 2);
  return K_FML_S_OK;
}
FML_Result testProfileFlexSegmentAbsRelNeg(IProfile* p) {
  flexSeries(p, -1.0, 140, 0, -220, 0, 2);
  return K_FML_S_OK;
}
FML_Result testProfileFlexSegmentRelAbsPos(IProfile* p) {
  // In mode 3 the range is a length: the 160 covered before plus 200 makes 360 of the master,
  // while 0 and 360 are slave targets.
  flexSeries(p, 1.0, 0, 200, 360, 200, 3);
  return K_FML_S_OK;
}
FML_Result testProfileFlexSegmentRelAbsNeg(IProfile* p) {
  flexSeries(p, -1.0, 0, 200, 360, 200, 3);
  return K_FML_S_OK;
}
FML_Result testProfileFlexSegmentRelRelPos(IProfile* p) {
  // Both values are lengths here, and they lead to the same end points as the mixed modes: 160 +
  // 200 for the master, 140 - 140 and 140 + 220 for the slave.
  flexSeries(p, 1.0, -140, 200, 220, 200, 1);
  return K_FML_S_OK;
}
FML_Result testProfileFlexSegmentRelRelNeg(IProfile* p) {
  flexSeries(p, -1.0, 140, 200, -220, 200, 1);
  return K_FML_S_OK;
}

FML_Result testProfileFlexSegmentMiddlePosPos(IProfile* p) {
  middle(p, 10);
  return K_FML_S_OK;
}
FML_Result testProfileFlexSegmentMiddlePosNeg(IProfile* p) {
  middle(p, -10);
  return K_FML_S_OK;
}

FML_Result testProfileFlexSegmentMiddlePosPosLin(IProfile* p) {
  nominal(p);
  for (uint32_t mode : {4u, 1u, 2u, 3u}) {
    // These selections give the same gain and range per mode as the middle steps in middle(): 180
    // and 180 for mode 4, 90 and 90 for mode 1, 90 and 180 for mode 2, 180 and 90 for mode 3.
    const double g = mode == 3 ? 180 : 90;
    const double r = mode == 2 ? 180 : mode == 4 ? 180 : 90;
    D(GGLinear, 90, 90).vL(20).vR(20).to(p);
    D(Poly5, mode == 4 ? 180 : g, r).mode(mode).to(p);
    D(GGLinear, 180, 180).vL(20).vR(20).to(p);
  }
  return K_FML_S_OK;
}

FML_Result testProfileFlexSegmentTimePos(IProfile* p) {
  nominal(p);
  D(RGpoly5, 20, 40).vR(60).to(p);
  D(GGLinear, 120, 120).vL(60).vR(60).to(p);
  // The flex step follows master 0 while its neighbours follow master 1. Its slave target is 20,
  // from which the last step's -20 leads to 0.
  D(Poly5, 20, 0).mode(4).master(0).to(p);
  D(GRpoly5, -20, 40).vL(-10).aL(-100).to(p);
  return K_FML_S_OK;
}

FML_Result testProfileFlexSegmentTimeNeg(IProfile* p) {
  nominal(p);
  D(RGpoly5, -20, 40).vR(-60).to(p);
  D(GGLinear, -120, 120).to(p);
  // Counterpart of the target 20 in the positive case: from 340 the last step's 20 leads to 360.
  D(Poly5, 340, 0).mode(4).master(0).to(p);
  D(GRpoly5, 20, 40).vL(10).aL(-100).to(p);
  return K_FML_S_OK;
}

FML_Result testProfileFlexSegmentForcenextSegPos(IProfile* p) {
  nominal(p);
  D(RGpoly5, 200, 1000).vR(60).master(0).to(p);
  D(Poly5, 0, 0).mode(4).to(p);
  D(RGpoly5, 200, 1000).vR(-60).master(0).to(p);
  D(Poly5, 0, 0).mode(4).to(p);
  // The trigger sits at half of the step's range of 1000, and the event follows the same master 0
  // as the step. Steps 1 and 3 are the mode 4 steps that come after the triggering ones.
  ev(p, 0, kRelMaster, 500, 0, 3, 0);
  ev(p, 2, kRelMaster, 500, 0, 3, 0);
  return K_FML_S_OK;
}

FML_Result testProfileFlexSegmentForcenextSegNeg(IProfile* p) {
  nominal(p);
  D(RGpoly5, -200, 1000).vR(-60).master(0).to(p);
  D(Poly5, 0, 0).mode(4).to(p);
  D(RGpoly5, -200, 1000).vR(60).master(0).to(p);
  D(Poly5, 0, 0).mode(4).to(p);
  ev(p, 0, kRelMaster, 500, 0, 3, 0);
  ev(p, 2, kRelMaster, 500, 0, 3, 0);
  return K_FML_S_OK;
}

FML_Result testEventBasicAfterSegAfterProfile(IProfile* p) {
  nominal(p);
  for (int i = 0; i < 4; ++i) D(GGpoly5, 90, 90).to(p);
  // Index 3 is the last of the four steps, so the trigger lies 0.5 into the final one.
  ev(p, 3, kRelMaster, 0.5, 0, 1, 0);
  return K_FML_S_OK;
}

FML_Result testProfileACam(IProfile* p) {
  camAfterPoly(p, ACam);
  return K_FML_S_OK;
}
FML_Result testProfileVCam(IProfile* p) {
  camAfterPoly(p, VCam);
  return K_FML_S_OK;
}
FML_Result testProfileVCam2A(IProfile* p) {
  camAfterPoly(p, VCam2a);
  return K_FML_S_OK;
}
FML_Result testProfileVCam2B(IProfile* p) {
  camAfterPoly(p, VCam2b);
  return K_FML_S_OK;
}

FML_Result testProfileSat1(IProfile* p) {
  satSettings(p, 1);
  // The boundary velocity matches the mean velocity: 0.1 / 0.864 * 0.166666667 is about 0.01929.
  // The two ranges differ from 0.864 only in the seventh decimal, one above and one below.
  D(BBpoly5Osc, 0.1, 0.864000292).vL(0.019290125).vR(0.019290125).to(p);
  D(BBpoly5Osc, 0.1, 0.863999664).vL(0.019290125).vR(0.019290125).to(p);
  return K_FML_S_OK;
}

FML_Result testProfileSat2(IProfile* p) {
  satSettings(p, 1);
  D(BBpoly5Osc, 0.1, 0.864).vL(0.019290125).vR(0.019290125).to(p);
  D(BBpoly5Osc, 0.1, 0.864).vL(0.019290125).vR(0.019290125).to(p);
  return K_FML_S_OK;
}

FML_Result testProfilePolyOsc(IProfile* p) {
  satSettings(p, 0);
  // Both steps have identical numbers, so the law is the one thing that differs. The boundary
  // velocity of 3 is 18 times the mean velocity.
  D(BBpoly5Osc, 1, 1).vL(3).vR(3).to(p);
  D(BBpoly5, 1, 1).vL(3).vR(3).to(p);
  return K_FML_S_OK;
}

FML_Result testProfileVCamNegative(IProfile* p) {
  nominal(p, 1200.0);
  p->setSlaveUnit(FML_AxisUnit{3});
  // The end velocity of each step is repeated as the start velocity of the next and has to be
  // changed in both places. The ranges add up to 360, and the three backward gains cancel the
  // three forward ones to within 0.00001.
  D(VCam, 0.29336763, 24.6398).aL(13.9165097).vR(171.450008).aR(13.9165097).to(p);
  D(VCam, 4.08705863, 171.635).vL(171.450008).vR(171.450008).to(p);
  D(VCam, 0.29336763, 24.6398).vL(171.450008).aL(-13.9165097).aR(-13.9165097).to(p);
  D(VCam, -2.33689914, 69.5427).aL(-13.9164787).vR(-483.894753).aR(-13.9164787).to(p);
  D(VCam, -2.10510164, 47.6406).vL(-483.894753).aL(13.9164813).vR(-152.399994).aR(13.9165097).to(p);
  D(VCam, -0.23179722, 21.9021).vL(-152.399994).aL(13.9164732).aR(13.9165097).to(p);
  return K_FML_S_OK;
}

FML_Result testProfileOverjump(IProfile* p) {
  nominal(p);
  p->setSlaveUnit(FML_AxisUnit{2});
  // Gain is three times the range in all steps, so the slope stays constant while the step length
  // varies from 3.6 to 1080.
  D(GGLinear, 1080, 360).to(p);
  for (int i = 0; i < 4; ++i) D(GGLinear, 10.8, 3.6).to(p);
  for (int i = 0; i < 4; ++i) D(GGLinear, 108, 36).to(p);
  D(GGLinear, 3240, 1080).to(p);
  return K_FML_S_OK;
}

FML_Result testProfileShannonCheck(IProfile* p) {
  nominal(p, 141.6667);
  p->setSlaveUnit(FML_AxisUnit{3});
  p->setMasterModulo(1, 2000.0);
  p->setSlaveModulo(2000.0);
  D(Poly5, 171.7, 101).vL(30000).vR(30000).to(p);
  // A very short step follows a long one; its start velocity repeats the 30000 at which the first
  // step ends.
  D(Poly5, 0.2975, 0.2362).vL(30000).vR(51000).to(p);
  return K_FML_S_OK;
}

FML_Result testProfileVelorPaProfile1(IProfile* p) {
  nominal(p, 61.2);
  p->setSlaveUnit(FML_AxisUnit{2});
  p->setMasterModulo(1, 360.0);
  p->setSlaveModulo(360.0);
  // The steps go to group 1. Their ranges add up to 360 and their gains to 1800, five slave
  // modulos. The linear step's slope gives the joint velocity: 1600 / 274.2857 * 61.2 is about
  // 357.
  D(RRLinear, 0, 13.7143).to(p, 1);
  D(RGpoly5, 80, 25.7143).vR(357.00002).to(p, 1);
  D(GGLinear, 1600, 274.2857).vL(357.00002).vR(357.00002).to(p, 1);
  D(GGpoly5, 120, 46.2857).vL(357.00002).vR(24.8348).to(p, 1);
  return K_FML_S_OK;
}

FML_Result testProfileVelorPaProfile2(IProfile* p) {
  nominal(p, 61.2);
  p->setSlaveUnit(FML_AxisUnit{2});
  p->setMasterModulo(1, 360.0);
  p->setSlaveModulo(360.0);
  // Group 2 starts with the velocity 24.8348 at which the last step of group 1 ends. Here too the
  // ranges add up to 360 and the gains to 1800.
  D(GGpoly5, 80, 39.4286).vL(24.8348).vR(357.00002).to(p, 2);
  D(GGLinear, 1600, 274.2857).vL(357.00002).vR(357.00002).to(p, 2);
  D(GGpoly5, 120, 46.2857).vL(357.00002).vR(24.348).to(p, 2);
  return K_FML_S_OK;
}

FML_Result testProfileDriftTest(IProfile* p) {
  nominal(p);
  driftUnits(p);
  // The two ranges have uneven decimals but add up to exactly 360, as do the gains.
  D(RRsinAcc, 180, 180.123456).to(p);
  D(RRpoly5, 180, 179.876544).to(p);
  return K_FML_S_OK;
}

FML_Result testProfileSkipSegment(IProfile* p) {
  nominal(p);
  for (int i = 0; i < 3; ++i) D(RRpoly5, 10, 10).to(p);
  return K_FML_S_OK;
}

FML_Result testProfileIntJrk(IProfile* p) {
  nominal(p);
  driftUnits(p);
  D(IntJrk, 360, 360).vL(10).vR(10).limits(35, 10, 10, 50, 50).to(p);
  return K_FML_S_OK;
}

FML_Result testProfileUInU(IProfile* p) {
  nominal(p);
  D(RUmodTrapez, 360, 360).to(p);
  D(UUsinLin, 360, 360).to(p);
  D(URmodTrapez, 360, 360).to(p);
  return K_FML_S_OK;
}

FML_Result testProfileError(IProfile* p) {
  nominal(p);
  // Same step as in testProfileLinear, but with both boundary velocities left at zero.
  D(GGLinear, 360, 360).to(p);
  return K_FML_S_OK;
}

#define FML_TEST_PROFILE_ENTRY(name) &name,
// The list macro expands to one function address per name, so a test's ID is its position in
// FML_TEST_PROFILE_LIST, and reordering the list renumbers the tests. More names than
// kNumTestProfiles would not compile; fewer would leave null entries at the end.
const TestFunc gTestFuncTable[kNumTestProfiles] = {FML_TEST_PROFILE_LIST(FML_TEST_PROFILE_ENTRY)};
#undef FML_TEST_PROFILE_ENTRY

// The ID is checked before it indexes the table, and a bad one is also traced. The result of the
// chosen function is returned unchanged.
FML_Result testLoadTest(IProfile* profile, unsigned int testId) {
  if (testId >= kNumTestProfiles) {
    FML_traceToHook(K_FML_TRACE_INFO, 0xFFFFFFFFu, "FML_TEST: unknown testID %d", static_cast<int>(testId));
    return K_FML_E_INVALIDARG;
  }
  // The entries fill the profile through it; without one they would crash.
  if (profile == nullptr) {
    return K_FML_E_INVALIDARG;
  }
  return gTestFuncTable[testId](profile);
}

}  // namespace motion::flexprofile::test
