/*
 * Maps a law type code to a motion law object and keeps that law, its descriptor and the step's
 * start and target positions together as one segment. A descriptor enters through reinit, which
 * builds or reuses the law, turns the step mode into gain, range or target positions, and then
 * feeds boundaries, limits and points to the law. Gain and range live in the law, while start and
 * target positions are stored here in ten-thousandths of a unit. A law must exist before gain,
 * range or offsets can be set; onRun and onStop lock and unlock it.
 */
#include "motion/flexprofile/segment.h"

#include <cmath>

#include "motion/flexprofile/laws.h"
#include "object_makers.h"

namespace motion::flexprofile {

namespace {

// Real units to ten-thousandths: times 10000, integral part.
double toD(double v) { return std::trunc(v * 10000.0); }

}  // namespace

// Bits 8 to 15 of the type select the law and the low byte carries a cam number. 0x0100 gives
// selector 1 and id 0, hence LawRRpoly5; 0x0001 gives selector 0 and id 1, hence LawTableCam. The
// caller owns the returned object, and nullptr means that no law fits the code.
Law* createSegmentLaw(FML_SegmentLawType type, ICamData* camData) {
  const unsigned selector = (type >> 8) & 0xFFu;
  const unsigned id = type & 0xFFu;
  // A non-zero id is accepted only with the table selectors, so 0x0101 ends in nullptr although
  // 0x0100 is valid. Selector 0 therefore has two meanings, decided by the id.
  if (id != 0) {
    switch (selector) {
      case 0x00:
        return new LawTableCam(camData);
      case 0xA0:
        return new LawTable();
      case 0xA1:
        return new LawTableLin();
      case 0xA2:
        return new LawTableSpline();
      default:
        return nullptr;
    }
  }
  // The selectors have gaps, for example 0x15 to 0x1F, and these fall through to nullptr as well.
  switch (selector) {
    case 0x00: return new LawRRsinBestehorn();
    case 0x01: return new LawRRpoly5();
    case 0x02: return new LawRGpoly5();
    case 0x03: return new LawRGpoly7();
    case 0x04: return new LawGRpoly5();
    case 0x05: return new LawGRpoly7();
    case 0x06: return new LawGGLinear();
    case 0x07: return new LawGGpoly5();
    case 0x08: return new LawRRLinear();
    case 0x09: return new LawRRpoly7();
    case 0x0A: return new LawRRsin();
    case 0x0B: return new LawRRsinGutman();
    case 0x0C: return new LawRRsinAcc();
    case 0x0D: return new LawRRsinTor();
    case 0x0E: return new LawRRmodTrapez();
    case 0x0F: return new LawRRmodSin();
    case 0x10: return new LawGGpoly7();
    case 0x11: return new LawGGmodSin();
    case 0x12: return new LawRRpoly5Vel();
    case 0x13: return new LawRRParabola();
    case 0x14: return new LawRRpoly8();
    case 0x20: return new LawBBpoly5();
    case 0x21: return new LawBBpoly7();
    case 0x30: return new LawRUmodTrapez();
    case 0x31: return new LawRUharmonic();
    case 0x32: return new LawURmodTrapez();
    case 0x33: return new LawURharmonic();
    case 0x36: return new LawUUsin();
    case 0x37: return new LawUUsinLin();
    case 0x40: return new LawPoly5();
    case 0x41: return new LawPoly7();
    case 0x42: return new LawPoly2();
    case 0x43: return new LawPoly3();
    case 0x44: return new LawPoly4();
    case 0x45: return new LawPoly8();
    case 0x50: return new LawGGVelTrapezAcc();
    case 0x51: return new LawGGVelTrapezVel();
    case 0x60: return new LawBBpoly5Vel();
    case 0x61: return new LawBBpoly5Osc();
    case 0x70: return new LawIntAcc();
    case 0x71: return new LawIntSin();
    case 0x72: return new LawIntJrk();
    case 0x80: return new LawACam();
    case 0x81: return new LawVCam();
    case 0x82: return new LawVCam2a();
    case 0x83: return new LawVCam2b();
    case 0x84: return new LawScaledCam();
    case 0xA0: return new LawTable();
    case 0xA1: return new LawTableLin();
    case 0xA2: return new LawTableSpline();
    default: return nullptr;
  }
}

// The segment owns both objects, so a descriptor accepted by reinit has to come from new and must
// not be deleted elsewhere.
Segment::~Segment() {
  delete m_law;
  delete m_descriptor;
}

// The old law is deleted first, so a failure leaves the segment without one. Gain, range and
// offset calls then answer K_FML_E_FAIL until a later setLaw succeeds.
FML_Result Segment::setLaw(FML_SegmentLawType type, char* fileName, ICamData* camData) {
  delete m_law;
  m_law = nullptr;
  Law* law = createSegmentLaw(type, camData);
  if (law == nullptr) {
    return K_FML_E_INVALID_MOTION_LAW;
  }
  law->setCamID(type & 0xFFu);
  if (fileName != nullptr) {
    // The new law becomes m_law after the file has loaded; until then it is owned by this function
    // and must be deleted on failure.
    const FML_Result r = law->loadFromFile(fileName);
    if (FML_FAILED(r)) {
      delete law;
      return r;
    }
  }
  m_law = law;
  return K_FML_S_OK;
}

// Takes ownership of d on success only; after an error the caller still has to free it.
FML_Result Segment::reinit(FML_SegmentDescriptor* d, ICamData* camData) {
  if (d == nullptr) {
    return K_FML_E_INVALIDARG;
  }
  // Values a law cannot hold are refused before anything changes.
  const double values[] = {d->dGain,     d->dRange,     d->dVelLeft,  d->dAccLeft,    d->dJrkLeft,
                           d->dVelRight, d->dAccRight,  d->dJrkRight, d->dVelLimit,   d->dAccLimit,
                           d->dDecLimit, d->dJrkLimitAcc, d->dJrkLimitDec, d->dLambda};
  for (double v : values) {
    if (!std::isfinite(v)) {
      return K_FML_E_INVALIDARG;
    }
  }
  // With an unchanged law type the existing law object is kept and just receives the new
  // parameters.
  if (m_law == nullptr || m_descriptor == nullptr || m_descriptor->eLawType != d->eLawType) {
    const FML_Result r = setLaw(d->eLawType, d->pcFileName, camData);
    if (FML_FAILED(r)) {
      return r;
    }
  }
  double gain = 1.0;
  double range = 1.0;
  // The mode decides whether dGain and dRange are lengths or absolute targets. Modes 0 and 1 use
  // both as lengths, mode 2 makes dRange a target, mode 3 makes dGain a target, and mode 4 does so
  // with both. An unused length stays at 1.0: mode 2 with gain -140 and range 360 sets gain -140,
  // range 1.0 and target X 3600000.
  switch (d->eStepMode) {
    case 0:
    case 1:
      gain = d->dGain;
      range = d->dRange;
      break;
    case 2:
      gain = d->dGain;
      break;
    case 3:
      range = d->dRange;
      break;
    case 4:
      break;
    default:
      return K_FML_E_INVALID_STEPMODE;
  }
  // The law refuses values it cannot hold (not finite): the step answers
  // that before it takes the descriptor.
  FML_Result r = K_FML_S_OK;
  // The argument is evaluated before the lambda runs, so the setters are called even after a
  // failure, and r keeps the first failing result.
  auto apply = [&r](FML_Result result) {
    if (FML_SUCCEEDED(r) && FML_FAILED(result)) {
      r = result;
    }
  };
  apply(setGain(gain));
  apply(setRange(range));
  if (d->eStepMode == 2 || d->eStepMode == 4) {
    apply(setTargetPosX(d->dRange));
  }
  if (d->eStepMode == 3 || d->eStepMode == 4) {
    apply(setTargetPosY(d->dGain));
  }
  apply(setMaster(d->uMaster));
  apply(m_law->setBoundaryLeft(d->dVelLeft, d->dAccLeft, d->dJrkLeft));
  apply(m_law->setBoundaryRight(d->dVelRight, d->dAccRight, d->dJrkRight));
  apply(m_law->setLimits(d->dVelLimit, d->dAccLimit, d->dDecLimit, d->dJrkLimitAcc, d->dJrkLimitDec));
  apply(m_law->setLambda(d->dLambda));
  // A table loaded from the file stays when the descriptor brings none.
  if (d->pdPointTable != nullptr && d->uNumPoints != 0) {
    apply(m_law->setPointTable(d->pdPointTable, d->uNumPoints));
  } else if (d->pcFileName == nullptr) {
    // The law may be one kept from an earlier descriptor, so the absence of points is passed on
    // explicitly.
    apply(m_law->setPointTable(nullptr, 0));
  }
  if (FML_FAILED(r)) {
    return r;
  }
  // A caller may pass back the pointer it got from getDescriptor; deleting it here would leave
  // m_descriptor dangling.
  if (m_descriptor != d) {
    delete m_descriptor;
    m_descriptor = d;
  }
  return K_FML_S_OK;
}

// The pointer stays owned by the segment and becomes invalid once reinit accepts a different
// descriptor.
FML_Result Segment::getDescriptor(FML_SegmentDescriptor** out) {
  *out = m_descriptor;
  return K_FML_S_OK;
}

FML_Result Segment::setNextSegment(FML_SegmentID id) {
  m_nextSegment = id;
  return K_FML_S_OK;
}

FML_Result Segment::getNextSegment(FML_SegmentID* id) {
  *id = m_nextSegment;
  return K_FML_S_OK;
}

FML_Result Segment::setMaster(unsigned master) {
  m_master = master;
  return K_FML_S_OK;
}

FML_Result Segment::getMaster(unsigned* master) {
  *master = m_master;
  return K_FML_S_OK;
}

FML_Result Segment::setGain(double v) { return m_law ? m_law->setGainY(v) : K_FML_E_FAIL; }
FML_Result Segment::getGain(double* v) { return m_law ? m_law->getGainY(v) : K_FML_E_FAIL; }
FML_Result Segment::setGainD(double d) { return setGain(d / 10000.0); }

// Without a law the result is 0 together with the error code. Digits beyond the fourth decimal are
// cut, so a gain of 1.23456 reads as 12345.
FML_Result Segment::getGainD(double* d) {
  double g = 0.0;
  const FML_Result r = getGain(&g);
  *d = toD(g);
  return r;
}

FML_Result Segment::setRange(double v) { return m_law ? m_law->setGainX(v) : K_FML_E_FAIL; }
FML_Result Segment::getRange(double* v) { return m_law ? m_law->getGainX(v) : K_FML_E_FAIL; }
FML_Result Segment::setRangeD(double d) { return setRange(d / 10000.0); }

FML_Result Segment::getRangeD(double* d) {
  double g = 0.0;
  const FML_Result r = getRange(&g);
  *d = toD(g);
  return r;
}

// The position is stored even when there is no law and the call answers K_FML_E_FAIL. The law
// receives real units, so 900000 becomes an offset of 90.
FML_Result Segment::setStartPosXd(double d) {
  m_startPosXd = d;
  return m_law ? m_law->setOffsetX(d / 10000.0) : K_FML_E_FAIL;
}

FML_Result Segment::getStartPosX(double* v) {
  *v = m_startPosXd / 10000.0;
  return K_FML_S_OK;
}

FML_Result Segment::getStartPosXd(double* d) {
  *d = m_startPosXd;
  return K_FML_S_OK;
}

// Unlike the target setters this does not truncate, so parts below one ten-thousandth survive in
// m_startPosYd.
FML_Result Segment::setStartPosY(double v) {
  m_startPosYd = v * 10000.0;
  return m_law ? m_law->setOffsetY(v) : K_FML_E_FAIL;
}

FML_Result Segment::setStartPosYd(double d) {
  m_startPosYd = d;
  return m_law ? m_law->setOffsetY(d / 10000.0) : K_FML_E_FAIL;
}

FML_Result Segment::getStartPosY(double* v) {
  *v = m_startPosYd / 10000.0;
  return K_FML_S_OK;
}

FML_Result Segment::getStartPosYd(double* d) {
  *d = m_startPosYd;
  return K_FML_S_OK;
}

// A value that is not finite leaves the previous target in place. 12.34567 is stored as 123456.
FML_Result Segment::setTargetPosX(double v) {
  if (!std::isfinite(v)) {
    return K_FML_E_INVALIDARG;
  }
  m_targetPosXd = toD(v);
  return K_FML_S_OK;
}

FML_Result Segment::setTargetPosXd(double d) {
  m_targetPosXd = d;
  return K_FML_S_OK;
}

FML_Result Segment::getTargetPosXd(double* d) {
  *d = m_targetPosXd;
  return K_FML_S_OK;
}

FML_Result Segment::setTargetPosY(double v) {
  if (!std::isfinite(v)) {
    return K_FML_E_INVALIDARG;
  }
  m_targetPosYd = toD(v);
  return K_FML_S_OK;
}

FML_Result Segment::setTargetPosYd(double d) {
  m_targetPosYd = d;
  return K_FML_S_OK;
}

FML_Result Segment::getTargetPosYd(double* d) {
  *d = m_targetPosYd;
  return K_FML_S_OK;
}

bool Segment::isPosInRange(double x) {
  if (!std::isfinite(x)) {
    return false;
  }
  return isPosInRangeD(toD(x));
}

// The interval is half open, so a shared border belongs to the following segment. Start 900000
// with range 90 covers 900000 up to, but not including, 1800000. A range of zero or less contains
// no position.
bool Segment::isPosInRangeD(double xd) {
  if (m_law == nullptr || !std::isfinite(xd)) {
    return false;
  }
  double r = 0.0;
  getRangeD(&r);
  return m_startPosXd <= xd && xd < m_startPosXd + r;
}

// A segment without a law has nothing to lock and counts as success.
FML_Result Segment::onRun() {
  if (m_law == nullptr) {
    return K_FML_S_OK;
  }
  const FML_Result r = m_law->lock();
  return FML_FAILED(r) ? r : K_FML_S_OK;
}

FML_Result Segment::onStop() {
  if (m_law == nullptr) {
    return K_FML_S_OK;
  }
  const FML_Result r = m_law->unlock();
  return FML_FAILED(r) ? r : K_FML_S_OK;
}

// Swaps the cam number without rebuilding the law. 0x0005 selects cam 5, while 0xA005 is refused
// because its selector is not 0.
FML_Result Segment::changeCamTable(FML_SegmentLawType type) {
  // Cam number 0 is taken: the cam-table law answers it as a table the
  // manager does not have (the profile check then reports the table).
  if (((type >> 8) & 0xFFu) != 0) {
    return K_FML_E_INVALID_MOTION_LAW;
  }
  if (m_law == nullptr) {
    return K_FML_E_FAIL;
  }
  return m_law->setCamID(type & 0xFFu);
}

}  // namespace motion::flexprofile
