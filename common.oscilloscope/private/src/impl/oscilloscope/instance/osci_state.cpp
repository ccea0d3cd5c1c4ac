/*
 * Decides in which operating states a command or a configuration operation may run, checks object
 * names, and holds the state and diagnosis that those decisions depend on. Both permission tables
 * pair a key with a list of states; init() fills them, and single states can be added or removed
 * afterwards. The checks take the state as an argument, so a caller first fetches it with
 * getOPstate(). The state machine guards its fields with one mutex, locked anew in each getter and
 * setter.
 */
#include "comm/osci/osci_state.h"
#include "oscilloscope/instance/osci_utf8.h"

#include <algorithm>
#include <cctype>

namespace comm::osci {

namespace {

// Searches linearly on the member that field points to, so one helper serves both tables. The
// result points into the vector and dangles once the table is assigned anew. If a key had two
// rows, only the first would be found here, while the isCmdAllowed() and isOpAllowed() loops look
// at all rows.
template <typename Row, typename Key>
Row* firstRow(std::vector<Row>& rows, Key key, Key Row::*field) {
  for (auto& row : rows)
    if (row.*field == key) return &row;
  return nullptr;
}

}  // namespace

void OsciCfgCmdCheck::init() {
  // Assigns the whole table, so states added or removed earlier are lost when init() runs again.
  m_rows = {{OSCI_CMD_START, {OSCI_STATE_CONFIGURED, OSCI_STATE_COMPLETE}},
            {OSCI_CMD_STOP, {OSCI_STATE_STARTING, OSCI_STATE_WAIT_TRIGGER, OSCI_STATE_TRIGGERED, OSCI_STATE_CONTINUOUS}},
            {OSCI_CMD_TRIGGER, {OSCI_STATE_WAIT_TRIGGER}},
            {OSCI_CMD_RESET, {OSCI_STATE_RESERVED}}};
}

bool OsciCfgCmdCheck::isCmdAllowed(OsciCmdTypeEnum cmd, OsciStateEnum state) {
  for (const auto& row : m_rows)
    if (row.cmd == cmd && std::find(row.states.begin(), row.states.end(), state) != row.states.end()) return true;
  // A command without a row ends here too: to the caller it looks the same as a state that is not
  // listed.
  return false;
}

OsciResult OsciCfgCmdCheck::getCmdAllowed(OsciCmdTypeEnum cmd, std::vector<OsciStateEnum>& out) {
  auto* row = firstRow(m_rows, cmd, &OSCI_HTTP_CMD_ALLOW_TAG::cmd);
  if (row == nullptr) return ERR_CMD_NO_ROW;
  // Hands out a copy, so changes to it leave the table alone; without a row, out keeps its old
  // content.
  out = row->states;
  return OSCI_OK;
}

OsciResult OsciCfgCmdCheck::addCmdAllowed(OsciCmdTypeEnum cmd, OsciStateEnum state) {
  auto* row = firstRow(m_rows, cmd, &OSCI_HTTP_CMD_ALLOW_TAG::cmd);
  if (row == nullptr) return ERR_CMD_NO_ROW;
  // Keeps each state in the list at most once, so the single erase in rmCmdAllowed() is enough to
  // withdraw it.
  if (std::find(row->states.begin(), row->states.end(), state) != row->states.end()) return ERR_CMD_STATE_PRESENT;
  row->states.push_back(state);
  return OSCI_OK;
}

OsciResult OsciCfgCmdCheck::rmCmdAllowed(OsciCmdTypeEnum cmd, OsciStateEnum state) {
  auto* row = firstRow(m_rows, cmd, &OSCI_HTTP_CMD_ALLOW_TAG::cmd);
  if (row == nullptr) return ERR_CMD_NO_ROW;
  auto it = std::find(row->states.begin(), row->states.end(), state);
  if (it == row->states.end()) return ERR_CMD_STATE_ABSENT;
  row->states.erase(it);
  return OSCI_OK;
}

void OsciCfgOpCheck::init() {
  // Reading is listed for nine states, the other three operations only for unconfigured,
  // configured and complete. In OSCI_STATE_TRIGGERED, for example, a read is allowed and a create
  // is refused.
  m_rows = {{OSCI_OP_READ,
             {OSCI_STATE_RESERVED, OSCI_STATE_UNCONFIGURED, OSCI_STATE_CONFIGURED, OSCI_STATE_COMPLETE,
              OSCI_STATE_STARTING, OSCI_STATE_TRIGGERED, OSCI_STATE_WAIT_TRIGGER, OSCI_STATE_CONTINUOUS,
              OSCI_STATE_UPLOADING}},
            {OSCI_OP_WRITE, {OSCI_STATE_UNCONFIGURED, OSCI_STATE_CONFIGURED, OSCI_STATE_COMPLETE}},
            {OSCI_OP_DELETE, {OSCI_STATE_UNCONFIGURED, OSCI_STATE_CONFIGURED, OSCI_STATE_COMPLETE}},
            {OSCI_OP_CREATE, {OSCI_STATE_UNCONFIGURED, OSCI_STATE_CONFIGURED, OSCI_STATE_COMPLETE}}};
}

bool OsciCfgOpCheck::isOpAllowed(OsciOpTypeEnum op, OsciStateEnum state) {
  for (const auto& row : m_rows)
    if (row.op == op && std::find(row.states.begin(), row.states.end(), state) != row.states.end()) return true;
  return false;
}

OsciResult OsciCfgOpCheck::getOpAllowed(OsciOpTypeEnum op, std::vector<OsciStateEnum>& out) {
  auto* row = firstRow(m_rows, op, &OSCI_HTTP_OP_ALLOW_TAG::op);
  if (row == nullptr) return ERR_OP_NO_ROW;
  out = row->states;
  return OSCI_OK;
}

OsciResult OsciCfgOpCheck::addOpAllowed(OsciOpTypeEnum op, OsciStateEnum state) {
  auto* row = firstRow(m_rows, op, &OSCI_HTTP_OP_ALLOW_TAG::op);
  if (row == nullptr) return ERR_OP_NO_ROW;
  // A state that is already listed counts as success, whereas addCmdAllowed() reports it as an
  // error.
  if (std::find(row->states.begin(), row->states.end(), state) == row->states.end()) row->states.push_back(state);
  return OSCI_OK;
}

OsciResult OsciCfgOpCheck::rmOpAllowed(OsciOpTypeEnum op, OsciStateEnum state) {
  auto* row = firstRow(m_rows, op, &OSCI_HTTP_OP_ALLOW_TAG::op);
  if (row == nullptr) return ERR_OP_NO_ROW;
  auto it = std::find(row->states.begin(), row->states.end(), state);
  // Removing a state that is not listed succeeds as well, unlike in rmCmdAllowed().
  if (it != row->states.end()) row->states.erase(it);
  return OSCI_OK;
}

bool OsciCfgNameCheck::isObjNameValid(std::string& name) {
  // The limit counts bytes, not characters: seven characters of three bytes each make 21 and are
  // refused.
  if (name.empty() || name.size() > 20 || !isWellFormedUtf8(name)) return false;
  const auto first = static_cast<unsigned char>(name[0]);
  // In well-formed text a first byte from 0xC0 up leads a multi-byte character and is accepted as
  // it is. An ASCII start must be a letter, so "a_1" passes while "1a" and "_a" fail.
  if (first < 0xC0) {
    if (first >= 0x80) return false;
    if (!std::isalpha(first)) return false;
  }
  for (size_t i = 1; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte == 0) break;
    // Bytes of multi-byte characters were already checked as UTF-8 above; isalnum() would judge
    // each one alone, and by the locale.
    if (byte & 0x80) continue;
    if (!std::isalnum(byte) && byte != '-' && byte != '_') return false;
  }
  return true;
}

void OsciStateMachine::setMainCode(uint32_t code) {
  std::lock_guard<MutexHelper> lock(m_mutex);
  m_diagnosis.setMainCode(code);
}
void OsciStateMachine::setDetailCode(uint32_t code) {
  std::lock_guard<MutexHelper> lock(m_mutex);
  m_diagnosis.setDetailCode(code);
}
void OsciStateMachine::setDescription(std::string text) {
  std::lock_guard<MutexHelper> lock(m_mutex);
  m_diagnosis.setDynamicDesc(std::move(text));
}
OsciStateEnum OsciStateMachine::getOPstate() {
  std::lock_guard<MutexHelper> lock(m_mutex);
  return m_opState;
}
float OsciStateMachine::getBufferLevel() {
  std::lock_guard<MutexHelper> lock(m_mutex);
  return m_bufferLevel;
}
uint32_t OsciStateMachine::getMainCode() {
  std::lock_guard<MutexHelper> lock(m_mutex);
  return m_diagnosis.getMainCode();
}
uint32_t OsciStateMachine::getDetailCode() {
  std::lock_guard<MutexHelper> lock(m_mutex);
  return m_diagnosis.getDetailCode();
}
std::string OsciStateMachine::getDescription() {
  std::lock_guard<MutexHelper> lock(m_mutex);
  // The returned string is built before the lock is released, so the caller gets a copy that later
  // setters do not touch.
  return m_diagnosis.getDynamicDesc();
}
void OsciStateMachine::setOPstate(OsciStateEnum state) {
  std::lock_guard<MutexHelper> lock(m_mutex);
  m_opState = state;
}
void OsciStateMachine::getStatMachineProp(fbtypes::osciStateFsmFb& record) {
  // No lock is taken here, because each getter takes m_mutex for itself.
  record.opstate = getOPstate();
  record.diagnosis.mainCode = getMainCode();
  record.diagnosis.detailCode = getDetailCode();
  record.diagnosis.dynamicDescription = getDescription();
  record.bufferLevel = getBufferLevel();
}
void OsciStateMachine::setBuffLevel(float level) {
  std::lock_guard<MutexHelper> lock(m_mutex);
  m_bufferLevel = level;
}
void OsciStateMachine::getDiagnosisProp(fbtypes::osciDiagnosisFb& record) {
  record.mainCode = getMainCode();
  record.detailCode = getDetailCode();
  record.dynamicDescription = getDescription();
}
void OsciStateMachine::setDiagnosisProp(fbtypes::osciDiagnosisFb& record) {
  // One lock spans all three writes, so codes and text of one diagnosis go in together. That is
  // why m_diagnosis is used directly and not through the setters, which would lock again.
  std::lock_guard<MutexHelper> lock(m_mutex);
  m_diagnosis.setMainCode(record.mainCode);
  m_diagnosis.setDetailCode(record.detailCode);
  m_diagnosis.setDynamicDesc(record.dynamicDescription);
}

}  // namespace comm::osci
