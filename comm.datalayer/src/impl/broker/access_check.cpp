#include "access_check.h"

#include "comm/datalayer/variant.h"

namespace comm::datalayer {

bool MessageAccessCheck::hasList(ZmqMessage::MessageTypes type) {
  switch (type) {
    case ZmqMessage::REGISTER:
    case ZmqMessage::UNREGISTER:
    case ZmqMessage::CREATE:
    case ZmqMessage::DELETE:
    case ZmqMessage::REGISTER_RT:
    case ZmqMessage::UNREGISTER_RT:
    case ZmqMessage::REGISTER_SCOPE:
    case ZmqMessage::READ:
    case ZmqMessage::SUBSCRIPTION:
    case ZmqMessage::UNSUBSCRIPTION:
    case ZmqMessage::NOTIFICATION:
    case ZmqMessage::KEEPALIVE:
    case ZmqMessage::NOTIFICATION_EVENT:
    case ZmqMessage::WRITE:
    case ZmqMessage::BROWSE:
    case ZmqMessage::METADATA:
    case ZmqMessage::NOTIFICATION_BROWSE:
    case ZmqMessage::NOTIFICATION_METADATA:
      return true;
    default:
      return false;
  }
}

DlResult MessageAccessCheck::sendUnauthorized(ZmqMessage& message, void* socket, const Variant* data,
                                              uint64_t index) {
  if (index != ~uint64_t{0}) {
    message.setData(data, index);
    message.setStatusCode(DL_SEC_UNAUTHORIZED, index);
  }
  return message.send(socket, uint64_t{0});
}

bool MessageAccessCheck::isAllowed(ZmqMessage& message, void* socket, bool answersAllowed) {
  const ZmqMessage::MessageType kind = message.getMessageType(0);
  if (kind.response) {
    if (answersAllowed) return true;
    sendUnauthorized(message, socket, nullptr, 0);
    return false;
  }
  if (!hasList(kind.type)) {
    if (kind.type == ZmqMessage::PING || kind.type == ZmqMessage::CAPABILITIES) return true;
    sendUnauthorized(message, socket, nullptr, 0);
    return false;
  }
  return true;
}

void MessageAccessCheck::filterBrowseList(ZmqMessage&, uint64_t) {}

}  // namespace comm::datalayer
