/*
 * Simulates a set of drives behind a data-layer provider, keeping each drive's parameters as text
 * in maps. Client requests arrive at an inner node, which forwards browse, read and write to the
 * simulator, while test code calls the public setters and getters directly; both sides share the
 * maps under one mutex. Writes to certain parameters also drive a small recording state machine,
 * off to armed to triggered to done, whose last step fills the result lists. Nodes must be
 * registered before the provider starts, and delayed answers are joined before it stops.
 */
#include "platform/drives/drive_sim.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace platform::drives {

namespace dl = comm::datalayer;
using Callback = dl::IProviderNode::ResponseCallback;

namespace {
constexpr const char* ROOT = "devices/drives";
constexpr const char* WORD_ON = "0000.0000.0000.0001";
constexpr const char* WORD_OFF = "0000.0000.0000.0000";
constexpr const char* STATUS_OFF = "0000.0000.0000.0000";
constexpr const char* STATUS_ARMED = "0000.0000.0000.0011";
constexpr const char* STATUS_TRIGGERED = "0000.0000.0000.1101";
constexpr const char* STATUS_DONE = "0000.0000.0001.1100";
}  // namespace

// Adapter from provider callbacks to the simulator. It holds no state beyond a plain pointer, so
// the simulator has to outlive it; create, remove and metadata requests are answered as
// unsupported, so no request is left without a response.
class DriveSim::Node : public dl::IProviderNode {
 public:
  explicit Node(DriveSim* sim) : m_sim(sim) {}
  void onCreate(const std::string&, const dl::Variant*, const ResponseCallback& cb) override {
    cb(dl::DL_UNSUPPORTED, nullptr);
  }
  void onRemove(const std::string&, const ResponseCallback& cb) override { cb(dl::DL_UNSUPPORTED, nullptr); }
  void onBrowse(const std::string& address, const ResponseCallback& cb) override { m_sim->browse(address, cb); }
  void onRead(const std::string& address, const dl::Variant*, const ResponseCallback& cb) override {
    m_sim->read(address, cb);
  }
  void onWrite(const std::string& address, const dl::Variant* data, const ResponseCallback& cb) override {
    m_sim->write(address, data, cb);
  }
  void onMetadata(const std::string&, const ResponseCallback& cb) override { cb(dl::DL_UNSUPPORTED, nullptr); }

 private:
  DriveSim* m_sim;
};

DriveSim::DriveSim(dl::IDataLayerFactory* factory, const std::string& connection) {
  // With a null factory the provider is not created here, and start() relies on a null provider to
  // report failure.
  if (factory != nullptr) m_provider = factory->createProvider(connection);
  m_node = new Node(this);
}

DriveSim::~DriveSim() {
  stop();
  // The provider goes first because it was handed the node as its handler; deleting the node
  // earlier would leave it a dangling pointer.
  delete m_provider;
  delete m_node;
}

bool DriveSim::start() {
  if (m_provider == nullptr) return false;
  // The first two patterns serve browsing of the root and of one drive, the last two serve the
  // value and the upper limit of a parameter. One failed registration ends the start, and patterns
  // registered before it are not withdrawn here.
  for (const char* pattern : {"devices/drives", "devices/drives/*", "devices/drives/*/*/data", "devices/drives/*/*/max"})
    if (m_provider->registerNode(pattern, m_node) != dl::DL_OK) return false;
  return m_provider->start() == dl::DL_OK;
}

void DriveSim::stop() {
  // The threads are moved out under the lock but joined outside it, so other calls are not blocked
  // for as long as an answer sleeps. Joining before the provider stops lets the pending callbacks
  // run while it is still up.
  std::vector<std::thread> late;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    late.swap(m_lateAnswers);
  }
  for (auto& t : late) t.join();
  if (m_provider != nullptr) m_provider->stop();
}

void DriveSim::addDrive(const std::string& name, const std::string& controllerType) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Adding a name that already exists resets only the entries below; its other values, limits and
  // faults stay.
  Drive& drive = m_drives[name];
  drive.values["S-0-0140.0.0"] = controllerType;
  drive.values["P-0-0149.0.0"] = "S-0-0051.0.0 S-0-0040.0.0 S-0-0084.0.0 P-0-0049.0.0";
  drive.values["P-0-0032.0.0"] = "512";
  drive.max["P-0-0032.0.0"] = "8192";
}

void DriveSim::setParameter(const std::string& drive, const std::string& parameter, const std::string& text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Creates the drive if it is unknown. Unlike a client write, this skips faults, the write log
  // and the recording states, so setting a control word here arms nothing.
  m_drives[drive].values[parameter] = text;
}

// Returns an empty string for an unknown drive, an unknown parameter and a stored empty value
// alike. It uses find, so asking does not create entries.
std::string DriveSim::parameter(const std::string& drive, const std::string& parameter) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_drives.find(drive);
  if (found == m_drives.end()) return {};
  auto value = found->second.values.find(parameter);
  return value == found->second.values.end() ? std::string() : value->second;
}

void DriveSim::setMax(const std::string& drive, const std::string& parameter, const std::string& text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_drives[drive].max[parameter] = text;
}

void DriveSim::setFault(const std::string& drive, const std::string& parameter, Fault fault) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_drives[drive].faults[parameter] = fault;
}

void DriveSim::setLateness(std::chrono::milliseconds late) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_late = late;
}

std::vector<std::string> DriveSim::writes() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_writes;
}

// Cuts an address into its three parts at the first and last slash after the root.
// "devices/drives/X/S-0-0140.0.0/data" gives "X", "S-0-0140.0.0" and "data";
// "devices/drives/X/data" has a single slash left, so first equals last and it is rejected. The
// outputs are untouched on failure.
bool DriveSim::split(const std::string& address, std::string& drive, std::string& parameter, std::string& leaf) {
  const std::string prefix = std::string(ROOT) + "/";
  if (address.rfind(prefix, 0) != 0) return false;
  const std::string rest = address.substr(prefix.size());
  const size_t first = rest.find('/');
  const size_t last = rest.rfind('/');
  if (first == std::string::npos || first == last) return false;
  drive = rest.substr(0, first);
  parameter = rest.substr(first + 1, last - first - 1);
  leaf = rest.substr(last + 1);
  return true;
}

void DriveSim::browse(const std::string& address, const Callback& callback) {
  std::vector<std::string> names;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (address == ROOT) {
      for (const auto& [name, drive] : m_drives) names.push_back(name);
    } else {
      // The extra 1 skips the slash after the root, leaving the bare drive name.
      const std::string drive = address.substr(std::string(ROOT).size() + 1);
      auto found = m_drives.find(drive);
      if (found == m_drives.end()) return callback(dl::DL_INVALID_ADDRESS, nullptr);
      for (const auto& [name, value] : found->second.values) names.push_back(name);
    }
  }
  dl::Variant value;
  value.setValue(names);
  callback(dl::DL_OK, &value);
}

void DriveSim::read(const std::string& address, const Callback& callback) {
  std::string drive, parameter, leaf;
  if (!split(address, drive, parameter, leaf)) return callback(dl::DL_INVALID_ADDRESS, nullptr);
  Fault fault = Fault::None;
  std::string text;
  std::chrono::milliseconds late{0};
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_drives.find(drive);
    if (found == m_drives.end()) return callback(dl::DL_INVALID_ADDRESS, nullptr);
    // Only "max" selects the limits; another leaf falls back to the values. The fault found below
    // is keyed by parameter alone, so it applies to both.
    auto& table = leaf == "max" ? found->second.max : found->second.values;
    auto value = table.find(parameter);
    // A parameter without an entry is an invalid address even if a fault is set for it, since this
    // check comes first.
    if (value == table.end()) return callback(dl::DL_INVALID_ADDRESS, nullptr);
    text = value->second;
    auto f = found->second.faults.find(parameter);
    if (f != found->second.faults.end()) fault = f->second;
    // Copied together with the text under the lock, so the answer reflects the moment of the
    // request, not later changes.
    late = m_late;
  }
  if (fault == Fault::Refuse) return callback(dl::DL_INVALID_VALUE, nullptr);
  if (fault == Fault::Late) {
    // Answers after the client gave up, from a thread of its own.
    std::lock_guard<std::mutex> lock(m_mutex);
    // Captures by value because these locals are gone when the thread wakes. The thread is kept so
    // that stop() can join it.
    m_lateAnswers.emplace_back([callback, text, late] {
      std::this_thread::sleep_for(late);
      dl::Variant value;
      value.setValue(text);
      callback(dl::DL_OK, &value);
    });
    return;
  }
  dl::Variant value;
  if (fault == Fault::NotText) {
    // An integer instead of a string, to exercise clients that expect text.
    value.setValue(int32_t{42});
  } else {
    value.setValue(text);
  }
  callback(dl::DL_OK, &value);
}

void DriveSim::write(const std::string& address, const dl::Variant* data, const Callback& callback) {
  std::string drive, parameter, leaf;
  if (!split(address, drive, parameter, leaf) || leaf != "data") return callback(dl::DL_INVALID_ADDRESS, nullptr);
  // The value is checked before the address is looked up, so a non-string sent to an unknown drive
  // reports a type mismatch.
  if (data == nullptr || data->getType() != dl::VariantType::STRING || data->getString() == nullptr)
    return callback(dl::DL_TYPE_MISMATCH, nullptr);
  std::string text = data->getString();
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_drives.find(drive);
  if (found == m_drives.end()) return callback(dl::DL_INVALID_ADDRESS, nullptr);
  auto f = found->second.faults.find(parameter);
  const Fault fault = f == found->second.faults.end() ? Fault::None : f->second;
  if (fault == Fault::Refuse) return callback(dl::DL_INVALID_VALUE, nullptr);
  // A drive that keeps a number without its leading zeros, say.
  if (fault == Fault::KeepOtherForm) {
    // "0512" becomes "512.0"; a text of only zeros, or an empty one, becomes "0.0".
    const size_t nonZero = text.find_first_not_of('0');
    text = nonZero == std::string::npos ? "0" : text.substr(nonZero);
    text += ".0";
  }
  Drive& target = found->second;
  target.values[parameter] = text;
  // Logs the text as stored, after any change of form; refused writes return earlier and do not
  // appear.
  m_writes.push_back(address + "=" + text);
  const std::string status = target.values["P-0-0029.0.0"];
  // Arming is possible only from these states, an empty status meaning that none was set yet.
  // Switching on while armed or triggered changes nothing, whereas switching off returns to the
  // off status from every state.
  const bool idle = status.empty() || status == STATUS_OFF || status == STATUS_DONE;
  if (parameter == "P-0-0028.0.0") {
    if (text == WORD_ON && idle) target.values["P-0-0029.0.0"] = STATUS_ARMED;
    if (text == WORD_OFF) target.values["P-0-0029.0.0"] = STATUS_OFF;
  }
  // Goes from armed straight to done, without the triggered status that fireTrigger() sets and
  // completeRecording() waits for.
  if (parameter == "P-0-0136.0.0" && text == WORD_ON && status == STATUS_ARMED) record(target);
  callback(dl::DL_OK, nullptr);
}

// Has an effect only on an armed drive; unknown drives are ignored.
void DriveSim::fireTrigger(const std::string& drive) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_drives.find(drive);
  if (found != m_drives.end() && found->second.values["P-0-0029.0.0"] == STATUS_ARMED)
    found->second.values["P-0-0029.0.0"] = STATUS_TRIGGERED;
}

void DriveSim::completeRecording(const std::string& drive) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_drives.find(drive);
  if (found != m_drives.end() && found->second.values["P-0-0029.0.0"] == STATUS_TRIGGERED) record(found->second);
}

uint64_t DriveSim::recordings() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_recordings;
}

// Fills the result lists and moves the drive to done. Callers must already hold the mutex, which
// is not recursive, so locking here would deadlock.
void DriveSim::record(Drive& drive) {
  static const char* const selections[] = {"P-0-0023.0.0", "P-0-0024.0.0", "P-0-0147.0.0", "P-0-0148.0.0",
                                           "P-0-0270.0.0", "P-0-0271.0.0", "P-0-0272.0.0", "P-0-0273.0.0"};
  static const char* const lists[] = {"P-0-0021.0.0", "P-0-0022.0.0", "P-0-0145.0.0", "P-0-0146.0.0",
                                      "P-0-0274.0.0", "P-0-0275.0.0", "P-0-0276.0.0", "P-0-0277.0.0"};
  long size = std::strtol(drive.values["P-0-0032.0.0"].c_str(), nullptr, 10);
  // Text that is no number parses as 0 and gets 16 samples, as does a size above 100000, which
  // bounds the work done under the lock.
  if (size <= 0 || size > 100000) size = 16;
  for (int k = 0; k < 8; ++k) {
    const std::string signal = drive.values[selections[k]];
    // A skipped channel keeps the list from an earlier recording. Selections and lists are paired
    // by index, so both arrays must stay in the same order.
    if (signal.empty() || signal == "S-0-0000.0.0") continue;
    // A generated signal per channel: a ramp offset by the channel.
    std::string text;
    for (long i = 0; i < size; ++i) {
      if (i > 0) text += ' ';
      char item[32];
      // For channel 2, sample 5 is (2000 + 5) / 10, written "200.500".
      std::snprintf(item, sizeof item, "%.3f", static_cast<double>(k * 1000 + i) / 10.0);
      text += item;
    }
    drive.values[lists[k]] = text;
  }
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now - seconds);
  char trigger[64];
  // Nanoseconds within the second come first, padded to nine digits, then the seconds: 5 ms past
  // second 1700000000 reads "005000000 1700000000".
  std::snprintf(trigger, sizeof trigger, "%09lld %lld", static_cast<long long>(nanos.count()),
                static_cast<long long>(seconds.count()));
  drive.values["P-0-0035.0.1"] = trigger;
  drive.values["P-0-0029.0.0"] = STATUS_DONE;
  // Clearing the control word matches the done status, from which a new write of the on word can
  // arm again.
  drive.values["P-0-0028.0.0"] = WORD_OFF;
  ++m_recordings;
}

}  // namespace platform::drives
