#pragma once
// The signals extension's component: takes the kernel's tables and the
// data-layer factory from the bundle, announces the extension to the kernel
// and starts the command half, then the system half.

#include <memory>
#include <string>

#include "motion/core/system/bundle_mgr.h"
#include "motion/somo/i_motion_somo_cmp.h"

namespace motion::somo::bundle {

inline constexpr int SOMO_CMP_OK = 0;
inline constexpr int SOMO_CMP_FAILED = 70001;

class MotionSomoCmp : public IMotionSomoCmp {
 public:
  MotionSomoCmp() = default;
  // Stops the halves first when destroyed while started: they would
  // reach the deleted extension handle.
  ~MotionSomoCmp() override;
  MotionSomoCmp(const MotionSomoCmp&) = delete;
  MotionSomoCmp& operator=(const MotionSomoCmp&) = delete;

  int init() override;
  int start() override;
  int stop() override;
  int deinit() override;
  void setMotionExtIF(const MotionExtensionIfT* ext) override;
  void removeMotionExtIF(const MotionExtensionIfT* ext) override;
  void setDataLayerFactory(comm::datalayer::IDataLayerFactory* factory) override;
  void removeDataLayerFactory(comm::datalayer::IDataLayerFactory* factory) override;
  void setMotionCmdIF(const MotionCmdIfT* cmd) override;
  void removeMotionCmdIF(const MotionCmdIfT* cmd) override;
  void setMotionSysIF(const MotionSysIfT* sys) override;
  void removeMotionSysIF(const MotionSysIfT* sys) override;
  void setMotionCmdIF(const MotionCmdIf2T* cmd) override;
  void removeMotionCmdIF(const MotionCmdIf2T* cmd) override;
  void setMotionSysIF(const MotionSysIf2T* sys) override;
  void removeMotionSysIF(const MotionSysIf2T* sys) override;
  void setMotionDataIF(const MotionDataIfT* data) override;
  void removeMotionDataIF(const MotionDataIfT* data) override;
  void setBundlePath(const char* path) override;
  void clrBundlePath() override;
  void setBundleName(const char* name) override;
  void clrBundleName() override;
  void addBundleTrace(common::log::trace::IRegistrationRealTime3* registration) override;
  void removeBundleTrace(common::log::trace::IRegistrationRealTime3* registration) override;

  bool bundleStart();
  bool bundleStop();

 private:
  std::string m_bundlePath;
  std::string m_bundleName;
  const MotionCmdIfT* m_motionCmdIF = nullptr;
  const MotionSysIfT* m_motionSysIF = nullptr;
  const MotionCmdIf2T* m_motionCmdIF2 = nullptr;
  const MotionSysIf2T* m_motionSysIF2 = nullptr;
  const MotionDataIfT* m_motionDataIF = nullptr;
  comm::datalayer::IDataLayerFactory* m_datalayerFactory = nullptr;
  const MotionExtensionIfT* m_extIF = nullptr;
  std::unique_ptr<core::IMotionExt> m_ext;
};

}  // namespace motion::somo::bundle
