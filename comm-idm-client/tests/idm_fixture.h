#pragma once
// A stand-in identity manager on a free port with its CA, a temporary
// SNAP_DATA/SNAP_NAME holding the service-token file, and the address and
// CA of the stand-in in the client's environment; the test programs give
// the client short waits (test_hooks.cpp).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "comm/idm/client/comm_idm_client.h"
#include "platform/idm/identity_manager.h"
#include "platform/idm/token_issuer.h"

namespace comm::idm::client::test {

// Every wait of the client, and its answer bound, in this program.
void setWaitMs(int64_t ms);
void setMaxBodyBytes(uint64_t bytes);

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "idclient_test_XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) m_path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
  }
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

inline void writeFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
}

class IdmTest : public ::testing::Test {
 protected:
  static constexpr const char* kServiceToken = "service-token-1";

  void SetUp() override {
    ASSERT_FALSE(m_dir.path().empty());
    std::filesystem::create_directories(m_dir.path() + "/certs");
    m_idm = std::make_unique<platform::idm::IdentityManager>(m_issuer, m_dir.path() + "/certs");
    ASSERT_TRUE(m_idm->start());
    m_idm->setServiceToken(kServiceToken);
    setenv("SNAP_DATA", (m_dir.path() + "/snap").c_str(), 1);
    setenv("SNAP_NAME", "plc", 1);
    setenv("COMM_IDM_CLIENT_ADDRESS", address().c_str(), 1);
    setenv("COMM_IDM_CLIENT_CA_FILE", m_idm->caFile().c_str(), 1);
    writeToken(kServiceToken);
  }
  void TearDown() override {
    if (m_idm) m_idm->stop();
    unsetenv("SNAP_DATA");
    unsetenv("SNAP_NAME");
    unsetenv("COMM_IDM_CLIENT_ADDRESS");
    unsetenv("COMM_IDM_CLIENT_CA_FILE");
    setWaitMs(3000);
    setMaxBodyBytes(4u * 1024u * 1024u);
  }

  void writeToken(const std::string& token) {
    writeFile(m_dir.path() + "/snap/service-token/plc/plc.token", token);
  }
  std::string address() const { return "https://127.0.0.1:" + std::to_string(m_idm->port()); }
  // Bob and Alice both in "ops", as in the two-user example.
  void fillDirectory() {
    m_idm->addDirectoryUser("u-a", "alice");
    m_idm->addDirectoryUser("u-b", "bob");
    m_idm->addDirectoryGroup("g-1", "ops");
    m_idm->addMembership("u-a", "g-1");
    m_idm->addMembership("u-b", "g-1");
  }

  TempDir m_dir;
  platform::idm::TokenIssuer m_issuer;
  std::unique_ptr<platform::idm::IdentityManager> m_idm;
};

}  // namespace comm::idm::client::test
