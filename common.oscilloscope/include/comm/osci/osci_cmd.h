#pragma once
// The command objects of an instance: tables that map (buffer type,
// operating state, command) to a handler, and the actions the handlers run.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "comm/osci/osci_config.h"

namespace comm::osci {

class IOsciInstance;
class IOsciComponent;

using OsciCmdHandler = std::function<OsciResult()>;
using OsciCmdEventStaMchMap = std::map<BufferTypeEnum, std::map<OsciStateEnum, std::map<OsciCmdTypeEnum, OsciCmdHandler>>>;

class IOsciCmd {
 public:
  virtual ~IOsciCmd() = default;
  virtual std::vector<std::string> getCmds() = 0;
  virtual OsciResult cmdTrigger() = 0;
  virtual OsciResult cmdReset() = 0;
  virtual OsciResult clearOsciRecInfo() = 0;
  virtual OsciResult setOsciRecInfo() = 0;
  virtual OsciResult cmdDisable() = 0;
  virtual OsciResult cmdRecovery() = 0;
  virtual void InitCmdEventStateMach() = 0;
  virtual bool isValidCmdEventStaMchCheck(const BufferTypeEnum& buffer, const OsciStateEnum& state,
                                          const OsciCmdTypeEnum& cmd) = 0;
  virtual OsciResult executeCmdEventStaMchHandleMap(const BufferTypeEnum& buffer, const OsciStateEnum& state,
                                                    const OsciCmdTypeEnum& cmd) = 0;
  virtual OsciResult judgeCfgValid(const OsciStateEnum& target) = 0;
  virtual void setEntityInfoIf(std::shared_ptr<IOsciEntityInfo> info) = 0;
  virtual void InitSingleShotCmdEventStateMach() = 0;
  virtual void InitContinueCmdEventStateMach() = 0;
  virtual void InitRepeatCmdEventStateMach() = 0;
  virtual void InitBulkReadCmdEventStateMach() = 0;
};

class OsciCmd : public IOsciCmd {
 public:
  explicit OsciCmd(IOsciInstance* instance);
  std::vector<std::string> getCmds() override { return m_cmdList; }
  OsciResult cmdTrigger() override;
  OsciResult cmdReset() override { return OSCI_OK; }
  OsciResult clearOsciRecInfo() override;
  OsciResult setOsciRecInfo() override;
  OsciResult cmdDisable() override;
  OsciResult cmdRecovery() override;
  void InitCmdEventStateMach() override;
  bool isValidCmdEventStaMchCheck(const BufferTypeEnum& buffer, const OsciStateEnum& state,
                                  const OsciCmdTypeEnum& cmd) override;
  OsciResult executeCmdEventStaMchHandleMap(const BufferTypeEnum& buffer, const OsciStateEnum& state,
                                            const OsciCmdTypeEnum& cmd) override;
  OsciResult judgeCfgValid(const OsciStateEnum& target) override;
  void setEntityInfoIf(std::shared_ptr<IOsciEntityInfo> info) override;
  void InitSingleShotCmdEventStateMach() override;
  void InitContinueCmdEventStateMach() override;
  void InitRepeatCmdEventStateMach() override;
  void InitBulkReadCmdEventStateMach() override;
  OsciResult cmdCheckOsciInstance();
  OsciResult getSchedulerState();
  OsciResult cfgChannsRuntimeProc(std::shared_ptr<IOsciConfig> cfg);

  // Starts the export of a finished step; the task holds a share of the
  // instance so deleting the instance meanwhile is safe.
  void setExportStarter(std::function<void()> starter) { m_exportStarter = std::move(starter); }

 private:
  const OsciCmdHandler* find(const BufferTypeEnum& buffer, const OsciStateEnum& state,
                             const OsciCmdTypeEnum& cmd) const;
  void refuseRow(BufferTypeEnum buffer, bool acceptStop);
  OsciResult armedStep();
  OsciResult triggeredStep(bool repeating);
  OsciResult continuousStep();
  OsciResult stopWhileArmed();
  OsciResult stopWhileTriggered();
  OsciResult stopContinuous();
  OsciResult startTo(OsciStateEnum target);
  void exportTask();
  std::string entity();

  IOsciInstance* m_osciInstance;
  std::vector<std::string> m_cmdList;
  OsciCmdEventStaMchMap m_cmdEventStaMchMap;
  std::shared_ptr<IOsciConfig> m_osciCfgIf;
  std::mutex m_entityMutex;
  std::shared_ptr<IOsciEntityInfo> m_entityInfoIf;
  std::function<void()> m_exportStarter;
};

class IOsciDriveCmd {
 public:
  virtual ~IOsciDriveCmd() = default;
  virtual void InitCmdEventStateMach() = 0;
  virtual bool isValidCmdEventStaMchCheck(const BufferTypeEnum& buffer, const OsciStateEnum& state,
                                          const OsciCmdTypeEnum& cmd) = 0;
  virtual OsciResult executeCmdEventStaMchHandleMap(const BufferTypeEnum& buffer, const OsciStateEnum& state,
                                                    const OsciCmdTypeEnum& cmd) = 0;
  virtual void setEntityInfoIf(std::shared_ptr<IOsciEntityInfo> info) = 0;
  virtual void setOsciCmpIf(IOsciComponent* component) = 0;
};

// The drive command object. The drive oscilloscope is not built yet: its
// tables are empty, so every command of a "Drive" instance is refused
// (0xF0000337) instead of pretending to record.
class OsciDriveCmd : public IOsciDriveCmd {
 public:
  explicit OsciDriveCmd(IOsciInstance* instance) : m_osciInstance(instance) {}
  void InitCmdEventStateMach() override {}
  bool isValidCmdEventStaMchCheck(const BufferTypeEnum&, const OsciStateEnum&, const OsciCmdTypeEnum&) override {
    return false;
  }
  OsciResult executeCmdEventStaMchHandleMap(const BufferTypeEnum&, const OsciStateEnum&,
                                            const OsciCmdTypeEnum&) override {
    return ERR_CMD_NOT_ACCEPTED;
  }
  void setEntityInfoIf(std::shared_ptr<IOsciEntityInfo>) override {}
  void setOsciCmpIf(IOsciComponent*) override {}

 private:
  IOsciInstance* m_osciInstance;
};

}  // namespace comm::osci
