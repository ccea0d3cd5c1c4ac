// Credentials of stored addresses at rest: sealed, told apart from clear
// text, restored with the same key only.

#include "credential_vault.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "support/environment.h"

namespace comm::datalayer::remote {
namespace {

using test::TempDir;

struct SealCase {
  std::string address;
  std::vector<std::string> secrets;  // must not appear in the sealed form
};

class CredentialSealing : public ::testing::TestWithParam<SealCase> {};

TEST_P(CredentialSealing, SealedFormHidesSecretsAndRestoresExactly) {
  TempDir dir;
  CredentialVault vault(dir.path() + "/keys/credentials.key");
  const SealCase& c = GetParam();
  std::string sealed;
  ASSERT_EQ(vault.protect(c.address, sealed), DlResult(DL_OK));
  for (const std::string& secret : c.secrets) EXPECT_EQ(sealed.find(secret), std::string::npos) << sealed;
  std::string again;
  ASSERT_EQ(vault.protect(sealed, again), DlResult(DL_OK));
  EXPECT_EQ(again, sealed) << "sealing twice changes nothing";
  std::string restored;
  ASSERT_EQ(vault.restore(sealed, restored), DlResult(DL_OK));
  EXPECT_EQ(restored, c.address);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, CredentialSealing,
    ::testing::Values(SealCase{"tcp://boss:secret@10.0.0.2:2069", {"boss", "secret"}},
                      SealCase{"tcp://boss@10.0.0.2:2069", {"boss"}},
                      SealCase{"tcp://10.0.0.2:2069?publickey=PK&token=T0KEN", {"T0KEN"}},
                      SealCase{"tcp://u:p@h:1?Token=abc&sslport=8443", {"abc"}},
                      SealCase{"ipc:///tmp/x/.datalayer/frontend/2069", {}},
                      SealCase{"localhost:2069", {}}));

TEST(CredentialVault, ClearTextRestoresUnchangedAndEachSealUsesAFreshNonce) {
  TempDir dir;
  CredentialVault vault(dir.path() + "/credentials.key");
  std::string restored;
  ASSERT_EQ(vault.restore("tcp://boss:secret@h:1?token=t", restored), DlResult(DL_OK));
  EXPECT_EQ(restored, "tcp://boss:secret@h:1?token=t");
  std::string first;
  std::string second;
  ASSERT_EQ(vault.protect("tcp://boss:secret@h:1", first), DlResult(DL_OK));
  ASSERT_EQ(vault.protect("tcp://boss:secret@h:1", second), DlResult(DL_OK));
  EXPECT_NE(first, second);
}

TEST(CredentialVault, KeyFileIsPrivateAndSharedByLaterVaults) {
  TempDir dir;
  const std::string key = dir.path() + "/sub/credentials.key";
  std::string sealed;
  {
    CredentialVault vault(key);
    ASSERT_EQ(vault.protect("tcp://u:p@h:1", sealed), DlResult(DL_OK));
  }
  struct stat info {};
  ASSERT_EQ(stat(key.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, 32);
  CredentialVault later(key);
  std::string restored;
  ASSERT_EQ(later.restore(sealed, restored), DlResult(DL_OK));
  EXPECT_EQ(restored, "tcp://u:p@h:1");
}

TEST(CredentialVault, OtherKeyDamagedTextOrMissingKeyDoNotRestore) {
  TempDir dir;
  std::string sealed;
  {
    CredentialVault vault(dir.path() + "/a.key");
    ASSERT_EQ(vault.protect("tcp://u:p@h:1?token=t", sealed), DlResult(DL_OK));
  }
  std::string other;
  CredentialVault otherVault(dir.path() + "/b.key");
  ASSERT_EQ(otherVault.protect("tcp://x:y@h:1", other), DlResult(DL_OK));  // makes b.key
  std::string out;
  EXPECT_EQ(otherVault.restore(sealed, out), DlResult(DL_INVALID_VALUE));

  CredentialVault same(dir.path() + "/a.key");
  std::string damaged = sealed;
  damaged[damaged.find(CredentialVault::kMarker) + 10] ^= 1;
  EXPECT_EQ(same.restore(damaged, out), DlResult(DL_INVALID_VALUE));
  EXPECT_EQ(same.restore("tcp://dlenc1.!!!:p@h:1", out), DlResult(DL_INVALID_VALUE));
  EXPECT_EQ(same.restore("tcp://dlenc1.AA:p@h:1", out), DlResult(DL_INVALID_VALUE));

  CredentialVault none(dir.path() + "/missing.key");
  EXPECT_EQ(none.restore(sealed, out), DlResult(DL_INVALID_VALUE));
}

TEST(CredentialVault, AKeyFileOfWrongSizeIsNeitherUsedNorReplaced) {
  TempDir dir;
  const std::string key = dir.path() + "/credentials.key";
  { std::ofstream(key) << "short"; }
  CredentialVault vault(key);
  std::string out;
  EXPECT_TRUE(static_cast<int32_t>(vault.protect("tcp://u:p@h:1", out)) < 0);
  std::ifstream in(key);
  std::string content;
  in >> content;
  EXPECT_EQ(content, "short");
}

}  // namespace
}  // namespace comm::datalayer::remote
