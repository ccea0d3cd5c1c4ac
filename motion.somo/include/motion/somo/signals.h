#pragma once
// The system-function side of the signal store: PLC function blocks and
// the signal nodes set, reset and read signals through it. Each set, reset
// and get holds both memories from beginAccess to endAccess, and the mutex
// with them.

#include <cstdint>
#include <memory>
#include <mutex>

namespace comm::datalayer {
class IDataLayerFactory;
class IMemoryUser;
}  // namespace comm::datalayer

namespace motion::somo {

using MotionResult = std::uint32_t;
inline constexpr MotionResult SOMO_OK = 0x100000;
inline constexpr MotionResult SOMO_FAILED = 0xF0100001;
inline constexpr MotionResult SOMO_INVALID = 0xF010000C;
inline constexpr MotionResult SOMO_NOT_INITIALISED = 0xF010000E;

class Signals {
 public:
  explicit Signals(comm::datalayer::IDataLayerFactory& factory);
  virtual ~Signals();
  Signals(const Signals&) = delete;
  Signals& operator=(const Signals&) = delete;

  MotionResult beginAccess(std::uint8_t*& inData, std::uint8_t*& outData, std::uint32_t id);
  MotionResult endAccess();
  MotionResult set(std::uint32_t id);
  MotionResult reset(std::uint32_t id);
  MotionResult get(std::uint32_t id, bool& isSet);

 private:
  [[gnu::visibility("hidden")]] MotionResult changeOut(std::uint32_t id, bool set);

  comm::datalayer::IDataLayerFactory& m_factory;
  std::shared_ptr<comm::datalayer::IMemoryUser> m_out;
  std::shared_ptr<comm::datalayer::IMemoryUser> m_in;
  std::mutex m_mutex;
};

}  // namespace motion::somo
