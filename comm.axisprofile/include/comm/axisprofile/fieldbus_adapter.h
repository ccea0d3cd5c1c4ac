/*
 * Turns parameter, state and status requests into reads and writes on data-layer nodes. A common
 * base class keeps the client, the master address and the answer validators, and two subclasses
 * add the parameter methods, one for object index and sub-index, one for drive number and IDN. The
 * client is null until setDatalayer has run, so that call and setFieldbusMasterAddress come before
 * the first request. Synchronous calls hand the answer back directly; asynchronous ones leave it
 * in a record of the caller's, whose flag, lock and number tie an answer to its request.
 */
#pragma once
// The profile's single door to its drive: parameter reads and writes and
// the state, status and distributed-clock reads of the EtherCAT master
// instance that carries the drive, through that master's data-layer nodes.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "comm/axisprofile/axisprofile_types.h"
#include "comm/axisprofile/device_fbs_data_helper.h"
#include "comm/datalayer/iclient.h"
#include "comm/datalayer/variant.h"

namespace comm::axisprofile {

class ProfileTrace;
struct ProfileBasicInfo;

// One asynchronous parameter request; owned by the caller, in place until
// its answer has come. The caller reads value and result after it has seen
// `received` true. A record is reused for the next request once the last
// one timed out, while that one's answer may still come: every request gets
// a number, and an answer for an older number is dropped (under `mutex`,
// which the sending adapter holds while it writes the new request).
struct ParameterResponseCallbackData {
  // Atomic because the caller polls it without taking the mutex. The value and the result have no
  // such protection, so reading them before this is true would race with the callback that fills
  // them.
  std::atomic<bool> received{false};
  comm::datalayer::Variant value;
  comm::datalayer::DlResult result{DL_OK};
  // The mutex and the atomic make the record neither copyable nor movable, which suits the rule
  // that it stays in place; a std::vector of records could not grow, for example.
  std::mutex mutex;
  uint64_t sequence = 0;

  // No answer expected any more: an outstanding one is dropped when it comes.
  void clear() {
    // Held over all the changes, so a callback taking the same lock sees the record either before
    // or after them. Code that already holds this mutex must not call clear(), since a std::mutex
    // locked twice by one thread is undefined behaviour and usually a deadlock.
    std::lock_guard<std::mutex> lock(mutex);
    // Example: request 5 has timed out, this makes the number 6, and a late answer that still
    // belongs to 5 no longer matches and is dropped.
    ++sequence;
    received.store(false, std::memory_order_release);
    result = DL_OK;
  }
};

// Tells an adapter which derived request stands behind a base reference before it casts down. The
// request types have no virtual functions, so dynamic_cast could not find out.
enum class ParameterRequestKind : uint32_t { Canopen = 1, Sercos = 2 };

// The interface's request types; the adapter reads the form of its protocol
// and refuses the other.
struct ReadParameterRequestData {
  // The derived constructors pass a fixed kind, so tag and real type agree as long as nobody
  // assigns to kind later. There is no virtual destructor either: do not delete a derived request
  // through a pointer to this base.
  explicit ReadParameterRequestData(ParameterRequestKind k) : kind(k) {}
  ParameterRequestKind kind;
};
struct WriteParameterRequestData {
  explicit WriteParameterRequestData(ParameterRequestKind k) : kind(k) {}
  ParameterRequestKind kind;
};

struct ReadParameterRequestDataCanopen : ReadParameterRequestData {
  // Not explicit and with defaults throughout, so a bare integer converts silently: passing 1001
  // where this type is expected gives address 1001, index 0, sub-index 0.
  ReadParameterRequestDataCanopen(uint16_t a = 0, uint16_t index = 0, uint8_t sub = 0)
      : ReadParameterRequestData(ParameterRequestKind::Canopen), address(a), objectIndex(index), subIndex(sub) {}
  uint16_t address;
  uint16_t objectIndex;
  uint8_t subIndex;
};
struct ReadParameterRequestDataSercos : ReadParameterRequestData {
  // The drive number stands before the IDN and is only 8 bits wide. With the two swapped in a
  // parenthesised call the code still compiles, and an IDN of 0x0124 would be cut to drive 0x24.
  ReadParameterRequestDataSercos(uint16_t a = 0, uint8_t drive = 0, uint16_t i = 0, uint8_t e = 0x40)
      : ReadParameterRequestData(ParameterRequestKind::Sercos), address(a), driveNumber(drive), idn(i), elements(e) {}
  uint16_t address;
  uint8_t driveNumber;
  uint16_t idn;
  uint8_t elements;
};
struct WriteParameterRequestDataCanopen : WriteParameterRequestData {
  // Data and size come first here, ahead of the address, so the argument order of the read request
  // does not carry over.
  WriteParameterRequestDataCanopen(const uint8_t* d = nullptr, uint64_t s = 0, uint16_t a = 0, uint16_t index = 0,
                                   uint8_t sub = 0)
      : WriteParameterRequestData(ParameterRequestKind::Canopen),
        data(d),
        size(s),
        address(a),
        objectIndex(index),
        subIndex(sub) {}
  // Copying a request copies this pointer and not the bytes, so the caller's buffer has to stay
  // valid for as long as the request is in use.
  const uint8_t* data;  // not owned
  uint64_t size;
  uint16_t address;
  uint16_t objectIndex;
  uint8_t subIndex;
};
struct WriteParameterRequestDataSercos : WriteParameterRequestData {
  WriteParameterRequestDataSercos(const uint8_t* d = nullptr, uint64_t s = 0, uint16_t a = 0, uint8_t drive = 0,
                                  uint16_t i = 0)
      : WriteParameterRequestData(ParameterRequestKind::Sercos), data(d), size(s), address(a), driveNumber(drive),
        idn(i) {}
  const uint8_t* data;  // not owned
  uint64_t size;
  uint16_t address;
  uint8_t driveNumber;
  uint16_t idn;
};

class IFieldbusAdapter {
 public:
  // Virtual so that an adapter held by this interface type, as the factory hands it out, can be
  // deleted through it and still run the derived destructor.
  virtual ~IFieldbusAdapter() = default;
  virtual void setDatalayer(comm::datalayer::IClient* client) = 0;
  virtual void setFieldbusMasterAddress(const std::string& address) = 0;
  virtual std::string getFieldbusMasterAddress() const = 0;
  // Needs only an answer and a target buffer, so it also serves asynchronous callers: once a
  // record is received, its value can be passed here. The buffer must have room for `length`
  // bytes.
  virtual AxisProfileResult getParamResponseData(const comm::datalayer::Variant* answer, size_t length,
                                                 uint8_t* buffer) = 0;
  // The return value cannot hold the drive's answer, which comes later; that outcome is in the
  // record's result. Check both.
  virtual AxisProfileResult readSingleParamAsync(ParameterResponseCallbackData* record,
                                                 const ReadParameterRequestData& request) = 0;
  virtual AxisProfileResult writeSingleParamAsync(ParameterResponseCallbackData* record,
                                                  const WriteParameterRequestData& request) = 0;
  virtual AxisProfileResult readSingleParamSync(const ReadParameterRequestData& request, size_t length,
                                                uint8_t* buffer) = 0;
  virtual AxisProfileResult writeSingleParamSync(const WriteParameterRequestData& request) = 0;
  virtual AxisProfileResult readSlaveStateSync(const ReadSlaveStateDataBase& slave, std::string* text) = 0;
  virtual AxisProfileResult readFieldbusMasterStateSync(std::string* text) = 0;
  // The "State" reads fill a text and the "Status" reads a number. The names differ by two
  // letters, so go by the output parameter when choosing one.
  virtual AxisProfileResult readSlaveStatusSync(const ReadSlaveStateDataBase& slave, uint32_t& status) = 0;
  virtual AxisProfileResult readFieldbusMasterStatusSync(uint32_t& status) = 0;
  virtual AxisProfileResult readSlaveDcConfigInfoSync(uint16_t address, DcConfigInfo& info) = 0;
};

// One check of an answer: `check` is true when the answer fails it.
struct ResponseValidator {
  const char* text;
  AxisProfileResult result;
  // Mind the sense: a predicate written as "is valid" would turn good answers away and let bad
  // ones through.
  std::function<bool(const comm::datalayer::Variant*)> check;
};

class FieldbusAdapter : public IFieldbusAdapter {
  // Gives that struct the protected and private members, among them m_retryWaitMs.
  friend struct FieldbusAdapterTestAccess;

 public:
  static constexpr const char* ERROR_FB = "Received FB is not a flatbuffer";
  static constexpr const char* ERROR_FB_VERIFICATION = "Received FB verification failed";
  static constexpr const char* ERROR_FB_RESPONSE = "Detected field 'Request' instead of 'Response' in received FB";
  static constexpr const char* ERROR_FB_DATA_NOT_PRESENTED = "Data not presented in FB";

  // The trace is kept as a raw pointer and the defaulted destructor does not delete it, so it must
  // outlive the adapter.
  explicit FieldbusAdapter(ProfileTrace* trace);
  ~FieldbusAdapter() override = default;
  FieldbusAdapter(const FieldbusAdapter&) = delete;
  FieldbusAdapter& operator=(const FieldbusAdapter&) = delete;

  // Not owned, and stored without a lock: set it before other threads send requests, and keep the
  // client alive while the adapter may use it.
  void setDatalayer(comm::datalayer::IClient* client) override { m_client = client; }
  // Leaves m_parameterAddress untouched. Both protocol classes override this setter, so anything
  // they derive from the master address has to be renewed there, whenever the address changes.
  void setFieldbusMasterAddress(const std::string& address) override { m_masterAddress = address; }
  std::string getFieldbusMasterAddress() const override { return m_masterAddress; }
  AxisProfileResult readSlaveStateSync(const ReadSlaveStateDataBase& slave, std::string* text) override;
  AxisProfileResult readFieldbusMasterStateSync(std::string* text) override;
  AxisProfileResult readSlaveStatusSync(const ReadSlaveStateDataBase& slave, uint32_t& status) override;
  AxisProfileResult readFieldbusMasterStatusSync(uint32_t& status) override;
  AxisProfileResult readSlaveDcConfigInfoSync(uint16_t address, DcConfigInfo& info) override;

 protected:
  // The one Variant carries the request in and the answer out, so the request is gone afterwards.
  // Repeated attempts pause for m_retryWaitMs: at 200 ms, three attempts would wait 400 ms in
  // pauses alone, too long for a cyclic thread.
  AxisProfileResult executeDatalayerReadSync(comm::datalayer::Variant* value, const std::string& address) const;
  AxisProfileResult executeDatalayerWriteSync(comm::datalayer::Variant* value, const std::string& address) const;
  AxisProfileResult executeDatalayerReadAsync(ParameterResponseCallbackData* record, const std::string& address) const;
  AxisProfileResult executeDatalayerWriteAsync(ParameterResponseCallbackData* record,
                                               const std::string& address) const;
  // The callback runs after the call that created it has returned and reaches the record through
  // this raw pointer. That is why a record may not be destroyed after a timeout while its answer
  // can still arrive.
  comm::datalayer::IClient::ResponseCallback parameterRequestCallback(ParameterResponseCallbackData* record) const;
  // Writes a new request into the record under its lock and numbers it.
  [[gnu::visibility("hidden")]] static void startRequest(ParameterResponseCallbackData* record,
                           const std::function<void(comm::datalayer::Variant*)>& build);
  AxisProfileResult getReadMasterStatusResponseData(const comm::datalayer::Variant* answer, uint32_t& status) const;
  AxisProfileResult getReadSlaveStatusResponseData(const comm::datalayer::Variant* answer, uint32_t& status) const;
  AxisProfileResult getReadMasterStateResponseData(const comm::datalayer::Variant* answer, std::string* text) const;
  AxisProfileResult getReadSlaveStateResponseData(const comm::datalayer::Variant* answer, std::string* text) const;
  // The validators in order; the first that fails is traced, under the name
  // of the operation reading the answer, and gives its result.
  [[gnu::visibility("hidden")]] AxisProfileResult runValidators(const comm::datalayer::Variant* answer, const char* function) const;
  [[gnu::visibility("hidden")]] const char* prefix() const;
  [[gnu::visibility("hidden")]] const char* traceText(AxisProfileResult result, const char* text) const;

  ProfileTrace* m_trace;
  comm::datalayer::IClient* m_client = nullptr;
  std::string m_masterAddress;
  std::string m_parameterAddress;
  // Order matters, because the run ends at the first failure and a later check may rely on the
  // earlier ones. A check that looks into the flatbuffer belongs behind those that establish that
  // it is one and that it verifies.
  std::vector<ResponseValidator> m_responseValidators;
  // The pause between synchronous read attempts; tests shorten it.
  uint32_t m_retryWaitMs = 200;

 private:
  // The request is const here while executeDatalayerReadSync takes a Variant it may change, so the
  // caller's request survives the read.
  [[gnu::visibility("hidden")]] AxisProfileResult readState(const comm::datalayer::Variant& request, const std::string& address, bool slave,
                              std::string* text) const;
};

// Supplies the parameter methods that the base leaves pure virtual, for requests of kind Canopen;
// state, status and clock reads are inherited unchanged.
class FieldbusAdapterCoE : public FieldbusAdapter {
 public:
  explicit FieldbusAdapterCoE(ProfileTrace* trace);
  void setFieldbusMasterAddress(const std::string& address) override;
  AxisProfileResult getParamResponseData(const comm::datalayer::Variant* answer, size_t length,
                                         uint8_t* buffer) override;
  AxisProfileResult readSingleParamAsync(ParameterResponseCallbackData* record,
                                         const ReadParameterRequestData& request) override;
  AxisProfileResult writeSingleParamAsync(ParameterResponseCallbackData* record,
                                          const WriteParameterRequestData& request) override;
  AxisProfileResult readSingleParamSync(const ReadParameterRequestData& request, size_t length,
                                        uint8_t* buffer) override;
  AxisProfileResult writeSingleParamSync(const WriteParameterRequestData& request) override;

  // Static and typed to the Canopen form: it needs no client or address, and the compiler rules
  // out the other protocol's request, which the virtual methods can tell only by the kind.
  static AxisProfileResult generateParamReadRequestFlatbuffer(comm::datalayer::Variant* value,
                                                              const ReadParameterRequestDataCanopen& request);
  static AxisProfileResult generateParamWriteRequestFlatbuffer(comm::datalayer::Variant* value,
                                                               const WriteParameterRequestDataCanopen& request);
};

// The counterpart for requests of kind Sercos, addressed by drive number, IDN and elements. A
// method added to the interface for parameters has to be implemented in both classes.
class FieldbusAdapterSoE : public FieldbusAdapter {
 public:
  explicit FieldbusAdapterSoE(ProfileTrace* trace);
  void setFieldbusMasterAddress(const std::string& address) override;
  AxisProfileResult getParamResponseData(const comm::datalayer::Variant* answer, size_t length,
                                         uint8_t* buffer) override;
  AxisProfileResult readSingleParamAsync(ParameterResponseCallbackData* record,
                                         const ReadParameterRequestData& request) override;
  AxisProfileResult writeSingleParamAsync(ParameterResponseCallbackData* record,
                                          const WriteParameterRequestData& request) override;
  AxisProfileResult readSingleParamSync(const ReadParameterRequestData& request, size_t length,
                                        uint8_t* buffer) override;
  AxisProfileResult writeSingleParamSync(const WriteParameterRequestData& request) override;

  static AxisProfileResult generateParamReadRequestFlatbuffer(comm::datalayer::Variant* value,
                                                              const ReadParameterRequestDataSercos& request);
  static AxisProfileResult generateParamWriteRequestFlatbuffer(comm::datalayer::Variant* value,
                                                               const WriteParameterRequestDataSercos& request);
};

class FieldbusAdapterFactory {
 public:
  // The adapter comes back through the double pointer and the return value carries only the
  // outcome, so check that before using the pointer. A raw pointer frees nothing by itself.
  static AxisProfileResult createFieldbusAdapter(ProfileBasicInfo& info, IFieldbusAdapter** adapter);
};

}  // namespace comm::axisprofile
