/*
 * Declares the table of request families and the manager that registers it with the script
 * manager. ReqHandler owns the family objects together with the callbacks that point to them;
 * MotionRequestManager owns one ReqHandler between init and deinit and one data layer client
 * between start and stop.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "motion/script/i_motion_request_manager.h"
#include "motion/script/i_requests.h"
#include "motion/script/i_script_cmp.h"

namespace motion::script {

// ReqHelper::cmdFinish writes this value and the next one as plain numbers, so they must be
// changed together. Both contain the success flag: 0x8002DEAD is also what request 0x2DEAD would
// get as its success id, so no request may have that id.
inline constexpr std::uint32_t RESPONSE_FAILED = 0x8002DEADu;
inline constexpr std::uint32_t RESPONSE_PREP_LIMIT = 0x8002FEEDu;
inline constexpr std::uint32_t RESPONSE_SUCCESS_FLAG = 0x80000000u;
inline constexpr const char* DATALAYER_ADDRESS = "inproc:///tmp/datalayer/frontend";

using ReqCallback = ::script::manager::RequestCallback;

class ReqHandler {
 public:
  explicit ReqHandler(IScriptCmp* cmp);
  virtual ~ReqHandler();
  ReqHandler(const ReqHandler&) = delete;
  ReqHandler& operator=(const ReqHandler&) = delete;
  virtual std::map<std::uint32_t, ReqCallback>& getCallbacks() { return m_callbacks; }
  virtual ::script::manager::ScriptManagerResult handleRequest(const std::string&, std::uint32_t,
                                                             const comm::datalayer::Variant*, std::uint32_t&,
                                                             comm::datalayer::Variant*) {
    return ::script::manager::SCRIPT_MGR_UNKNOWN_REQUEST;
  }
  // Defined in the source file, so it can be instantiated only there.
  template <class Family>
  void addReqHandler(std::uint32_t familyId, IScriptCmp* cmp);

 private:
  // Borrowed: the component owns the manager and through it this object.
  IScriptCmp* m_cmp;
  std::vector<std::unique_ptr<::script::manager::IRequests>> m_families;
  std::map<std::uint32_t, ReqCallback> m_callbacks;
};

class MotionRequestManager : public IMotionRequestManager {
 public:
  MotionRequestManager() = default;
  ~MotionRequestManager() override;
  std::uint32_t init(IScriptCmp* cmp) override;
  std::uint32_t start() override;
  std::uint32_t stop() override;
  std::uint32_t deinit() override;
  // The pointer is borrowed and becomes invalid when stop deletes the client, so callers should
  // not keep it beyond their request.
  comm::datalayer::IClient* getDlClient() const override { return m_client.load(std::memory_order_acquire); }
  IScriptCmp* getCmp() const override { return m_cmp; }
  std::uint32_t registerRequestCallbacks() override;
  std::uint32_t unregisterRequestCallbacks() override;

 private:
  std::uint32_t connectToDatalayer();
  IScriptCmp* m_cmp = nullptr;
  // Atomic because request threads read it while start and stop replace it.
  std::atomic<comm::datalayer::IClient*> m_client{nullptr};
  ReqHandler* m_handler = nullptr;
};

}  // namespace motion::script
