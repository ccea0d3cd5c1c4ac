/*
 * Serves the connection's counters as nodes: the constructor registers two wildcard patterns below
 * the base, browse lists the names at a level and read answers one counter. Both split the address
 * with segmentsOf and answer DL_INVALID_ADDRESS for one outside the base or too deep. The counters
 * are raised by count, possibly in another thread, so a read loads its counter atomically.
 */
#include "stats_provider.h"

#include <algorithm>
#include <vector>

#include "address.h"

namespace comm::datalayer {

namespace {

// The index equals the SocketType value; the null ends the list for callers without a count.
constexpr const char* kSocketNames[] = {"frontend-in", "frontend-out", "backend-in", "backend-out", nullptr};

constexpr uint32_t kKinds = 4;

uint32_t socketOf(const std::string& name) {
  for (uint32_t i = 0; i < kKinds; ++i) {
    if (name == kSocketNames[i]) return i;
  }
  // One past the last index: the mark for an unknown name.
  return kKinds;
}

}  // namespace

StatsProvider::StatsProvider(IProvider* provider, std::string base, bool providerSide)
    : m_provider(provider), m_base(std::move(base)), m_providerSide(providerSide) {
  if (m_provider != nullptr) {
    m_provider->registerNode(m_base + "/*", this);
    m_provider->registerNode(m_base + "/*/*", this);
  }
}

StatsProvider::~StatsProvider() {
  if (m_provider != nullptr) {
    m_provider->unregisterNode(m_base + "/*/*");
    m_provider->unregisterNode(m_base + "/*");
  }
}

const char* const* StatsProvider::enumNamesSocketType() { return kSocketNames; }

bool StatsProvider::segmentsOf(const std::string& address, std::vector<std::string>& segments) const {
  // With base "a/b" the address "a/bc" shares the prefix but is no child: the character behind the
  // base must be a slash.
  if (address.compare(0, m_base.size(), m_base) != 0 ||
      (address.size() > m_base.size() && address[m_base.size()] != '/')) {
    return false;
  }
  segments = Address(address.substr(m_base.size())).m_segments;
  return true;
}

void StatsProvider::onBrowse(const std::string& address, const ResponseCallback& callback) {
  std::vector<std::string> segments;
  if (!segmentsOf(address, segments) || segments.size() > 1) {
    callback(DL_INVALID_ADDRESS, nullptr);
    return;
  }
  std::vector<std::string> names;
  if (segments.empty()) {
    // A provider-side instance lists only the two backend names; onRead still answers the frontend
    // ones.
    for (uint32_t i = m_providerSide ? BACKEND_IN : FRONTEND_IN; i < kSocketTypes; ++i) names.emplace_back(kSocketNames[i]);
  } else {
    const char* const* types = ZmqMessage::enumNamesMessageTypes();
    for (uint32_t k = 0; k < kMessageTypes; ++k) {
      if (types[k] != nullptr && types[k][0] != '\0') names.emplace_back(types[k]);
    }
    names.emplace_back("bytes");
  }
  std::sort(names.begin(), names.end());
  Variant value;
  value.setValue(names);
  callback(DL_OK, &value);
}

void StatsProvider::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  std::vector<std::string> segments;
  if (!segmentsOf(address, segments) || segments.empty() || segments.size() > 2) {
    callback(DL_INVALID_ADDRESS, nullptr);
    return;
  }
  const uint32_t socket = socketOf(segments[0]);
  // Also keeps the array indexes below in range.
  if (socket == kKinds) {
    callback(DL_INVALID_ADDRESS, nullptr);
    return;
  }
  Variant value;
  if (segments.size() == 1) {
    value.setValue(m_messages[socket].load(std::memory_order_relaxed));
    callback(DL_OK, &value);
    return;
  }
  if (segments[1] == "bytes") {
    value.setValue(m_bytes[socket].load(std::memory_order_relaxed));
    callback(DL_OK, &value);
    return;
  }
  const char* const* types = ZmqMessage::enumNamesMessageTypes();
  for (uint32_t k = 0; k < kMessageTypes; ++k) {
    // A kind without a name must not match an empty segment.
    if (types[k] != nullptr && types[k][0] != '\0' && segments[1] == types[k]) {
      value.setValue(m_perType[socket][k].load(std::memory_order_relaxed));
      callback(DL_OK, &value);
      return;
    }
  }
  callback(DL_INVALID_ADDRESS, nullptr);
}

}  // namespace comm::datalayer
