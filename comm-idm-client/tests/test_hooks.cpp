// The waits and the answer bound of the client in these test programs.

#include <atomic>
#include <cstdint>

#include "idm_fixture.h"

namespace {
std::atomic<int64_t> g_waitMs{3000};
std::atomic<uint64_t> g_maxBodyBytes{4u * 1024u * 1024u};
}  // namespace

extern "C" int64_t comm_idm_client_wait_ms() { return g_waitMs.load(); }
extern "C" uint64_t comm_idm_client_max_body_bytes() { return g_maxBodyBytes.load(); }

namespace comm::idm::client::test {

void setWaitMs(int64_t ms) { g_waitMs.store(ms); }
void setMaxBodyBytes(uint64_t bytes) { g_maxBodyBytes.store(bytes); }

}  // namespace comm::idm::client::test
