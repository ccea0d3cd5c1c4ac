// The PLC motion bundle's component "plc.mov": registers the library as the
// runtime component "TARN_Motion" and hands the kernel's tables, the trace
// and the diagnosis registrations to it.
#pragma once

#include <string>

#include "common/log/diagnosis/i_registration4.h"
#include "common/log/trace/i_registration_real_time3.h"
#include "plc/cmp/motion/debug_trace.h"
#include "plc/cmp/motion/dia.h"
#include "plc/cmp/motion/frame.h"
#include "plc/system/plc_system_c.h"

namespace plc::cmp::motion {

// The bundle keeps its component class to itself.
class __attribute__((visibility("hidden"))) Launcher {
 public:
  virtual ~Launcher() = default;

  int init();
  int start();
  int stop();
  int deinit();

  void cIlServiceStateChanged(const PlcSystemCm* table);
  void cIlServiceAdded(const PlcSystemCm* table);
  void cIlServiceRemoved(const PlcSystemCm* table);
  void cMotionServiceAdded(MotionCmdIf2T* table);
  void cMotionServiceRemoved(MotionCmdIf2T* table);
  void cMotionServiceAdded(MotionSysIf2T* table);
  void cMotionServiceRemoved(MotionSysIf2T* table);
  void cMotionServiceAdded(MotionDataIfT* table);
  void cMotionServiceRemoved(MotionDataIfT* table);
  void cMotionColAvoidServiceAdded(MotionCollisionAvoidanceIfT* table);
  void cMotionColAvoidServiceRemoved(MotionCollisionAvoidanceIfT* table);
  void cppTraceServiceAdded(::common::log::trace::IRegistrationRealTime3* registration);
  void cppTraceServiceRemoved(::common::log::trace::IRegistrationRealTime3* registration);
  void setDiagnosisHandler(::common::log::diagnosis::IRegistration4* registration);
  void removeDiagnosisHandler(::common::log::diagnosis::IRegistration4* registration);

  void setBundleRootPath(const std::string& path) { m_bundleRootPath = path; }
  void setBundleName(const std::string& name) { m_bundleName = name; }

 private:
  void traceName() const;
  // The component's diagnosis texts and its trace unit are registered
  // through these two.
  Dia m_dia;
  DebugTrace m_trace;
  std::string m_bundleRootPath;
  std::string m_bundleName;
};

}  // namespace plc::cmp::motion
