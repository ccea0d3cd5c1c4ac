#pragma once
// The script component: an extension of the motion kernel that serves the
// requests of scripts run by the outside script manager.

#include <atomic>
#include <memory>
#include <string>

#include "motion/script/export.h"
#include "motion/script/debug_trace.h"
#include "motion/script/dia.h"
#include "motion/script/i_script_cmp.h"

namespace motion::script {

class MotionRequestManager;

inline constexpr const char* SCRIPT_COMPONENT_GROUP = "app.motion";
inline constexpr int SCRIPT_VERSION_MAJOR = 5;
inline constexpr int SCRIPT_VERSION_MINOR = 6;
inline constexpr int SCRIPT_VERSION_PATCH = 4;
inline constexpr int SCRIPT_VERSION_BUILD = 1344;
inline constexpr std::uint32_t SCRIPT_ERROR_HANDLER_ID = 0x2DE00;

// The version text of the record start hands to the kernel: major, minor
// and patch, a dash, the build's branch text, a point and the build
// number; the bundle prints it.
MOV_SCRIPT_EXPORT std::string getVersionText();

class MOV_SCRIPT_EXPORT ScriptCmp : public IScriptCmp {
 public:
  ScriptCmp();
  ~ScriptCmp() override;
  ScriptCmp(const ScriptCmp&) = delete;
  ScriptCmp& operator=(const ScriptCmp&) = delete;

  int init() override;
  int start() override;
  int stop() override;
  int deinit() override;
  void setScriptMgrIf(const ScriptMgrIfT* table) override;
  void removeScriptMgrIf(const ScriptMgrIfT* table) override;
  const ScriptMgrIfT* getScriptMgrIf() const override { return m_scriptMgr.load(std::memory_order_acquire); }
  void setDataLayer(comm::datalayer::IDataLayerFactory* factory) override;
  comm::datalayer::IDataLayerFactory* getDataLayer() const override { return m_dlFactory.load(std::memory_order_acquire); }
  void setFlatbufferJson(comm::datalayer::IFlatbufferJson* json) override { m_json.store(json, std::memory_order_release); }
  comm::datalayer::IFlatbufferJson* getFlatbufferJson() const override { return m_json.load(std::memory_order_acquire); }
  void setMotionCmdIf(const MotionCmdIf2T* table) override;
  void removeMotionCmdIf(const MotionCmdIf2T* table) override;
  const MotionCmdIf2T* getMotionCmdIf() const override { return m_cmdIf.load(std::memory_order_acquire); }
  void setMotionSysIf(const MotionSysIf2T* table) override;
  void removeMotionSysIf(const MotionSysIf2T* table) override;
  const MotionSysIf2T* getMotionSysIf() const override { return m_sysIf.load(std::memory_order_acquire); }
  void setMotionDataIf(const MotionDataIfT* table) override;
  void removeMotionDataIf(const MotionDataIfT* table) override;
  const MotionDataIfT* getMotionDataIf() const override { return m_dataIf.load(std::memory_order_acquire); }
  void setMotionExt(const MotionExtensionIfT* table) override;
  void removeMotionExt(const MotionExtensionIfT* table) override;
  motion::core::IMotionExt* getMotionExt() const override { return m_extRaw.load(std::memory_order_acquire); }
  void addTraceBundle(common::log::trace::IRegistrationRealTime3* registration) override;
  void removeTraceBundle(common::log::trace::IRegistrationRealTime3* registration) override;
  void setDiagnosisHandler(common::log::diagnosis::IRegistration4* registration) override;
  void removeDiagnosisHandler(common::log::diagnosis::IRegistration4* registration) override;
  void setBundlePath(const char* path) override;
  void clrBundlePath() override { setBundlePath(nullptr); }
  const std::string& getBundlePath() const override { return m_bundlePath; }
  void setBundleName(const char* name) override;
  void clrBundleName() override { setBundleName(nullptr); }
  const std::string& getBundleName() const override { return m_bundleName; }
  MotionRequestManager* getRequestMgr() const override;
  bool registerScriptMgrErrorHandler() override;

 private:
  MOV_SCRIPT_LOCAL static const char* getBranchText();

  std::string m_bundlePath;
  std::string m_bundleName;
  DebugTrace m_trace;
  Dia m_dia;
  std::atomic<const MotionCmdIf2T*> m_cmdIf{nullptr};
  std::atomic<const MotionSysIf2T*> m_sysIf{nullptr};
  std::atomic<const MotionDataIfT*> m_dataIf{nullptr};
  std::atomic<const MotionExtensionIfT*> m_extIf{nullptr};
  // Read by request threads (generic commands); replaced by the framework thread.
  std::unique_ptr<motion::core::IMotionExt> m_ext;
  std::atomic<motion::core::IMotionExt*> m_extRaw{nullptr};
  std::atomic<comm::datalayer::IDataLayerFactory*> m_dlFactory{nullptr};
  std::atomic<comm::datalayer::IFlatbufferJson*> m_json{nullptr};
  std::atomic<const ScriptMgrIfT*> m_scriptMgr{nullptr};
  std::atomic<MotionRequestManager*> m_requestMgr{nullptr};
  // Kept so that a framework that destroys the component without the
  // remove calls still leaves nothing of this library at the services.
  common::log::trace::IRegistrationRealTime3* m_traceReg = nullptr;
  common::log::diagnosis::IRegistration4* m_diagReg = nullptr;
};

}  // namespace motion::script

extern "C" MOV_SCRIPT_EXPORT motion::script::IScriptCmp* createScriptCmp();
