/*
 * Decides whether two recorded values are the same and maintains a list of channel names. Adding
 * and removing both search the list by exact name first, so these methods never store a name
 * twice. Adding a known name or removing an unknown one leaves the list as it was and shows only
 * in the trace, since neither method returns a result.
 */
#include "comm/osci/osci_recorder.h"

#include <algorithm>
#include <cstring>

namespace comm::osci {

namespace {
// The record information's traces name it as their source.
constexpr const char* REC_INFO_SOURCE = "src/impl/oscilloscope/recorder/recosci/osci_rec_info";
}  // namespace

// The time is compared first, so equal data taken at different times counts as different. Types
// must match as well: an integer 1 and a floating-point 1 are unequal.
bool OsciRecValue::operator==(const OsciRecValue& other) const {
  if (m_timeCfg.getTimeVal() != other.m_timeCfg.getTimeVal()) return false;
  if (this == &other) return true;
  if (m_recVal.getType() != other.m_recVal.getType()) return false;
  if (comm::datalayer::Variant::isBufferType(m_recVal.getType())) {
    if (m_recVal.getSize() != other.m_recVal.getSize()) return false;
    // Two empty buffers are equal; returning here keeps memcmp away from data pointers that may be
    // null.
    if (m_recVal.getSize() == 0) return true;
    return std::memcmp(m_recVal.getData(), other.m_recVal.getData(), m_recVal.getSize()) == 0;
  }
  return m_recVal.getValueWord() == other.m_recVal.getValueWord();
}

bool OsciRecInfo::isChanExist(std::string& name) {
  return std::find(m_instChannels.begin(), m_instChannels.end(), name) != m_instChannels.end();
}

void OsciRecInfo::addChannel(std::string name) {
  if (isChanExist(name)) {
    writeTrace(TRACE_CODE_ERROR, REC_INFO_SOURCE, __func__, __LINE__, "channel already existed! name: %s",
               name.c_str());
    return;
  }
  m_instChannels.push_back(name);
  writeTrace(TRACE_CODE_MESSAGE, REC_INFO_SOURCE, __func__, __LINE__, "add new channel with name: %s",
             name.c_str());
}

void OsciRecInfo::rmvChannel(std::string& name) {
  auto it = std::find(m_instChannels.begin(), m_instChannels.end(), name);
  if (it == m_instChannels.end()) {
    writeTrace(TRACE_CODE_MESSAGE, REC_INFO_SOURCE, __func__, __LINE__,
               "channel not existed, just retrun name: %s", name.c_str());
    return;
  }
  m_instChannels.erase(it);
  writeTrace(TRACE_CODE_MESSAGE, REC_INFO_SOURCE, __func__, __LINE__,
             "rmvChannel new channel with name: %s", name.c_str());
}

}  // namespace comm::osci
