// Single-node operations, synchronous calls, time-out settings,
// subscription entry points and bulk requests of the client.

#include <climits>
#include <memory>

#include "client_bulk.h"
#include "client.h"
#include "comm/datalayer/semaphore.h"

namespace comm::datalayer {

namespace {

// An array of strings of a set of addresses in the set's order, each cut
// at its first NUL.
Variant addressList(const std::set<std::string>& addresses) {
  Variant list;
  list.setValue(addresses);
  return list;
}

Variant addressValue(const std::string& address) {
  Variant value;
  value.setValue(std::string(address.c_str()));
  return value;
}

}  // namespace

// ------------------------------------------------------------- synchronous

IClient::ResponseDetailCallback Client::detailCallback(const ResponseCallback& callback) {
  if (!callback) return ResponseDetailCallback();
  return [callback](DlResult result, const Variant* value, const Variant*) { callback(result, value); };
}

DlResult Client::invokeSync(const std::function<DlResult(const ResponseCallback&)>& operation, Variant* value) {
  if (isClientThread()) return DL_WOULD_BLOCK;
  struct Wait {
    Semaphore done;
    DlResult result;
  };
  auto wait = std::make_shared<Wait>();
  const DlResult issued = operation([wait, value](DlResult result, const Variant* answer) {
    wait->result = result;
    if (value != nullptr) *value = answer != nullptr ? *answer : Variant();
    wait->done.post();
  });
  if (static_cast<int32_t>(issued) < 0) return issued;
  wait->done.wait();
  return wait->result;
}

DlResult Client::invokeSync(const std::function<DlResult(const ResponseDetailCallback&)>& operation, Variant* value,
                            Variant* detail) {
  if (isClientThread()) return DL_WOULD_BLOCK;
  struct Wait {
    Semaphore done;
    DlResult result;
  };
  auto wait = std::make_shared<Wait>();
  const DlResult issued =
      operation([wait, value, detail](DlResult result, const Variant* answer, const Variant* answerDetail) {
        wait->result = result;
        if (value != nullptr) *value = answer != nullptr ? *answer : Variant();
        if (detail != nullptr) *detail = answerDetail != nullptr ? *answerDetail : Variant();
        wait->done.post();
      });
  if (static_cast<int32_t>(issued) < 0) return issued;
  wait->done.wait();
  return wait->result;
}

DlResult Client::invokeBulkSync(const std::function<DlResult(const BulkCallback&)>& operation,
                                std::vector<BulkResponse>* responses) {
  if (isClientThread()) return DL_WOULD_BLOCK;
  auto done = std::make_shared<Semaphore>();
  const DlResult issued = operation([done, responses](const std::vector<BulkResponse>& answers) {
    if (responses != nullptr) *responses = answers;
    done->post();
  });
  if (static_cast<int32_t>(issued) < 0) return issued;
  done->wait();
  return DL_OK;
}

// ------------------------------------------------------------ single nodes

DlResult Client::pingAsync(const ResponseCallback& callback) {
  return sendRequest(ZmqMessage::PING, "", detailCallback(callback), m_noNotify, "", nullptr);
}

DlResult Client::createAsync(const std::string& address, const Variant& data, const ResponseCallback& callback,
                             const std::string& token) {
  return sendRequest(ZmqMessage::CREATE, address, detailCallback(callback), m_noNotify, token, &data);
}

DlResult Client::removeAsync(const std::string& address, const ResponseCallback& callback, const std::string& token) {
  return sendRequest(ZmqMessage::DELETE, address, detailCallback(callback), m_noNotify, token, nullptr);
}

DlResult Client::browseAsync(const std::string& address, const ResponseCallback& callback, const std::string& token) {
  return sendRequest(ZmqMessage::BROWSE, address, detailCallback(callback), m_noNotify, token, nullptr);
}

DlResult Client::readAsync(const std::string& address, const Variant& args, const ResponseCallback& callback,
                           const std::string& token) {
  return sendRequest(ZmqMessage::READ, address, detailCallback(callback), m_noNotify, token, &args);
}

DlResult Client::readAsync(const std::string& address, const Variant& args, const ResponseDetailCallback& callback,
                           const std::string& token) {
  return sendRequest(ZmqMessage::READ, address, callback, m_noNotify, token, &args);
}

DlResult Client::writeAsync(const std::string& address, const Variant& data, const ResponseCallback& callback,
                            const std::string& token) {
  return sendRequest(ZmqMessage::WRITE, address, detailCallback(callback), m_noNotify, token, &data);
}

DlResult Client::metadataAsync(const std::string& address, const ResponseCallback& callback,
                               const std::string& token) {
  return sendRequest(ZmqMessage::METADATA, address, detailCallback(callback), m_noNotify, token, nullptr);
}

DlResult Client::pingSync() {
  return invokeSync([this](const ResponseCallback& callback) { return pingAsync(callback); }, nullptr);
}

DlResult Client::createSync(const std::string& address, Variant* data, const std::string& token) {
  return invokeSync(
      [&](const ResponseCallback& callback) {
        return createAsync(address, data != nullptr ? *data : Variant(), callback, token);
      },
      data);
}

DlResult Client::removeSync(const std::string& address, const std::string& token) {
  return invokeSync([&](const ResponseCallback& callback) { return removeAsync(address, callback, token); },
                    nullptr);
}

DlResult Client::browseSync(const std::string& address, Variant* data, const std::string& token) {
  return invokeSync([&](const ResponseCallback& callback) { return browseAsync(address, callback, token); }, data);
}

DlResult Client::readSync(const std::string& address, Variant* data, const std::string& token) {
  return invokeSync(
      [&](const ResponseCallback& callback) {
        return readAsync(address, data != nullptr ? *data : Variant(), callback, token);
      },
      data);
}

DlResult Client::readSync(const std::string& address, Variant* data, Variant* detail, const std::string& token) {
  return invokeSync(
      [&](const ResponseDetailCallback& callback) {
        return readAsync(address, data != nullptr ? *data : Variant(), callback, token);
      },
      data, detail);
}

DlResult Client::writeSync(const std::string& address, Variant* data, const std::string& token) {
  return invokeSync(
      [&](const ResponseCallback& callback) {
        return writeAsync(address, data != nullptr ? *data : Variant(), callback, token);
      },
      data);
}

DlResult Client::metadataSync(const std::string& address, Variant* data, const std::string& token) {
  return invokeSync([&](const ResponseCallback& callback) { return metadataAsync(address, callback, token); },
                    data);
}

// ------------------------------------------------------------------ settings

DlResult Client::setTimeout(TimeoutSetting setting, uint32_t value) {
  const int hwm = value > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(value);
  switch (setting) {
    case IDLE:
      m_idlePingPeriod.store(value);
      break;
    case RESPONSE:
      m_responseTime.store(value);
      break;
    case RECONNECT:
      m_reconnectPeriod.store(value);
      break;
    case SEND_HWM:
      m_sendHwm.store(hwm);
      break;
    case RECEIVE_HWM:
      m_receiveHwm.store(hwm);
      break;
    default:
      return DL_INVALID_VALUE;
  }
  // The client thread applies the values: its time-outs and its socket
  // belong to it alone.
  m_settingsChanged.fetch_or(1u << setting);
  if (isClientThread()) {
    applySettings();
  } else {
    wakeUp();
  }
  return DL_OK;
}

// ------------------------------------------------------------- subscriptions

DlResult Client::subscriptionRequest(uint32_t type, const std::string& address, const Variant* data,
                                     const NotifyCallback& notify, const ResponseCallback& callback,
                                     const std::string& token) {
  if (!callback) return DL_INVALID_VALUE;
  return sendRequest(type, address, detailCallback(callback), notify ? notify : m_noNotify, token, data);
}

DlResult Client::createSubscriptionAsync(const Variant& properties, const NotifyCallback& notify,
                                         const ResponseCallback& callback, const std::string& token) {
  if (!notify) return DL_INVALID_VALUE;
  return subscriptionRequest(ZmqMessage::SUBSCRIPTION, "", &properties, notify, callback, token);
}

DlResult Client::subscribeAsync(const std::string& id, const std::string& address, const ResponseCallback& callback) {
  const Variant value = addressValue(address);
  return subscriptionRequest(ZmqMessage::SUBSCRIPTION, id, &value, m_noNotify, callback, "");
}

DlResult Client::subscribeAsync(const std::string& id, const std::set<std::string>& addresses,
                                const ResponseCallback& callback) {
  const Variant value = addressList(addresses);
  return subscriptionRequest(ZmqMessage::SUBSCRIPTION, id, &value, m_noNotify, callback, "");
}

DlResult Client::unsubscribeAsync(const std::string& id, const std::string& address,
                                  const ResponseCallback& callback) {
  const Variant value = addressValue(address);
  return subscriptionRequest(ZmqMessage::UNSUBSCRIPTION, id, &value, m_noNotify, callback, "");
}

DlResult Client::unsubscribeAsync(const std::string& id, const std::set<std::string>& addresses,
                                  const ResponseCallback& callback) {
  const Variant value = addressList(addresses);
  return subscriptionRequest(ZmqMessage::UNSUBSCRIPTION, id, &value, m_noNotify, callback, "");
}

DlResult Client::unsubscribeAsync(const std::string& id, const ResponseCallback& callback) {
  return subscriptionRequest(ZmqMessage::UNSUBSCRIPTION, id, nullptr, m_noNotify, callback, "");
}

DlResult Client::createSubscriptionSync(const Variant& properties, const NotifyCallback& callback,
                                        const std::string& token) {
  return invokeSync(
      [&](const ResponseCallback& done) {
        if (!callback) return DlResult(DL_INVALID_VALUE);
        return subscriptionRequest(ZmqMessage::SUBSCRIPTION, "", &properties, callback, done, token);
      },
      nullptr);
}

DlResult Client::subscribeSync(const std::string& id, const std::string& address) {
  const Variant value = addressValue(address);
  return invokeSync(
      [&](const ResponseCallback& done) {
        return subscriptionRequest(ZmqMessage::SUBSCRIPTION, id, &value, m_noNotify, done, "");
      },
      nullptr);
}

DlResult Client::subscribeSync(const std::string& id, const std::set<std::string>& addresses) {
  const Variant value = addressList(addresses);
  return invokeSync(
      [&](const ResponseCallback& done) {
        return subscriptionRequest(ZmqMessage::SUBSCRIPTION, id, &value, m_noNotify, done, "");
      },
      nullptr);
}

DlResult Client::unsubscribeSync(const std::string& id, const std::string& address) {
  const Variant value = addressValue(address);
  return invokeSync(
      [&](const ResponseCallback& done) {
        return subscriptionRequest(ZmqMessage::UNSUBSCRIPTION, id, &value, m_noNotify, done, "");
      },
      nullptr);
}

DlResult Client::unsubscribeSync(const std::string& id, const std::set<std::string>& addresses) {
  const Variant value = addressList(addresses);
  return invokeSync(
      [&](const ResponseCallback& done) {
        return subscriptionRequest(ZmqMessage::UNSUBSCRIPTION, id, &value, m_noNotify, done, "");
      },
      nullptr);
}

DlResult Client::unsubscribeSync(const std::string& id) {
  return invokeSync(
      [&](const ResponseCallback& done) {
        return subscriptionRequest(ZmqMessage::UNSUBSCRIPTION, id, nullptr, m_noNotify, done, "");
      },
      nullptr);
}

// ---------------------------------------------------------------------- bulk

DlResult Client::doBulkAsync(uint32_t type, const std::vector<BulkRequest>& requests, const BulkCallback& callback,
                             const std::string& token) {
  if (!callback) return DL_INVALID_VALUE;
  const uint32_t bulkMax = m_bulkMax.load();
  if (bulkMax == 0) {
    return m_bulk->bulkAsync(
        [this, type](const std::string& address, const Variant& data, const ResponseDetailCallback& done,
                     const std::string& entryToken) {
          return sendRequest(type, address, done, m_noNotify, entryToken, &data);
        },
        requests, callback, token);
  }

  const Variant tokenVariant = getMessageAuthToken(token);
  const size_t total = requests.size();
  size_t count = 0;
  auto current = std::make_unique<ZmqMessage>(static_cast<ZmqMessage::MessageTypes>(type), "", 0, tokenVariant);
  std::vector<uint32_t> ids;  // open requests of the current message
  const bool onClientThread = isClientThread();

  auto entry = [&](const std::string& address, const Variant& data, const ResponseDetailCallback& done,
                   const std::string&) -> DlResult {
    if (static_cast<uint32_t>(data.getType()) > wire::kMaxVariantType) return DL_TYPE_MISMATCH;
    Request request;
    request.type = type;
    request.callback = done;
    request.notify = m_noNotify;
    request.start = TimeUtil::getTimeMS();
    uint32_t id;
    {
      std::lock_guard<InheritRecursiveMutex> lock(m_requestLock);
      id = getNextRequstID();
      storeRequest(id, std::move(request));
    }
    const uint64_t k = count % bulkMax;
    current->setRequestID(id, k);
    std::string entryAddress = address;
    current->setAddress(entryAddress, k);
    current->setData(&data, k);
    current->setMessageType(static_cast<ZmqMessage::MessageTypes>(type), false, false, k);
    ids.push_back(id);
    ++count;
    if (count == total || count % bulkMax == 0) {
      if (onClientThread) {
        sendToBroker(*current);
      } else if (static_cast<int32_t>(sendToClient(*current)) < 0) {
        // The message never reaches the client thread: its entries fail here.
        for (uint32_t lost : ids) {
          Request failed;
          {
            std::lock_guard<InheritRecursiveMutex> lock(m_requestLock);
            auto it = m_openRequests.find(lost);
            if (it == m_openRequests.end()) continue;
            failed = std::move(it->second);
            m_openRequests.erase(it);
            m_openCount.store(static_cast<uint32_t>(m_openRequests.size()));
          }
          failed.callback(DL_FAILED, nullptr, nullptr);
        }
      }
      ids.clear();
      current.reset();
      if (count < total) {
        current = std::make_unique<ZmqMessage>(static_cast<ZmqMessage::MessageTypes>(type), "", 0, tokenVariant);
      }
    }
    return DL_OK;
  };
  const DlResult result = m_bulk->bulkAsync(entry, requests, callback, token);
  if (current && !ids.empty()) {
    // Refused entries at the end: the filled part still goes out.
    if (onClientThread) {
      sendToBroker(*current);
    } else {
      sendToClient(*current);
    }
  }
  return result;
}

DlResult Client::readBulkAsync(const std::vector<BulkRequest>& requests, const BulkCallback& callback,
                               const std::string& token) {
  return doBulkAsync(ZmqMessage::READ, requests, callback, token);
}

DlResult Client::writeBulkAsync(const std::vector<BulkRequest>& requests, const BulkCallback& callback,
                                const std::string& token) {
  return doBulkAsync(ZmqMessage::WRITE, requests, callback, token);
}

DlResult Client::createBulkAsync(const std::vector<BulkRequest>& requests, const BulkCallback& callback,
                                 const std::string& token) {
  return doBulkAsync(ZmqMessage::CREATE, requests, callback, token);
}

DlResult Client::deleteBulkAsync(const std::vector<BulkRequest>& requests, const BulkCallback& callback,
                                 const std::string& token) {
  return doBulkAsync(ZmqMessage::DELETE, requests, callback, token);
}

DlResult Client::browseBulkAsync(const std::vector<BulkRequest>& requests, const BulkCallback& callback,
                                 const std::string& token) {
  return doBulkAsync(ZmqMessage::BROWSE, requests, callback, token);
}

DlResult Client::metadataBulkAsync(const std::vector<BulkRequest>& requests, const BulkCallback& callback,
                                   const std::string& token) {
  return doBulkAsync(ZmqMessage::METADATA, requests, callback, token);
}

DlResult Client::readBulkSync(const std::vector<BulkRequest>& requests, std::vector<BulkResponse>* responses,
                              const std::string& token) {
  return invokeBulkSync([&](const BulkCallback& done) { return readBulkAsync(requests, done, token); }, responses);
}

DlResult Client::writeBulkSync(const std::vector<BulkRequest>& requests, std::vector<BulkResponse>* responses,
                               const std::string& token) {
  return invokeBulkSync([&](const BulkCallback& done) { return writeBulkAsync(requests, done, token); }, responses);
}

DlResult Client::createBulkSync(const std::vector<BulkRequest>& requests, std::vector<BulkResponse>* responses,
                                const std::string& token) {
  return invokeBulkSync([&](const BulkCallback& done) { return createBulkAsync(requests, done, token); },
                        responses);
}

DlResult Client::deleteBulkSync(const std::vector<BulkRequest>& requests, std::vector<BulkResponse>* responses,
                                const std::string& token) {
  return invokeBulkSync([&](const BulkCallback& done) { return deleteBulkAsync(requests, done, token); },
                        responses);
}

DlResult Client::browseBulkSync(const std::vector<BulkRequest>& requests, std::vector<BulkResponse>* responses,
                                const std::string& token) {
  return invokeBulkSync([&](const BulkCallback& done) { return browseBulkAsync(requests, done, token); },
                        responses);
}

DlResult Client::metadataBulkSync(const std::vector<BulkRequest>& requests, std::vector<BulkResponse>* responses,
                                  const std::string& token) {
  return invokeBulkSync([&](const BulkCallback& done) { return metadataBulkAsync(requests, done, token); },
                        responses);
}

}  // namespace comm::datalayer
