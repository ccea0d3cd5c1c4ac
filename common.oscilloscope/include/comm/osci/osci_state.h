/*
 * Holds the state of an instance together with the tables that say which commands and operations
 * fit which states. A caller reads the state from the record and passes it to a table, which knows
 * no record itself and can judge any state given to it. The record also carries the buffer level
 * and the diagnosis. The record locks its members, but the tables have no lock: change their rows
 * only while no other thread checks them.
 */
#pragma once
// Permission tables, the object-name rule and the state record of one
// instance.

#include <atomic>
#include <string>
#include <vector>

#include "comm/osci/osci_diag.h"
#include "comm/osci/osci_result.h"
#include "comm/osci/osci_types.h"

namespace comm::osci {

struct OSCI_HTTP_CMD_ALLOW_TAG {
  OsciCmdTypeEnum cmd;
  std::vector<OsciStateEnum> states;
};

struct OSCI_HTTP_OP_ALLOW_TAG {
  OsciOpTypeEnum op;
  std::vector<OsciStateEnum> states;
};

class OsciCfgCmdCheck {
 public:
  // init() is private and not virtual, so a derived class cannot replace the initial rows; it can
  // only adjust them afterwards with addCmdAllowed() and rmCmdAllowed().
  OsciCfgCmdCheck() { init(); }
  virtual ~OsciCfgCmdCheck() = default;
  virtual bool isCmdAllowed(OsciCmdTypeEnum cmd, OsciStateEnum state);
  virtual OsciResult getCmdAllowed(OsciCmdTypeEnum cmd, std::vector<OsciStateEnum>& out);
  virtual OsciResult addCmdAllowed(OsciCmdTypeEnum cmd, OsciStateEnum state);
  virtual OsciResult rmCmdAllowed(OsciCmdTypeEnum cmd, OsciStateEnum state);

 private:
  void init();
  std::vector<OSCI_HTTP_CMD_ALLOW_TAG> m_rows;
};

class OsciCfgOpCheck {
 public:
  OsciCfgOpCheck() { init(); }
  virtual ~OsciCfgOpCheck() = default;
  virtual bool isOpAllowed(OsciOpTypeEnum op, OsciStateEnum state);
  virtual OsciResult getOpAllowed(OsciOpTypeEnum op, std::vector<OsciStateEnum>& out);
  virtual OsciResult addOpAllowed(OsciOpTypeEnum op, OsciStateEnum state);
  virtual OsciResult rmOpAllowed(OsciOpTypeEnum op, OsciStateEnum state);

 private:
  void init();
  // The rows belong to this object: a change made with addOpAllowed() is seen by everyone who
  // shares the table, but not by a second OsciCfgOpCheck.
  std::vector<OSCI_HTTP_OP_ALLOW_TAG> m_rows;
};

class OsciCfgNameCheck {
 public:
  // Static, so no table or record is needed. The non-const reference demands a named string; a
  // literal or temporary does not compile.
  static bool isObjNameValid(std::string& name);
};

// A plain holder without a lock, kept by the state record behind its own mutex. The text is
// returned by value, so it stays valid after that mutex is released.
class OsciDiagnosis {
 public:
  virtual ~OsciDiagnosis() = default;
  virtual std::string getDynamicDesc() { return m_dynamicDesc; }
  virtual void setDynamicDesc(std::string text) { m_dynamicDesc = std::move(text); }
  virtual uint32_t getMainCode() { return m_mainCode; }
  virtual void setMainCode(uint32_t code) { m_mainCode = code; }
  virtual uint32_t getDetailCode() { return m_detailCode; }
  virtual void setDetailCode(uint32_t code) { m_detailCode = code; }

 private:
  uint32_t m_mainCode = 0;
  uint32_t m_detailCode = 0;
  std::string m_dynamicDesc;
};

class IOsciStateMachine {
 public:
  virtual ~IOsciStateMachine() = default;
  virtual void setMainCode(uint32_t code) = 0;
  virtual void setDetailCode(uint32_t code) = 0;
  virtual void setDescription(std::string text) = 0;
  virtual OsciStateEnum getOPstate() = 0;
  virtual float getBufferLevel() = 0;
  virtual uint32_t getMainCode() = 0;
  virtual uint32_t getDetailCode() = 0;
  virtual std::string getDescription() = 0;
  // Returns nothing, so a refusal could not be reported: whether a command fits the state has to
  // be asked of the tables beforehand.
  virtual void setOPstate(OsciStateEnum state) = 0;
  // Fills the record in one call, whereas separate getter calls can straddle a worker's write and
  // combine values of two moments.
  virtual void getStatMachineProp(fbtypes::osciStateFsmFb& record) = 0;
  virtual void setBuffLevel(float level) = 0;
  virtual void getDiagnosisProp(fbtypes::osciDiagnosisFb& record) = 0;
  // Hands over the diagnosis as one record. With setMainCode() followed by setDetailCode(), a
  // reader in between sees the new main code beside the old detail code.
  virtual void setDiagnosisProp(fbtypes::osciDiagnosisFb& record) = 0;
};

// Every member is read by node threads while workers write it: all of it
// stays under the record's lock.
class OsciStateMachine : public IOsciStateMachine {
 public:
  void setMainCode(uint32_t code) override;
  void setDetailCode(uint32_t code) override;
  void setDescription(std::string text) override;
  OsciStateEnum getOPstate() override;
  float getBufferLevel() override;
  uint32_t getMainCode() override;
  uint32_t getDetailCode() override;
  std::string getDescription() override;
  void setOPstate(OsciStateEnum state) override;
  void getStatMachineProp(fbtypes::osciStateFsmFb& record) override;
  void setBuffLevel(float level) override;
  void getDiagnosisProp(fbtypes::osciDiagnosisFb& record) override;
  void setDiagnosisProp(fbtypes::osciDiagnosisFb& record) override;

 private:
  // A new record starts unconfigured, with level 0 and both diagnosis codes 0, so node threads can
  // read it before a worker has written anything.
  OsciStateEnum m_opState = OSCI_STATE_UNCONFIGURED;
  float m_bufferLevel = 0;
  OsciDiagnosis m_diagnosis;
  MutexHelper m_mutex;
};

}  // namespace comm::osci
