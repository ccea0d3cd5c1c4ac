#pragma once
// The command objects of an instance: tables that map (buffer type,
// operating state, command) to a handler, and the actions the handlers run.

#include <chrono>
#include <functional>
#include <map>
#include <unordered_map>
#include <memory>
#include <string>
#include <vector>

#include "comm/datalayer/iclient.h"
#include "comm/osci/osci_config.h"
#include "comm/osci/osci_diag.h"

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


 private:
  [[gnu::visibility("hidden")]] const OsciCmdHandler* find(const BufferTypeEnum& buffer, const OsciStateEnum& state,
                             const OsciCmdTypeEnum& cmd) const;
  [[gnu::visibility("hidden")]] void refuseRow(BufferTypeEnum buffer, bool acceptStop);
  [[gnu::visibility("hidden")]] OsciResult armedStep();
  [[gnu::visibility("hidden")]] OsciResult triggeredStep(bool repeating);
  [[gnu::visibility("hidden")]] OsciResult continuousStep();
  [[gnu::visibility("hidden")]] OsciResult stopWhileArmed();
  [[gnu::visibility("hidden")]] OsciResult stopWhileTriggered();
  [[gnu::visibility("hidden")]] OsciResult stopContinuous();
  [[gnu::visibility("hidden")]] OsciResult startTo(OsciStateEnum target);
  [[gnu::visibility("hidden")]] void exportTask();
  [[gnu::visibility("hidden")]] std::string entity();

  IOsciInstance* m_osciInstance;
  std::vector<std::string> m_cmdList;
  OsciCmdEventStaMchMap m_cmdEventStaMchMap;
  std::shared_ptr<IOsciConfig> m_osciCfgIf;
  std::mutex m_entityMutex;
  std::shared_ptr<IOsciEntityInfo> m_entityInfoIf;
};

class IOsciDriveCmd {
 public:
  virtual ~IOsciDriveCmd() = default;
  virtual void InitCmdEventStateMach() = 0;
  virtual void InitSingleShotCmdEventStateMach() = 0;
  virtual void InitRepeatCmdEventStateMach() = 0;
  virtual bool isValidCmdEventStaMchCheck(const BufferTypeEnum& buffer, const OsciStateEnum& state,
                                          const OsciCmdTypeEnum& cmd) = 0;
  virtual OsciResult executeCmdEventStaMchHandleMap(const BufferTypeEnum& buffer, const OsciStateEnum& state,
                                                    const OsciCmdTypeEnum& cmd) = 0;
  virtual OsciResult createDatalayerClient() = 0;
  virtual OsciResult getDriveDevicePath(std::unordered_map<std::string, unsigned char>& paths) = 0;
  virtual OsciResult writeDataAndCheckResult(std::string& address, std::string& value) = 0;
  virtual OsciResult configChannel(const std::unordered_map<std::string, unsigned char>& paths) = 0;
  virtual OsciResult configBuffer(const std::unordered_map<std::string, unsigned char>& paths) = 0;
  virtual OsciResult configTrigger(const std::unordered_map<std::string, unsigned char>& paths) = 0;
  virtual OsciResult getStatusWord(std::string& word) = 0;
  virtual OsciResult getControlWord(std::string& word) = 0;
  virtual OsciResult saveDataToRecChannel() = 0;
  // Stores the component and answers whether the client could be made.
  virtual OsciResult setOsciCmpIf(IOsciComponent* component) = 0;
  virtual OsciResult clearOsciRecInfo() = 0;
  virtual OsciResult setOsciRecInfo() = 0;
  virtual OsciResult deActiveOscilloscope() = 0;
  virtual OsciResult activeOscilloscope() = 0;
  virtual OsciResult writeDataToDatalayer(std::string& address, std::string& value) = 0;
  virtual OsciResult readDataFromDatalayer(std::string& address, std::string& value) = 0;
  virtual OsciResult getAllAvailableSignalList(std::vector<std::string>& list) = 0;
  virtual OsciResult saveRepeatDatatoRecChannel() = 0;
  virtual OsciResult setConfig() = 0;
  virtual OsciResult recoveryManualTrigger() = 0;
  virtual void setEntityInfoIf(std::shared_ptr<IOsciEntityInfo> info) = 0;
  virtual OsciResult checkDriveNodeAvailable() = 0;
  virtual OsciResult convertAndSaveData(unsigned long triggerTime, unsigned int resolution,
                                        const std::string& devicePath, int index, unsigned long postTriggerValues) = 0;
  virtual OsciResult findControllerType(std::string& devicePath, std::string& type) = 0;
};

// Parameter elements of a drive's oscilloscope function, appended to the
// drive's device path; the value node is the element + "/data".
inline constexpr const char* OPERATION_MODE = "/P-0-0020.0.0";
inline constexpr const char* LIST_MEASURED_VALUE_1 = "/P-0-0021.0.0";
inline constexpr const char* LIST_MEASURED_VALUE_2 = "/P-0-0022.0.0";
inline constexpr const char* SIGNAL_SELECTION_1 = "/P-0-0023.0.0";
inline constexpr const char* SIGNAL_SELECTION_2 = "/P-0-0024.0.0";
inline constexpr const char* TRIGGER_MASK = "/P-0-0025.0.0";
inline constexpr const char* TRIGGER_SIGNAL = "/P-0-0026.0.0";
inline constexpr const char* TRIGGER_LEVEL = "/P-0-0027.0.0";
inline constexpr const char* CONTROL_WORD = "/P-0-0028.0.0";
inline constexpr const char* STATUS_WORD = "/P-0-0029.0.0";
inline constexpr const char* TRIGGER_EDGE = "/P-0-0030.0.0";
inline constexpr const char* TIME_RESOLUTION = "/P-0-0031.0.0";
inline constexpr const char* SIZE_OF_MEMORY = "/P-0-0032.0.0";
inline constexpr const char* NUM_VALID_MEASURED_VALUE = "/P-0-0033.0.0";
inline constexpr const char* TRIGGER_CONTROL_OFFSET = "/P-0-0035.0.0";
inline constexpr const char* TRIGGER_TIME = "/P-0-0035.0.1";
inline constexpr const char* EXTERNAL_TRIGGER_SIGNAL = "/P-0-0036.0.0";
inline constexpr const char* INTERNAL_TRIGGER_SIGNAL = "/P-0-0037.0.0";
inline constexpr const char* MANUAL_TRIGGER_SIGNAL = "/P-0-0136.0.0";
inline constexpr const char* LIST_MEASURED_VALUE_3 = "/P-0-0145.0.0";
inline constexpr const char* LIST_MEASURED_VALUE_4 = "/P-0-0146.0.0";
inline constexpr const char* SIGNAL_SELECTION_3 = "/P-0-0147.0.0";
inline constexpr const char* SIGNAL_SELECTION_4 = "/P-0-0148.0.0";
inline constexpr const char* SIGNAL_SELECTION_LIST = "/P-0-0149.0.0";
inline constexpr const char* CHANNEL_NUM = "/P-0-0269.0.0";
inline constexpr const char* SIGNAL_SELECTION_5 = "/P-0-0270.0.0";
inline constexpr const char* SIGNAL_SELECTION_6 = "/P-0-0271.0.0";
inline constexpr const char* SIGNAL_SELECTION_7 = "/P-0-0272.0.0";
inline constexpr const char* SIGNAL_SELECTION_8 = "/P-0-0273.0.0";
inline constexpr const char* LIST_MEASURED_VALUE_5 = "/P-0-0274.0.0";
inline constexpr const char* LIST_MEASURED_VALUE_6 = "/P-0-0275.0.0";
inline constexpr const char* LIST_MEASURED_VALUE_7 = "/P-0-0276.0.0";
inline constexpr const char* LIST_MEASURED_VALUE_8 = "/P-0-0277.0.0";
inline constexpr const char* TREND_TIME_RESOLUTION = "/P-0-0279.0.0";
inline constexpr const char* TREND_LIST_MEASURED_VALUE = "/P-0-0280.0.0";
inline constexpr const char* CONTROLLER_TYPE = "/S-0-0140.0.0";
inline constexpr const char* RISINGEDGE = "1";
inline constexpr const char* FALLINGEDGE = "2";
inline constexpr const char* RISINGFALLING = "3";
inline constexpr const char* LEVEL = "4";
inline constexpr const char* DEFAULTLEVEL = "0";
// Three-letter model codes of the two drive families, the first three
// characters of a drive's controller type.
inline const std::vector<std::string> TYPE_ORDIX_DRIVE{"ODC", "ODM", "ODS", "ODK", "ODX", "ODB", "ODE"};
inline const std::vector<std::string> TYPE_TOVRI_DRIVE{"TVC", "TVM", "TVS", "TVK", "TVX", "TVB"};

// The drive command object: a "Drive" instance records through the
// oscilloscope function of its drives, reached as parameter nodes.
// The addresses and values of one configuration step of a drive's
// oscilloscope while it runs.
struct driveTrigger {
  std::string signalAddress;
  std::string signal;
  std::string levelAddress;
  std::string level;
  std::string edgeAddress;
  std::string edge;
  std::string validAddress;
  std::string valid;
};

struct driveBuffer {
  std::string modeAddress;
  std::string mode;
  std::string resolutionAddress;
  std::string resolution;
  std::string sizeAddress;
  std::string size;
};

struct paraStructure {
  std::string address;
  std::string value;
};

class OsciDriveCmd : public IOsciDriveCmd {
 public:
  explicit OsciDriveCmd(IOsciInstance* instance);
  ~OsciDriveCmd() override;
  OsciDriveCmd(const OsciDriveCmd&) = delete;
  OsciDriveCmd& operator=(const OsciDriveCmd&) = delete;
  void InitCmdEventStateMach() override;
  void InitSingleShotCmdEventStateMach() override;
  void InitRepeatCmdEventStateMach() override;
  bool isValidCmdEventStaMchCheck(const BufferTypeEnum& buffer, const OsciStateEnum& state,
                                  const OsciCmdTypeEnum& cmd) override;
  OsciResult executeCmdEventStaMchHandleMap(const BufferTypeEnum& buffer, const OsciStateEnum& state,
                                            const OsciCmdTypeEnum& cmd) override;
  OsciResult createDatalayerClient() override;
  OsciResult getDriveDevicePath(std::unordered_map<std::string, unsigned char>& paths) override;
  OsciResult writeDataAndCheckResult(std::string& address, std::string& value) override;
  OsciResult configChannel(const std::unordered_map<std::string, unsigned char>& paths) override;
  OsciResult configBuffer(const std::unordered_map<std::string, unsigned char>& paths) override;
  OsciResult configTrigger(const std::unordered_map<std::string, unsigned char>& paths) override;
  OsciResult getStatusWord(std::string& word) override;
  OsciResult getControlWord(std::string& word) override;
  OsciResult saveDataToRecChannel() override;
  OsciResult setOsciCmpIf(IOsciComponent* component) override;
  OsciResult clearOsciRecInfo() override;
  OsciResult setOsciRecInfo() override;
  OsciResult deActiveOscilloscope() override;
  OsciResult activeOscilloscope() override;
  OsciResult writeDataToDatalayer(std::string& address, std::string& value) override;
  OsciResult readDataFromDatalayer(std::string& address, std::string& value) override;
  OsciResult getAllAvailableSignalList(std::vector<std::string>& list) override;
  OsciResult saveRepeatDatatoRecChannel() override;
  OsciResult setConfig() override;
  OsciResult recoveryManualTrigger() override;
  void setEntityInfoIf(std::shared_ptr<IOsciEntityInfo> info) override;
  OsciResult checkDriveNodeAvailable() override;
  OsciResult convertAndSaveData(unsigned long triggerTime, unsigned int resolution, const std::string& devicePath,
                                int index, unsigned long postTriggerValues) override;
  OsciResult findControllerType(std::string& devicePath, std::string& type) override;

 private:
  // Tests shorten the waits below.
  friend struct OsciDriveCmdTestAccess;
  // Channels of one drive: the drive has selection parameters for eight.
  static constexpr unsigned MAX_DRIVE_CHANNELS = 8;

  [[gnu::visibility("hidden")]] bool entity(std::string& out);
  [[gnu::visibility("hidden")]] static bool isDriveAddress(const std::string& devicePath);

  IOsciInstance* m_osciInstance;
  OsciCmdEventStaMchMap m_cmdEventStaMchMap;
  comm::datalayer::IClient* m_dlClient = nullptr;
  // The instance's configuration, taken when the object is made.
  std::shared_ptr<IOsciConfig> m_osciCfgIf;
  const std::string m_dataSuffix = "/data";
  IOsciComponent* m_osciCmpIf = nullptr;
  bool m_cfgDone = false;
  bool m_uploadDone = false;
  std::unordered_map<std::string, unsigned char> m_driveDevicePaths;
  std::shared_ptr<IOsciEntityInfo> m_entityInfoIf;
  std::vector<std::string> m_signalSelectionParams;
  std::vector<std::string> m_measuredValueParams;
  std::vector<std::string> m_typeOrdixDrive = TYPE_ORDIX_DRIVE;
  std::vector<std::string> m_typeTovriDrive = TYPE_TOVRI_DRIVE;
  // The client's response time-out, and the pause before an upload.
  uint32_t m_timeoutMs = 2000;
  std::chrono::milliseconds m_uploadPause{100};
};

}  // namespace comm::osci
