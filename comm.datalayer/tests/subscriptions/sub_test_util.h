/*
 * Turns plain structs into the flatbuffers and multipart messages that the subscription code
 * consumes, and turns what comes back into plain structs that a test can compare. A test fills
 * Props and its Rules, properties() encodes them, and message() puts the result into a ZmqMessage.
 * In the other direction, Collector hands out a callback that flattens the delivered NotifyItems
 * into Seen records, which its queries then search. ValueNode and Collector each guard their state
 * with a mutex of their own, so callbacks may arrive on one thread while the test sets or reads on
 * another.
 */
#pragma once

// Helpers of the subscription tests: subscription properties, subscribe
// messages with a routing identity, a node whose value the test sets, and a
// collector of the user's notifications.

#include <flatbuffers/flatbuffers.h>
#include <zmq.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "comm/datalayer/node_base.h"
#include "support/wait.h"
#include "comm/datalayer/notify_item.h"
#include "comm/datalayer/variant.h"
#include "zmq_message.h"
#include "notify_info_generated.h"
#include "sub_properties_generated.h"
#include "sub_node_sub_settings.h"
#include "support/message_values.h"

namespace comm::datalayer::subtest {

using test::eventually;

// An unset optional writes no rule, which keeps an explicit 0 or false apart from absence. One
// Rules can yield several Property entries, in the fixed order Sampling, Queueing,
// DataChangeFilter, ChangeEvents, Counting; another order, or two rules of one kind, takes several
// Rules.
struct Rules {
  std::optional<uint64_t> sampling{};  // Sampling.samplingInterval; 0: real time
  bool samplingWithoutField = false;   // a Sampling rule with an empty table
  std::optional<std::pair<uint32_t, QueueBehaviour>> queue{};
  // A Queueing rule with an empty table; has no effect when queue is set.
  bool queueWithoutFields = false;
  std::optional<float> deadBand{};
  std::optional<DataChangeTrigger> trigger{};
  bool browse = false;
  std::optional<bool> counting{};
};

// Unset intervals are left out of the table, so a reader gets the schema's default and can still
// see that the field is absent.
struct Props {
  std::string id = "sub";
  std::optional<uint32_t> keepalive{};
  std::optional<uint32_t> publish{};
  std::optional<uint32_t> error{};
  std::vector<Rules> rules{};  // each entry adds its rules in order
  // When false, properties() ignores the other members and encodes an empty table.
  bool withId = true;
};

inline Variant properties(const Props& p) {
  flatbuffers::FlatBufferBuilder b(256);
  if (!p.withId) {  // a table without its required id
    // The generated builder checks required fields in Finish(), so the incomplete table is made
    // with the raw calls.
    const auto start = b.StartTable();
    b.Finish(flatbuffers::Offset<SubscriptionProperties>(b.EndTable(start)));
    Variant v;
    v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
    return v;
  }
  // Flatbuffers cannot nest tables under construction: each rule's table is finished before its
  // Property, and the Property entries before the vector that refers to them.
  std::vector<flatbuffers::Offset<Property>> rules;
  for (const Rules& r : p.rules) {
    if (r.sampling || r.samplingWithoutField) {
      // Without ForceDefaults the builder drops a value equal to the schema's default, and an
      // explicit value would look like an absent field. It is switched off again after the table
      // so that the Property around it is encoded normally.
      b.ForceDefaults(true);
      SamplingBuilder s(b);
      if (r.sampling) s.add_samplingInterval(*r.sampling);
      const auto t = s.Finish();
      b.ForceDefaults(false);
      rules.push_back(CreateProperty(b, Properties_Sampling, t.Union()));
    }
    if (r.queue || r.queueWithoutFields) {
      flatbuffers::Offset<Queueing> t;
      if (r.queue) {
        b.ForceDefaults(true);
        t = CreateQueueing(b, r.queue->first, r.queue->second);
        b.ForceDefaults(false);
      } else {
        QueueingBuilder q(b);
        t = q.Finish();
      }
      rules.push_back(CreateProperty(b, Properties_Queueing, t.Union()));
    }
    if (r.deadBand) {
      b.ForceDefaults(true);
      const auto t = CreateDataChangeFilter(b, *r.deadBand);
      b.ForceDefaults(false);
      rules.push_back(CreateProperty(b, Properties_DataChangeFilter, t.Union()));
    }
    if (r.trigger || r.browse) {
      b.ForceDefaults(true);
      // A Rules with only browse set still needs a trigger and gets StatusValue; one with only a
      // trigger writes browse as an explicit false.
      const auto t = CreateChangeEvents(b, r.trigger.value_or(DataChangeTrigger_StatusValue), r.browse, false);
      b.ForceDefaults(false);
      rules.push_back(CreateProperty(b, Properties_ChangeEvents, t.Union()));
    }
    if (r.counting) {
      b.ForceDefaults(true);
      const auto t = CreateCounting(b, *r.counting);
      b.ForceDefaults(false);
      rules.push_back(CreateProperty(b, Properties_Counting, t.Union()));
    }
  }
  const auto id = b.CreateString(p.id);
  // Without rules the offset stays null and the field is left out below, so rules() reads as null
  // and not as an empty vector.
  const auto ruleVector = rules.empty() ? flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<Property>>>()
                                        : b.CreateVector(rules);
  SubscriptionPropertiesBuilder sp(b);
  sp.add_id(id);
  // Forced here too: publish = 1000 is written although readers get 1000 without the field as
  // well.
  b.ForceDefaults(true);
  if (p.keepalive) sp.add_keepaliveInterval(*p.keepalive);
  if (p.publish) sp.add_publishInterval(*p.publish);
  if (p.error) sp.add_errorInterval(*p.error);
  b.ForceDefaults(false);
  if (!rules.empty()) sp.add_rules(ruleVector);
  const auto root = sp.Finish();
  b.Finish(root);
  Variant v;
  v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return v;
}

// A message as it reaches a provider or the broker: the subscriber's
// identity and the delimiter in front.
inline std::unique_ptr<ZmqMessage> message(ZmqMessage::MessageTypes kind, const std::string& address, uint32_t id,
                                           const std::string& identity, const Variant* data = nullptr) {
  auto m = std::make_unique<ZmqMessage>(kind, address, id, Variant());
  if (data != nullptr) m->setData(data, 0);
  // An empty identity leaves the message without routing frames.
  if (!identity.empty()) {
    zmq_msg_t frame;
    zmq_msg_init_size(&frame, identity.size());
    std::memcpy(zmq_msg_data(&frame), identity.data(), identity.size());
    prependIdentity(*m, &frame);
    zmq_msg_close(&frame);
  }
  return m;
}

// A node with a value the test sets; counts its reads.
class ValueNode : public NodeBase {
 public:
  void set(const Variant& v) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_value = v;
  }
  // Takes no lock itself: the overload it calls locks m_lock, which is not recursive.
  void set(double d) {
    Variant v;
    v.setValue(d);
    set(v);
  }
  // Only a negative result makes reads fail; DL_OK brings the value back.
  void failWith(DlResult r) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_fail = r;
  }
  void onRead(const std::string&, const Variant*, const ResponseCallback& callback) override {
    // Failed reads count too.
    ++reads;
    Variant v;
    DlResult fail = DL_OK;
    {
      // Value and result are copied under the lock and the callback runs after its release, so the
      // callback may call set() or failWith() without a deadlock.
      std::lock_guard<std::mutex> lock(m_lock);
      v = m_value;
      fail = m_fail;
    }
    if (static_cast<int32_t>(fail) < 0) {
      callback(fail, nullptr);
    } else {
      callback(DL_OK, &v);
    }
  }
  // A write without data keeps the old value and is still answered DL_OK.
  void onWrite(const std::string&, const Variant* data, const ResponseCallback& callback) override {
    if (data != nullptr) set(*data);
    callback(DL_OK, data);
  }
  void setChildren(const std::vector<std::string>& children) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_children = children;
  }
  void onBrowse(const std::string&, const ResponseCallback& callback) override {
    Variant v;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      v.setValue(m_children);
    }
    callback(DL_OK, &v);
  }
  std::atomic<int> reads{0};

 private:
  std::mutex m_lock;
  Variant m_value;
  std::vector<std::string> m_children;
  DlResult m_fail = DL_OK;
};

// One notified item, flattened. type stays -1 and node empty when the item carries no valid
// NotifyInfo.
struct Seen {
  DlResult result = DL_OK;
  std::string node;
  int32_t type = -1;
  VariantType valueType = VariantType::UNKNOWN;
  size_t count = 0;  // strings of an array value
  double number = 0;
  std::string text;
  uint64_t sequence = 0;
};

// Notifications as the user's callback got them, with the thread it ran on.
class Collector {
 public:
  using Callback = std::function<void(DlResult, const std::vector<NotifyItem>&)>;
  Callback callback() {
    // The callback holds a plain pointer to this collector, which must outlive every use of it.
    return [this](DlResult r, const std::vector<NotifyItem>& items) { add(r, items); };
  }
  void add(DlResult r, const std::vector<NotifyItem>& items) {
    std::lock_guard<std::mutex> lock(m_lock);
    // One thread id per call, even for an empty item list, whereas m_seen grows by one per item.
    m_threads.push_back(std::this_thread::get_id());
    for (const NotifyItem& item : items) {
      Seen seen;
      // The result belongs to the whole call, so its items all get the same one.
      seen.result = r;
      seen.valueType = item.data.getType();
      if (item.data.getType() == VariantType::FLOAT64) seen.number = item.data.getFloat64();
      if (item.data.getType() == VariantType::INT32) seen.number = item.data.getInt32();
      if (item.data.getType() == VariantType::ARRAY_STRING) seen.count = item.data.getCount();
      // Assigning a null pointer to a std::string is undefined, hence the check.
      if (item.data.getType() == VariantType::STRING && item.data.getString() != nullptr) seen.text = item.data.getString();
      if (item.info.getType() == VariantType::FLATBUFFERS) {
        // GetRoot checks nothing by itself, so the buffer is verified before its fields are read.
        flatbuffers::Verifier verifier(static_cast<const uint8_t*>(item.info.getData()), item.info.getSize());
        if (verifier.VerifyBuffer<NotifyInfo>(nullptr)) {
          const auto* info = flatbuffers::GetRoot<NotifyInfo>(item.info.getData());
          seen.node = info->node() != nullptr ? info->node()->str() : "<none>";
          seen.type = info->notifyType();
          seen.sequence = info->sequenceNumber();
        }
      }
      m_seen.push_back(seen);
    }
  }
  // Returns a copy, so callers can walk it while more notifications arrive.
  std::vector<Seen> seen() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_seen;
  }
  // Numbers of the Data items with a value, in order.
  std::vector<double> numbers() {
    std::vector<double> out;
    for (const Seen& s : seen()) {
      if (s.type == NotifyType_Data && static_cast<int32_t>(s.result) >= 0 && s.valueType != VariantType::UNKNOWN) {
        out.push_back(s.number);
      }
    }
    return out;
  }
  // match runs on a copy, outside the lock, and may therefore use the collector itself.
  size_t count(const std::function<bool(const Seen&)>& match) {
    size_t n = 0;
    for (const Seen& s : seen()) n += match(s) ? 1 : 0;
    return n;
  }
  bool waitFor(const std::function<bool(const Seen&)>& match, long waitMs = 5000) {
    return eventually([&] { return count(match) > 0; }, waitMs);
  }
  bool waitForNumber(double number, long waitMs = 5000) {
    return waitFor([number](const Seen& s) { return s.type == NotifyType_Data && s.number == number; }, waitMs);
  }
  // Forgets the items only; the thread ids stay.
  void clear() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_seen.clear();
  }
  std::vector<std::thread::id> threads() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_threads;
  }

 private:
  std::vector<std::thread::id> m_threads;
  std::mutex m_lock;
  std::vector<Seen> m_seen;
};

}  // namespace comm::datalayer::subtest
