#pragma once
// One step of a profile: owns its motion law and the descriptor it was made
// from, knows its master, its successor and its start and target positions.
// Positions with the suffix D are ten-thousandths of the axis unit held in
// doubles with integral values. setLaw is the law factory of the steps.
#include <cstdint>

#include "motion/flexprofile/cam_data.h"
#include "motion/flexprofile/fml_types.h"
#include "motion/flexprofile/law.h"

namespace motion::flexprofile {

class Segment {
public:
  Segment() = default;
  virtual ~Segment();
  // Owns its law and descriptor.
  Segment(const Segment&) = delete;
  Segment& operator=(const Segment&) = delete;

  FML_Result setLaw(FML_SegmentLawType type, char* fileName, ICamData* camData);
  // Applies a descriptor allocated with new; the step owns it on success
  // (on a failure the caller keeps it and the step's configuration stays).
  FML_Result reinit(FML_SegmentDescriptor* descriptor, ICamData* camData);
  FML_Result getDescriptor(FML_SegmentDescriptor** out);
  FML_SegmentDescriptor* getDescriptor() { return m_descriptor; }
  FML_Result setNextSegment(FML_SegmentID id);
  FML_Result getNextSegment(FML_SegmentID* id);
  FML_Result setMaster(unsigned master);
  FML_Result getMaster(unsigned* master);

  FML_Result setGain(double v);
  FML_Result getGain(double* v);
  FML_Result setGainD(double d);
  FML_Result getGainD(double* d);
  FML_Result setRange(double v);
  FML_Result getRange(double* v);
  FML_Result setRangeD(double d);
  FML_Result getRangeD(double* d);
  FML_Result setStartPosXd(double d);
  FML_Result getStartPosX(double* v);
  FML_Result getStartPosXd(double* d);
  FML_Result setStartPosY(double v);
  FML_Result setStartPosYd(double d);
  FML_Result getStartPosY(double* v);
  FML_Result getStartPosYd(double* d);
  FML_Result setTargetPosX(double v);
  FML_Result setTargetPosXd(double d);
  FML_Result getTargetPosXd(double* d);
  FML_Result setTargetPosY(double v);
  FML_Result setTargetPosYd(double d);
  FML_Result getTargetPosYd(double* d);
  bool isPosInRange(double x);
  bool isPosInRangeD(double xd);
  FML_Result onRun();
  FML_Result onStop();
  // Switches a cam-table step to another table (low byte 1..255).
  FML_Result changeCamTable(FML_SegmentLawType type);

private:
  // The profile drives the step's law directly; the library's tests read it.
  friend class Profile;
  friend struct ProfileAccess;
  Law* law() const { return m_law; }

  Law* m_law = nullptr;
  FML_SegmentDescriptor* m_descriptor = nullptr;
  FML_SegmentID m_nextSegment = {0, 0};
  uint32_t m_master = 0;
  double m_targetPosXd = 0.0;
  double m_targetPosYd = 0.0;
  double m_startPosXd = 0.0;
  double m_startPosYd = 0.0;
};

}  // namespace motion::flexprofile
