#include "client_fixture.h"

#include <flatbuffers/flatbuffers.h>

#include "capabilities_generated.h"

namespace comm::datalayer::test {

void FakeBroker::answerCapabilities(ZmqMessage& request, uint32_t bulkMax, uint32_t maximumMessageSize) {
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(comm::datalayer::CreateCapabilities(builder, bulkMax, false, maximumMessageSize));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  request.setData(&value, 0);
  request.setStatusCode(DL_OK, 0);
  send(request);
}

bool RawProvider::start(const std::vector<std::string>& addresses) {
  m_socket = zmq_socket(m_context, ZMQ_DEALER);
  const int linger = 0;
  zmq_setsockopt(m_socket, ZMQ_LINGER, &linger, sizeof linger);
  if (zmq_connect(m_socket, m_backend.c_str()) != 0) return false;
  uint32_t id = 7000;
  for (const std::string& address : addresses) {
    ZmqMessage message(ZmqMessage::REGISTER, address, ++id);
    send(message);
    bool registered = false;
    while (!registered) {
      zmq_pollitem_t item{m_socket, 0, ZMQ_POLLIN, 0};
      if (zmq_poll(&item, 1, kWaitMs) != 1) return false;
      ZmqMessage answer;
      answer.recv(m_socket);
      if (answer.getMessageType(0).type == ZmqMessage::PING && !answer.getMessageType(0).response) {
        answer.setStatusCode(DL_OK, 0);
        send(answer);
        continue;
      }
      if (answer.getRequestID(0) != id) continue;
      if (answer.getStatusCode(0).isFailed()) return false;
      registered = true;
    }
  }
  m_thread = std::thread([this] { serve(); });
  return true;
}

void RawProvider::stop() {
  m_stop.store(true);
  if (m_thread.joinable()) m_thread.join();
  if (m_socket != nullptr) {
    zmq_close(m_socket);
    m_socket = nullptr;
  }
}

void RawProvider::serve() {
  while (!m_stop.load()) {
    zmq_pollitem_t item{m_socket, 0, ZMQ_POLLIN, 0};
    if (zmq_poll(&item, 1, 20) != 1) continue;
    ZmqMessage message;
    if (message.recv(m_socket).isFailed()) continue;
    const ZmqMessage::MessageType kind = message.getMessageType(0);
    if (kind.response) continue;
    if (kind.type == ZmqMessage::PING) {
      message.setStatusCode(DL_OK, 0);
      send(message);
      continue;
    }
    ++m_requests;
    if (m_handler(message, *this)) send(message);
  }
}

std::string makeJwt(const std::string& payloadJson) {
  static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  auto encode = [](const std::string& in) {
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    for (unsigned char c : in) {
      buffer = (buffer << 8) | c;
      bits += 8;
      while (bits >= 6) {
        bits -= 6;
        out.push_back(table[(buffer >> bits) & 0x3f]);
      }
    }
    if (bits > 0) out.push_back(table[(buffer << (6 - bits)) & 0x3f]);
    return out;
  };
  return encode("{\"alg\":\"HS256\",\"typ\":\"JWT\"}") + "." + encode(payloadJson) + ".c2lnbmF0dXJl";
}

}  // namespace comm::datalayer::test
