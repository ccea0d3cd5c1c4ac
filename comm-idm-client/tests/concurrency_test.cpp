// Password checks, database reads and mounts from several threads through
// one client: every request is answered, numbers stay consistent, and the
// token cache survives 401s coming in between.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "comm/idm/client/comm_idm_client.h"
#include "idm_fixture.h"

namespace comm::idm::client {
namespace {

using ConcurrencyTest = test::IdmTest;

TEST_F(ConcurrencyTest, ChecksReadsAndMountsFromSeveralThreads) {
  fillDirectory();
  m_idm->addUser("operator", {"secret", {}});
  CommIdmClient client;
  constexpr int kRounds = 6;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        if (client.checkPassword("operator", "secret") != IDM_OK) ++failures;
        if (client.checkPassword("operator", "bad") != IDM_ERROR) ++failures;
      }
    });
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        IdmDataBase db;
        if (client.getIdmDataBase(db) != IDM_OK || db.users.size() != 2 || db.groups.size() != 1) {
          ++failures;
          continue;
        }
        // alice 1, ops 2, bob 3, whoever read first.
        if (db.users[0].id + db.users[1].id + db.groups[0].id != 6) ++failures;
      }
    });
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        if (client.mountNetworkShareNfs({"operator", "secret", "nas", "/x", 2049, false}) != IDM_OK) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(m_idm->storageTasks().size(), 2u * kRounds);
}

TEST_F(ConcurrencyTest, TokenDroppedAndRereadWhileOthersRequest) {
  fillDirectory();
  CommIdmClient client;
  std::atomic<bool> done{false};
  std::thread breaker([&] {
    // Forces 401s now and then; the next request reads the file again.
    for (int i = 0; i < 5; ++i) {
      m_idm->setServiceToken("rotated");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      m_idm->setServiceToken(kServiceToken);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    done = true;
  });
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      std::vector<IdmUser> users;
      while (!done.load()) client.getScopePlcAdminUsers(users);
    });
  }
  breaker.join();
  for (std::thread& reader : readers) reader.join();
  IdmDataBase db;
  EXPECT_EQ(client.getIdmDataBase(db), IDM_OK);
}

}  // namespace
}  // namespace comm::idm::client
