/*
 * Holds the parts from which an instance configuration is put together, each as an abstract
 * interface with one implementation. The text and enum fields sit behind a mutex in each object,
 * while a time is a single number and gets by with an atomic. Parts refer to each other through
 * shared pointers to the interfaces: a buffer holds two times, and a diagram holds the manager of
 * its views. Because each object locks for itself, two calls in a row are two separate steps, and
 * another thread may change the object between them.
 */
#pragma once
// The parts of one instance configuration: buffer, time, channel, trigger,
// signal kind, diagram and view channel. Each object guards its own fields:
// node threads write them while instance workers read them.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comm/osci/osci_diag.h"
#include "comm/osci/osci_result.h"
#include "comm/osci/osci_state.h"
#include "comm/osci/osci_types.h"

namespace comm::osci {

class IOsciTimeCfg {
 public:
  virtual ~IOsciTimeCfg() = default;
  virtual uint64_t getTimeVal() const = 0;
  virtual void setTimeVal(uint64_t value) = 0;
};

// A time value that threads can read and write without a lock. std::atomic cannot be copied, so
// the copy constructor and the assignment are written by hand; without them the class would not be
// copyable.
class OsciTimeCfg : public IOsciTimeCfg {
 public:
  OsciTimeCfg() = default;
  // Marked explicit so that a bare number does not turn into a time unnoticed, for example in a
  // comparison with operator==.
  explicit OsciTimeCfg(uint64_t value) : m_timeVal(value) {}
  OsciTimeCfg(const OsciTimeCfg& other) : m_timeVal(other.getTimeVal()) {}
  // Passes the value through one load and one store, so assigning an object to itself just writes
  // back what it read.
  OsciTimeCfg& operator=(const OsciTimeCfg& other) {
    setTimeVal(other.getTimeVal());
    return *this;
  }
  // Relaxed order guarantees a whole value and nothing about other memory. A reader that sees a
  // new time must not conclude that other data written before it is visible too.
  uint64_t getTimeVal() const override { return m_timeVal.load(std::memory_order_relaxed); }
  void setTimeVal(uint64_t value) override { m_timeVal.store(value, std::memory_order_relaxed); }
  // Wall clock as 100-ns ticks since 1601-01-01 UTC.
  static uint64_t getFileTimeFromTimespec();
  // Reads the clock once and returns the value that it stored. Calling getTimeVal afterwards
  // instead could return a later value written by another thread. One second is 10,000,000 ticks,
  // so two calls 2 ms apart differ by about 20,000.
  uint64_t getFileTimespecVal() {
    const uint64_t now = getFileTimeFromTimespec();
    setTimeVal(now);
    return now;
  }
  // Loads the two values one after the other, so the result may already be outdated if another
  // thread is writing.
  bool operator==(const OsciTimeCfg& other) const { return getTimeVal() == other.getTimeVal(); }

 private:
  std::atomic<uint64_t> m_timeVal{0};
};

class IOsciBufferCfg {
 public:
  virtual ~IOsciBufferCfg() = default;
  // Gives out a shared time object, not a number. A setTimeVal on such an object returns nothing,
  // whereas setRecordingTime on the buffer has an OsciResult with which it can refuse a value.
  virtual void getRecordingTimeIf(std::shared_ptr<IOsciTimeCfg>& out) = 0;
  virtual void setRecordingTimeIf(std::shared_ptr<IOsciTimeCfg> time) = 0;
  virtual void getRecordingIntervalIf(std::shared_ptr<IOsciTimeCfg>& out) = 0;
  virtual void setRecordingIntervalIf(std::shared_ptr<IOsciTimeCfg> time) = 0;
  virtual BufferTypeEnum getBuffType() = 0;
  virtual void setBuffType(BufferTypeEnum type) = 0;
  virtual OsciResult setRecordingTime(const fbtypes::osciTimeFb& time) = 0;
  virtual OsciResult setRecordingInterval(const fbtypes::osciTimeFb& time) = 0;
  virtual OsciResult getBufferProps(fbtypes::osciBufferFb& record) = 0;
  virtual OsciResult setBufferProps(const fbtypes::osciBufferFb& record) = 0;
  virtual void setEntityInfoIf(std::shared_ptr<IOsciEntityInfo> info) = 0;
  virtual void setCfgLimitation(const ConfigLimitation& limits) = 0;
};

class OsciBufferCfg : public IOsciBufferCfg {
 public:
  void getRecordingTimeIf(std::shared_ptr<IOsciTimeCfg>& out) override;
  void setRecordingTimeIf(std::shared_ptr<IOsciTimeCfg> time) override;
  void getRecordingIntervalIf(std::shared_ptr<IOsciTimeCfg>& out) override;
  void setRecordingIntervalIf(std::shared_ptr<IOsciTimeCfg> time) override;
  BufferTypeEnum getBuffType() override;
  void setBuffType(BufferTypeEnum type) override;
  OsciResult setRecordingTime(const fbtypes::osciTimeFb& time) override;
  OsciResult setRecordingInterval(const fbtypes::osciTimeFb& time) override;
  OsciResult getBufferProps(fbtypes::osciBufferFb& record) override;
  OsciResult setBufferProps(const fbtypes::osciBufferFb& record) override;
  void setEntityInfoIf(std::shared_ptr<IOsciEntityInfo> info) override;
  void setCfgLimitation(const ConfigLimitation& limits) override;

 private:
  std::mutex m_mutex;
  // Each buffer creates its own time objects, so a change in one buffer does not reach another.
  // Both defaults use the same class and unit, which gives 100000000 / 20000 = 5000 intervals in
  // one recording.
  std::shared_ptr<IOsciTimeCfg> m_recordingTime = std::make_shared<OsciTimeCfg>(100000000);
  BufferTypeEnum m_buffType = SINGLE_SHOT;
  std::shared_ptr<IOsciTimeCfg> m_recordingInterval = std::make_shared<OsciTimeCfg>(20000);
  // Null until setEntityInfoIf is called, so code that uses it has to cope with a missing record.
  std::shared_ptr<IOsciEntityInfo> m_entityInfo;
  ConfigLimitation m_cfgLimitation;
};

// Has no setter for the name, so code that holds a channel through this interface cannot rename
// it. Maps such as the one in OsciConfig use the name as their key.
class IOsciChannelCfg {
 public:
  virtual ~IOsciChannelCfg() = default;
  // Text is returned by value here and in the getters below, so the caller's string stays intact
  // when another thread sets a new one.
  virtual std::string getChanName() = 0;
  virtual std::string getChanAlias() = 0;
  virtual std::string getChanSource() = 0;
  virtual std::string getChanDataType() = 0;
  virtual void setChanSource(const std::string& value) = 0;
  virtual void setChanAlias(const std::string& value) = 0;
  virtual void setChanDataType(const std::string& value) = 0;
  virtual ChannelTypeEnum getChanType() = 0;
  virtual void setChanType(ChannelTypeEnum type) = 0;
  virtual std::string getChanUnit() = 0;
  virtual void setChanUnit(const std::string& value) = 0;
  virtual std::string getChanRTDevPath() = 0;
  virtual std::string getChanRealName() = 0;
};

class OsciChannelCfg : public IOsciChannelCfg {
 public:
  // Leaves alias, source, data type and unit empty and the type at CHANNEL_RT, so the caller has
  // to fill in the rest.
  explicit OsciChannelCfg(const std::string& name) : m_chanName(name) {}
  // The first four parameters are all strings, so two of them in the wrong order still compile.
  // Keep to name, alias, source, data type.
  OsciChannelCfg(const std::string& name, const std::string& alias, const std::string& source,
                 const std::string& dataType, ChannelTypeEnum type, const std::string& unit)
      : m_chanName(name), m_chanAlias(alias), m_chanSource(source), m_chanDataType(dataType), m_chanType(type),
        m_chanUnit(unit) {}
  std::string getChanName() override;
  std::string getChanAlias() override;
  std::string getChanSource() override;
  std::string getChanDataType() override;
  void setChanSource(const std::string& value) override;
  void setChanAlias(const std::string& value) override;
  void setChanDataType(const std::string& value) override;
  ChannelTypeEnum getChanType() override;
  void setChanType(ChannelTypeEnum type) override;
  std::string getChanUnit() override;
  void setChanUnit(const std::string& value) override;
  // Neither this path nor the real name has a field of its own, so there is no extra value to keep
  // in step when another field is set.
  std::string getChanRTDevPath() override;
  std::string getChanRealName() override;
  // Available on the class alone. Renaming a channel does not move it in a map that is keyed by
  // name: its entry would stay under the old key, so take it out first and add it again
  // afterwards.
  void setChanName(const std::string& name);

 private:
  // Not recursive: a method that holds it must not call another method of the same object that
  // locks it, or the thread blocks on itself.
  std::mutex m_mutex;
  std::string m_chanName;
  std::string m_chanAlias;
  std::string m_chanSource;
  std::string m_chanDataType;
  ChannelTypeEnum m_chanType = CHANNEL_RT;
  std::string m_chanUnit;
};

class IOsciTriggerCfg {
 public:
  virtual ~IOsciTriggerCfg() = default;
  virtual TriggerTypeEnum getTrigType() = 0;
  virtual void setTrigType(TriggerTypeEnum type) = 0;
  virtual std::string getTrigSource() = 0;
  virtual void setTrigSource(const std::string& value) = 0;
  virtual std::string getTrigName() = 0;
  virtual void setTrigName(const std::string& value) = 0;
  // The level is text, so it can keep the notation in which it was entered. IOsciConfig has checks
  // for decimal, binary and hexadecimal text.
  virtual std::string getTrigLevel() = 0;
  virtual void setTrigLevel(const std::string& value) = 0;
  virtual double getTrigPre() = 0;
  virtual void setTrigPre(double value) = 0;
  // Fills the whole record in one call. Putting it together from the single getters could mix
  // values from before and after a change by another thread.
  virtual void getTriggerProps(fbtypes::osciTriggerFb& record) = 0;
  virtual void setTriggerProps(const fbtypes::osciTriggerFb& record) = 0;
  virtual bool isValidAutoTrigger() = 0;
};

class OsciTriggerCfg : public IOsciTriggerCfg {
 public:
  TriggerTypeEnum getTrigType() override;
  void setTrigType(TriggerTypeEnum type) override;
  std::string getTrigSource() override;
  void setTrigSource(const std::string& value) override;
  std::string getTrigName() override;
  void setTrigName(const std::string& value) override;
  std::string getTrigLevel() override;
  void setTrigLevel(const std::string& value) override;
  double getTrigPre() override;
  void setTrigPre(double value) override;
  void getTriggerProps(fbtypes::osciTriggerFb& record) override;
  void setTriggerProps(const fbtypes::osciTriggerFb& record) override;
  bool isValidAutoTrigger() override;

 private:
  std::mutex m_mutex;
  TriggerTypeEnum m_trigType = TRIG_NONE;
  // Starts as "0" and not as empty text, so a new trigger already has a level that reads as a
  // number.
  std::string m_trigLevel = "0";
  double m_trigPre = 0;
  std::string m_trigSource;
  std::string m_trigName;
};

class IOsciSignalType {
 public:
  virtual ~IOsciSignalType() = default;
  virtual std::string getSignalType() = 0;
  virtual void setSignalType(const std::string& kind) = 0;
};

// A mutex is needed even for this single field: a string cannot be read safely while another
// thread replaces its content.
class OsciSignalType : public IOsciSignalType {
 public:
  std::string getSignalType() override;
  void setSignalType(const std::string& kind) override;

 private:
  std::mutex m_mutex;
  std::string m_signalType = SIGNAL_TYPE_CORE;
};

class IOsciViewChannel {
 public:
  virtual ~IOsciViewChannel() = default;
  virtual std::string getSource() = 0;
  virtual std::string getColor() = 0;
  virtual void setColor(const std::string& value) = 0;
  virtual bool getVisible() = 0;
  virtual void setVisible(bool value) = 0;
  virtual ConnectionTypeEnum getConnType() = 0;
  virtual void setConnType(ConnectionTypeEnum value) = 0;
};

class OsciViewChannel : public IOsciViewChannel {
 public:
  explicit OsciViewChannel(const std::string& source) : m_source(source) {}
  std::string getSource() override;
  std::string getColor() override;
  void setColor(const std::string& value) override;
  bool getVisible() override;
  void setVisible(bool value) override;
  ConnectionTypeEnum getConnType() override;
  void setConnType(ConnectionTypeEnum value) override;
  // Not in IOsciViewChannel, so a view's source is fixed for code that holds it through the
  // interface.
  void setSource(const std::string& value);

 private:
  std::mutex m_mutex;
  std::string m_source;
  std::string m_color;
  // A new view is shown with the default connection until a setter says otherwise.
  bool m_visible = true;
  ConnectionTypeEnum m_connType = CONNECTION_DEFAULT;
};

class IOsciViewsMng {
 public:
  virtual ~IOsciViewsMng() = default;
  virtual std::vector<std::string> getViews() = 0;
  virtual OsciResult createView(std::string name) = 0;
  virtual OsciResult createView(fbtypes::osciViewChnnFb record) = 0;
  virtual OsciResult deleteView(std::string name) = 0;
  virtual OsciResult deleteAllViews() = 0;
  virtual OsciResult getViewProp(std::string name, fbtypes::osciViewChnnFb& out) = 0;
  virtual void getAllViewsProps(std::vector<fbtypes::osciViewChnnFb>& out) = 0;
  virtual OsciResult getViewIf(std::string name, std::shared_ptr<IOsciViewChannel>& out) = 0;
  // The name is a non-const reference, so a literal or temporary string cannot be passed, and the
  // caller's string may be changed.
  virtual OsciResult setViewProp(std::string& name, fbtypes::osciViewChnnFb& record) = 0;
  virtual bool isViewNameValid(const std::string& name) = 0;
  virtual bool isViewExisted(std::string name) = 0;
  virtual void setEntityInfoIf(std::shared_ptr<IOsciEntityInfo> info) = 0;
};

class IOsciDiagramCfg {
 public:
  virtual ~IOsciDiagramCfg() = default;
  virtual std::string getDiagName() = 0;
  virtual void getDiagViewsMng(std::shared_ptr<IOsciViewsMng>& out) = 0;
  virtual void setDiagViewsMng(std::shared_ptr<IOsciViewsMng> manager) = 0;
  virtual std::vector<std::string> getDiagramViews() = 0;
  virtual OsciResult createViewchan(const fbtypes::osciViewChnnFb& record) = 0;
  virtual OsciResult deleteViewchan(const std::string& view) = 0;
  virtual OsciResult deleteAllViewchans() = 0;
  virtual OsciResult setViewchan(const std::string& view, const fbtypes::osciViewChnnFb& record) = 0;
  virtual OsciResult getViewchanProp(const std::string& view, fbtypes::osciViewChnnFb& out) = 0;
  virtual OsciResult getEntityInfoIf(std::shared_ptr<IOsciEntityInfo>& out) = 0;
};

// A diagram consists of a name and a replaceable manager that holds its views.
class OsciDiagramCfg : public IOsciDiagramCfg {
 public:
  OsciDiagramCfg(const std::string& name, std::shared_ptr<IOsciStateMachine> stateRecord);
  std::string getDiagName() override;
  void getDiagViewsMng(std::shared_ptr<IOsciViewsMng>& out) override;
  void setDiagViewsMng(std::shared_ptr<IOsciViewsMng> manager) override;
  std::vector<std::string> getDiagramViews() override;
  OsciResult createViewchan(const fbtypes::osciViewChnnFb& record) override;
  OsciResult deleteViewchan(const std::string& view) override;
  OsciResult deleteAllViewchans() override;
  OsciResult setViewchan(const std::string& view, const fbtypes::osciViewChnnFb& record) override;
  OsciResult getViewchanProp(const std::string& view, fbtypes::osciViewChnnFb& out) override;
  OsciResult getEntityInfoIf(std::shared_ptr<IOsciEntityInfo>& out) override;
  void setDiagName(const std::string& name);
  bool isViewExisted(const std::string& view);
  OsciResult getAllViewchansProps(std::vector<fbtypes::osciViewChnnFb>& out);

 private:
  // Returns the pointer by value, so a method can work with the manager without holding m_mutex,
  // and the manager stays alive even if setDiagViewsMng replaces it in the meantime.
  std::shared_ptr<IOsciViewsMng> views();
  std::mutex m_mutex;
  std::string m_diagName;
  std::shared_ptr<IOsciViewsMng> m_diagViewsMng;
  std::shared_ptr<IOsciStateMachine> m_stateMachine;
  std::shared_ptr<IOsciEntityInfo> m_entityInfo;
};

}  // namespace comm::osci
