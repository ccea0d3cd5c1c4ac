#include "forward_access.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "comm/datalayer/iprovider.h"
#include "token_codec.h"
#include "uri.h"

namespace comm::datalayer::remote {

namespace {

// The port a TCP client takes when the address names none.
constexpr uint32_t kDefaultTcpPort = 2069;

bool sameAddress(const sockaddr* a, const sockaddr* b) {
  if (a == nullptr || b == nullptr || a->sa_family != b->sa_family) return false;
  if (a->sa_family == AF_INET) {
    return reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr ==
           reinterpret_cast<const sockaddr_in*>(b)->sin_addr.s_addr;
  }
  if (a->sa_family == AF_INET6) {
    return std::memcmp(&reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr,
                       &reinterpret_cast<const sockaddr_in6*>(b)->sin6_addr, sizeof(in6_addr)) == 0;
  }
  return false;
}

// Loopback, any-address (which the system takes for this host) or one of
// this host's interfaces.
bool isOwnAddress(const sockaddr* address, const ifaddrs* interfaces) {
  if (address->sa_family == AF_INET) {
    const uint32_t ip = ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
    if ((ip >> 24) == 127 || ip == 0) return true;
  } else if (address->sa_family == AF_INET6) {
    const in6_addr& ip = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    if (IN6_IS_ADDR_LOOPBACK(&ip) || IN6_IS_ADDR_UNSPECIFIED(&ip)) return true;
    if (IN6_IS_ADDR_V4MAPPED(&ip)) {
      sockaddr_in v4{};
      v4.sin_family = AF_INET;
      std::memcpy(&v4.sin_addr, ip.s6_addr + 12, 4);
      return isOwnAddress(reinterpret_cast<const sockaddr*>(&v4), interfaces);
    }
  } else {
    return false;
  }
  for (const ifaddrs* it = interfaces; it != nullptr; it = it->ifa_next) {
    if (sameAddress(address, it->ifa_addr)) return true;
  }
  return false;
}

bool isOwnHost(const std::string& host) {
  std::string name = host;
  // "[::1]" as a URL writes it.
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  if (name.empty()) return true;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return true;
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) interfaces = nullptr;
  bool own = false;
  for (const addrinfo* it = found; it != nullptr && !own; it = it->ai_next) {
    own = it->ai_addr != nullptr && isOwnAddress(it->ai_addr, interfaces);
  }
  if (interfaces != nullptr) freeifaddrs(interfaces);
  freeaddrinfo(found);
  return own;
}

}  // namespace

bool allows(const Rights& rights, Operation operation) {
  switch (operation) {
    case Operation::Create:
      return rights.create;
    case Operation::Remove:
      return rights.remove;
    case Operation::Browse:
    case Operation::Metadata:
      return rights.browse;
    case Operation::Read:
    case Operation::Subscribe:
      return rights.read;
    case Operation::Write:
      return rights.write;
  }
  return false;
}

Requester Requester::current(IProvider* provider) {
  if (provider == nullptr) return Requester();
  const Variant* token = provider->getToken();
  if (token == nullptr || token->getType() != VariantType::FLATBUFFERS || token->getData() == nullptr) {
    return Requester();
  }
  return fromRecord(static_cast<const uint8_t*>(token->getData()), token->getSize());
}

Requester Requester::fromRecord(const uint8_t* data, size_t size) {
  Requester requester;
  if (!carriesToken(data != nullptr ? readToken(data, size) : nullptr)) return requester;
  requester.m_record = std::make_shared<const std::vector<uint8_t>>(data, data + size);
  return requester;
}

const Token* Requester::token() const {
  return m_record != nullptr ? readToken(m_record->data(), m_record->size()) : nullptr;
}

bool Requester::expired() const {
  const Token* record = token();
  if (record == nullptr || record->exp() == 0) return false;
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  return record->exp() <= static_cast<uint64_t>(now.count());
}

uint32_t portOf(const std::string& endpoint) {
  const size_t colon = endpoint.rfind(':');
  if (colon == std::string::npos || colon + 1 >= endpoint.size()) return 0;
  char* end = nullptr;
  const unsigned long port = std::strtoul(endpoint.c_str() + colon + 1, &end, 10);
  return end != nullptr && *end == '\0' && port <= 65535 ? static_cast<uint32_t>(port) : 0;
}

bool reachesThisHost(const std::string& address, const std::vector<uint32_t>& ownPorts) {
  auto record = std::make_unique<uri>();
  // The parsed copy holds the credentials.
  struct Cleanse {
    uri& record;
    ~Cleanse() { OPENSSL_cleanse(record.buffer, sizeof record.buffer); }
  } cleanse{*record};
  if (uriparse(address.c_str(), record.get()) != 0 || record->scheme == nullptr ||
      std::strcmp(record->scheme, "tcp") != 0 || record->host == nullptr) {
    return true;
  }
  uint32_t port = kDefaultTcpPort;
  if (record->port != nullptr && record->port[0] != '\0') {
    char* end = nullptr;
    const unsigned long parsed = std::strtoul(record->port, &end, 10);
    // A port the client cannot read is no other controller's either.
    if (end == nullptr || *end != '\0' || parsed == 0 || parsed > 65535) return true;
    port = static_cast<uint32_t>(parsed);
  }
  if (std::find(ownPorts.begin(), ownPorts.end(), port) == ownPorts.end()) return false;
  return isOwnHost(record->host);
}

}  // namespace comm::datalayer::remote
