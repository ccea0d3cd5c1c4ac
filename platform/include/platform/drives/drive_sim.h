#pragma once
// Drive parameter nodes as a drive's firmware serves them below
// "devices/drives/<drive>/<parameter>/data" (and ".../max"): texts from a
// table, written and read back. A parameter can be told to refuse, to
// answer late, to answer a value that is no text, or to keep a written
// value in another form.

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/iprovider_node.h"

namespace platform::drives {

class DriveSim {
 public:
  enum class Fault { None, Refuse, Late, NotText, KeepOtherForm };

  // Serves through a provider of `factory` on `connection`.
  DriveSim(comm::datalayer::IDataLayerFactory* factory, const std::string& connection);
  ~DriveSim();
  DriveSim(const DriveSim&) = delete;
  DriveSim& operator=(const DriveSim&) = delete;

  bool start();
  void stop();

  // A drive with its controller type text and the default parameter table.
  void addDrive(const std::string& name, const std::string& controllerType);
  // parameter without leading "/", e.g. "P-0-0020.0.0".
  void setParameter(const std::string& drive, const std::string& parameter, const std::string& text);
  std::string parameter(const std::string& drive, const std::string& parameter);
  void setMax(const std::string& drive, const std::string& parameter, const std::string& text);
  void setFault(const std::string& drive, const std::string& parameter, Fault fault);
  // How late a Late parameter answers.
  void setLateness(std::chrono::milliseconds late);
  std::vector<std::string> writes();
  // The drive's oscilloscope function: a control word "...0001" arms it
  // (status "...0.0011"); a trigger event (the manual trigger parameter
  // set, or fireTrigger) marks it triggered ("...0.1101"); completeRecording
  // fills the value lists of the selected signals, the trigger time, status
  // "...1.1100" and clears the control word. A manual trigger records at once.
  void fireTrigger(const std::string& drive);
  void completeRecording(const std::string& drive);
  uint64_t recordings();

 private:
  class Node;
  bool split(const std::string& address, std::string& drive, std::string& parameter, std::string& leaf);
  void read(const std::string& address, const comm::datalayer::IProviderNode::ResponseCallback& callback);
  void write(const std::string& address, const comm::datalayer::Variant* value,
             const comm::datalayer::IProviderNode::ResponseCallback& callback);
  void browse(const std::string& address, const comm::datalayer::IProviderNode::ResponseCallback& callback);

  struct Drive {
    std::map<std::string, std::string> values;
    std::map<std::string, std::string> max;
    std::map<std::string, Fault> faults;
  };
  comm::datalayer::IProvider* m_provider = nullptr;
  Node* m_node = nullptr;
  std::mutex m_mutex;
  std::map<std::string, Drive> m_drives;
  std::vector<std::string> m_writes;
  std::chrono::milliseconds m_late{2500};
  // Late answers, joined at stop before the provider goes.
  std::vector<std::thread> m_lateAnswers;
  uint64_t m_recordings = 0;
  void record(Drive& drive);  // under m_mutex
};

}  // namespace platform::drives
