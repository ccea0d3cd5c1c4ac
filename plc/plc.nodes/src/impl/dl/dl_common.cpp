#include "dl_common.h"

#include <flatbuffers/flatbuffers.h>

#include "token_generated.h"

namespace comm::datalayer::v2_9_11 {

void Address::parse(const std::string& address) {
  std::string rest = address;
  if (rest.compare(0, m_separator.size(), m_separator) == 0) rest.erase(0, m_separator.size());
  m_segments.clear();
  m_normalized.clear();
  size_t at = 0;
  while (at < rest.size()) {
    const size_t p = rest.find(m_separator, at);
    if (p == at) {
      at += m_separator.size();
      continue;
    }
    if (p == std::string::npos) {
      m_segments.push_back(rest.substr(at));
      break;
    }
    m_segments.push_back(rest.substr(at, p - at));
    at = p + m_separator.size();
  }
  for (const std::string& s : m_segments) m_normalized += s + m_separator;
}

void Address::generate(std::vector<std::string> parts) {
  m_segments.clear();
  m_normalized.clear();
  for (std::string part : parts) {
    while (part.compare(0, m_separator.size(), m_separator) == 0 && !part.empty()) part.erase(0, m_separator.size());
    const size_t p = part.find(m_separator);
    if (p != std::string::npos) part.erase(p);
    m_normalized += part + m_separator;
    m_segments.push_back(part);
  }
}

}  // namespace comm::datalayer::v2_9_11

namespace plc::cmp::datalayer {

InheritMutex::InheritMutex() {
  pthread_mutexattr_t attr;
  if (pthread_mutexattr_init(&attr) != 0) return;
  if (pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT) == 0) {
    pthread_mutex_destroy(native_handle());
    if (pthread_mutex_init(native_handle(), &attr) != 0) {
      // Fall back to a plain mutex rather than leave none.
      pthread_mutex_init(native_handle(), nullptr);
    }
  }
  pthread_mutexattr_destroy(&attr);
}

void Semaphore::post() {
  std::lock_guard<InheritMutex> lock(m_mutex);
  ++m_count;
  m_condition.notify_one();
}

void Semaphore::wait() {
  std::unique_lock<InheritMutex> lock(m_mutex);
  m_condition.wait(lock, [this] { return m_count != 0; });
  --m_count;
}

uint64_t requestPlcHandle(comm::datalayer::IProvider* provider) {
  if (provider == nullptr) return 0;
  const comm::datalayer::Variant* token = provider->getToken();
  if (token == nullptr || token->getType() != comm::datalayer::VariantType::FLATBUFFERS ||
      token->getData() == nullptr || token->getSize() == 0)
    return 0;
  flatbuffers::Verifier verifier(static_cast<const uint8_t*>(token->getData()), token->getSize());
  if (!verifier.VerifyBuffer<comm::datalayer::Token>(nullptr)) return 0;
  return comm::datalayer::GetToken(token->getData())->plchandle();
}

std::string lastPathPart(const std::string& address) {
  const size_t p = address.rfind('/');
  return p == std::string::npos ? address : address.substr(p + 1);
}

comm::datalayer::Variant stringArray(const std::vector<std::string>& names) {
  comm::datalayer::Variant v;
  v.setValue(names);
  return v;
}

}  // namespace plc::cmp::datalayer
