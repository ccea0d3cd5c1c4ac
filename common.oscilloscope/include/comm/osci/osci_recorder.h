/*
 * Stores recorded data in nested containers: a channel holds slices, a slice holds samples, and a
 * sample pairs a variant with a timestamp. The accessors for slices and samples return references
 * to the stored vectors, so callers can fill and edit them in place, whereas the setters copy.
 * Nothing here locks, so threads that share these objects have to synchronise outside.
 */
#pragma once
// Recorded samples: a value with its timestamp, slices of values, recorded
// channels of slices, and the record information of an instance.

#include <cstdint>
#include <string>
#include <vector>

#include "comm/datalayer/variant.h"
#include "comm/osci/osci_elements.h"

namespace comm::osci {

// One sample.
class OsciRecValue {
 public:
  // The copy and move operations are spelled out because a declared destructor suppresses the
  // implicit moves; without them, moving a sample would silently copy its variant.
  OsciRecValue() = default;
  virtual ~OsciRecValue() = default;
  OsciRecValue(const OsciRecValue&) = default;
  OsciRecValue& operator=(const OsciRecValue&) = default;
  OsciRecValue(OsciRecValue&&) = default;
  OsciRecValue& operator=(OsciRecValue&&) = default;
  virtual OsciTimeCfg getTimeCfg() const { return m_timeCfg; }
  // Timestamp := the current wall-clock time.
  virtual void setTimeCfg() { m_timeCfg.setTimeVal(OsciTimeCfg::getFileTimeFromTimespec()); }
  virtual comm::datalayer::Variant getRecVal() const { return m_recVal; }
  virtual void setRecVal(const comm::datalayer::Variant& value) {
    if (&value != &m_recVal) m_recVal = value;
  }
  // Stores a given time, where setTimeCfg() takes the clock's; whichever is called last determines
  // the timestamp.
  void setTimeRec(const uint64_t& timestamp) { m_timeCfg.setTimeVal(timestamp); }
  bool operator==(const OsciRecValue& other) const;

 private:
  OsciTimeCfg m_timeCfg;
  comm::datalayer::Variant m_recVal;
};

class OsciRecSlice {
 public:
  // The first 2048 samples are appended without reallocation, so references into the vector hold
  // until sample 2049. A copy of the slice need not have this reserve.
  OsciRecSlice() { m_sliceVal.reserve(2048); }
  virtual ~OsciRecSlice() = default;
  OsciRecSlice(const OsciRecSlice&) = default;
  OsciRecSlice& operator=(const OsciRecSlice&) = default;
  OsciRecSlice(OsciRecSlice&&) = default;
  OsciRecSlice& operator=(OsciRecSlice&&) = default;
  virtual std::vector<OsciRecValue>& getSliceVal() { return m_sliceVal; }
  virtual void setSliceVal(std::vector<OsciRecValue>& values) { m_sliceVal = values; }
  virtual comm::datalayer::VariantType getSliceType() { return m_sliceType; }
  virtual void setSliceType(comm::datalayer::VariantType type) { m_sliceType = type; }
  // Drops the samples but keeps the vector's capacity for refilling. The slice type stays as it
  // was, so set it again if the next samples differ.
  virtual void clearRecVal() { m_sliceVal.clear(); }

 private:
  std::vector<OsciRecValue> m_sliceVal;
  comm::datalayer::VariantType m_sliceType = comm::datalayer::VariantType::UNKNOWN;
};

class OsciRecChannel {
 public:
  // Reserves room for the slice objects only; each slice allocates its own samples. With 1024
  // slices of 2048 samples, a channel holds 2,097,152 samples.
  explicit OsciRecChannel(const std::string& name) : m_chanName(name) { m_chnnSlices.reserve(1024); }
  virtual ~OsciRecChannel() = default;
  OsciRecChannel(const OsciRecChannel&) = default;
  OsciRecChannel& operator=(const OsciRecChannel&) = default;
  OsciRecChannel(OsciRecChannel&&) = default;
  OsciRecChannel& operator=(OsciRecChannel&&) = default;
  virtual std::vector<OsciRecSlice>& getChnnSlices() { return m_chnnSlices; }
  virtual std::string getChanName() { return m_chanName; }
  virtual void clearChnnRecSlice() { m_chnnSlices.clear(); }
  void setChnnSlices(std::vector<OsciRecSlice>& slices) { m_chnnSlices = slices; }
  // Copies the slice with all its samples, so the caller may clear and refill its own. Growth past
  // the capacity invalidates references obtained from getChnnSlices().
  void addChnnSlices(OsciRecSlice& slice) { m_chnnSlices.push_back(slice); }

 private:
  std::string m_chanName;
  std::vector<OsciRecSlice> m_chnnSlices;
};

class OsciRecInfo {
 public:
  virtual ~OsciRecInfo() = default;
  virtual uint64_t getTriggerTime() { return m_triggerTime.getTimeVal(); }
  virtual std::vector<std::string> getInstChannels() { return m_instChannels; }
  void setTriggerTime(uint64_t time) { m_triggerTime.setTimeVal(time); }
  uint64_t getCurTime() { return OsciTimeCfg::getFileTimeFromTimespec(); }
  bool isChanExist(std::string& name);
  void addChannel(std::string name);
  void rmvChannel(std::string& name);
  // Empties the channel list only; the trigger time remains until setTriggerTime() replaces it.
  void rmvChannelsAll() { m_instChannels.clear(); }

 private:
  OsciTimeCfg m_triggerTime;
  std::vector<std::string> m_instChannels;
};

}  // namespace comm::osci
