/*
 * Supplies the security tests with token records, scope tables and a pair of connected sockets.
 * The records and scopes are plain values to be put into messages or entered in a check, while the
 * socket pair takes the place of a peer's connection: code under test sends on one end and the
 * test reads the other.
 */
#pragma once

#include <flatbuffers/flatbuffers.h>
#include <stdlib.h>
#include <unistd.h>
#include <zmq.h>

#include <filesystem>
#include <string>
#include <vector>

#include "comm/datalayer/variant.h"
#include "support/environment.h"
#include "support/raw_dealer.h"
#include "support/wait.h"
#include "zmq_message.h"
#include "diagnosis_generated.h"
#include "scope_generated.h"
#include "token_generated.h"

namespace comm::datalayer::testing {

// The shared test support.
using test::DealerOptions;
using test::eventually;
using test::freeTcpPort;
using test::kWaitMs;
using test::RawDealer;
using test::TempDir;

// A token record with the given scopes (none: no scope vector).
inline Variant tokenRecord(const std::vector<std::string>* scopes, uint64_t exp = 0) {
  // FlatBuffers allows no string or vector to be created while a table is open, so both are made
  // before the TokenBuilder. A null scopes leaves the field out, which differs from an empty list,
  // and an exp of 0 is left out as well.
  flatbuffers::FlatBufferBuilder builder;
  flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>> list;
  if (scopes != nullptr) list = builder.CreateVectorOfStrings(*scopes);
  const auto name = builder.CreateString("tester");
  TokenBuilder token(builder);
  token.add_name(name);
  if (exp != 0) token.add_exp(exp);
  if (scopes != nullptr) token.add_scope(list);
  builder.Finish(token.Finish());
  Variant v;
  v.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return v;
}

inline ScopeT scope(const std::string& id, std::vector<std::string> r, std::vector<std::string> rw = {},
                    std::vector<std::string> x = {}, std::vector<std::string> rwx = {}) {
  ScopeT s;
  s.identifier = id;
  s.permissionsR = std::move(r);
  s.permissionsRW = std::move(rw);
  s.permissionsX = std::move(x);
  s.permissionsRWX = std::move(rwx);
  return s;
}

// A temporary folder removed with the object.
// Two connected PAIR sockets: the check answers on `near`, tests read `far`.
class SocketPair {
 public:
  SocketPair() {
    m_context = zmq_ctx_new();
    near = zmq_socket(m_context, ZMQ_PAIR);
    far = zmq_socket(m_context, ZMQ_PAIR);
    // The object's own address makes the endpoint name differ between pairs that live at the same
    // time.
    const std::string address = "inproc://pair-" + std::to_string(reinterpret_cast<uintptr_t>(this));
    zmq_bind(far, address.c_str());
    zmq_connect(near, address.c_str());
  }
  ~SocketPair() {
    // Both sockets are closed first, because zmq_ctx_term waits for them.
    zmq_close(near);
    zmq_close(far);
    zmq_ctx_term(m_context);
  }
  // True when a message is waiting on `far` within ms.
  bool answered(ZmqMessage& out, int ms = 200) {
    zmq_pollitem_t item{far, 0, ZMQ_POLLIN, 0};
    if (zmq_poll(&item, 1, ms) <= 0) return false;
    return static_cast<int32_t>(out.recv(far)) >= 0;
  }
  void* near = nullptr;
  void* far = nullptr;

 private:
  void* m_context = nullptr;
};

}  // namespace comm::datalayer::testing
