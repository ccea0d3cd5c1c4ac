#include <gtest/gtest.h>

#include <regex>

#include <pthread.h>

#include <atomic>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include "inherit_recursive_mutex.h"
#include "comm/datalayer/semaphore.h"
#include "common/trace/trace_test_access.h"
#include "trace.h"
#include "util.h"
#include "metadata_generated.h"

using namespace comm::datalayer;
using common::trace::TraceTestAccess;

TEST(UtilTest, NormalizeAddressRemovesOneSlashAtEachEnd) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a/b/", "a/b"}, {"//a", "/a"}, {"/", ""}, {"", ""}, {"a/b", "a/b"}, {"a//", "a/"}, {"//", ""}, {"///", "/"},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    std::string address = in;
    Util::normalizeAddress(address);
    EXPECT_EQ(address, out);
  }
}

TEST(UtilTest, EndsWith) {
  EXPECT_TRUE(Util::endsWith("types/x.bfbs", ".bfbs"));
  EXPECT_TRUE(Util::endsWith("abc", ""));
  EXPECT_TRUE(Util::endsWith("", ""));
  EXPECT_FALSE(Util::endsWith("bfbs", ".bfbs"));
  EXPECT_FALSE(Util::endsWith("a.bfbsx", ".bfbs"));
}

TEST(UtilTest, FindNameAndGetNames) {
  const char* table[] = {"b", nullptr, "", "a", "b"};
  EXPECT_EQ(Util::findName(table, 5, "b"), 0u);
  EXPECT_EQ(Util::findName(table, 5, "a"), 3u);
  EXPECT_EQ(Util::findName(table, 5, "zz"), 5u);
  EXPECT_EQ(Util::findName(table, 5, ""), 5u);  // even though the table holds ""
  EXPECT_EQ(Util::findName(table, 5, nullptr), 5u);
  EXPECT_EQ(Util::findName(table, 0, "b"), 0u);
  EXPECT_EQ(Util::findName(nullptr, 3, "b"), 3u);
  EXPECT_EQ(Util::getNames(table, 5), (std::set<std::string>{"a", "b"}));
  EXPECT_TRUE(Util::getNames(nullptr, 5).empty());
}

TEST(UtilTest, SplitYieldsPiecesBetweenMatches) {
  EXPECT_EQ(Util::split(",a,,b,", ","), (std::vector<std::string>{"", "a", "", "b"}));
  EXPECT_EQ(Util::split("abc", ","), (std::vector<std::string>{"abc"}));
  EXPECT_EQ(Util::split("", ","), (std::vector<std::string>{""}));
  EXPECT_EQ(Util::split("a/b//c", "/+"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_THROW(Util::split("a(b", "("), std::regex_error);  // invalid pattern
}

TEST(UtilTest, TimestampCountsHundredNanosecondsSince1601) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const uint64_t before = static_cast<uint64_t>(now.tv_sec) * 10000000ull + 116444736000000000ull;
  const uint64_t sut = Util::getTimestamp();
  EXPECT_GE(sut, before);
  EXPECT_LT(sut - before, 600ull * 10000000ull);  // within ten minutes
}

TEST(UtilTest, RandomStaysInByteRangeFromManyThreads) {
  std::atomic<bool> outOfRange{false};
  std::vector<std::thread> threads;
  std::vector<std::vector<int>> seen(4, std::vector<int>(256, 0));
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20000; ++i) {
        const int32_t r = Util::getRandom();
        if (r < 0 || r > 255) {
          outOfRange = true;
        } else {
          ++seen[t][r];
        }
      }
    });
  }
  for (auto& th : threads) {
    th.join();
  }
  EXPECT_FALSE(outOfRange);
  int distinct = 0;
  for (int v = 0; v < 256; ++v) {
    distinct += (seen[0][v] + seen[1][v] + seen[2][v] + seen[3][v]) > 0 ? 1 : 0;
  }
  EXPECT_GT(distinct, 250);
}

TEST(UtilTest, MetadataFolderIsAVerifiedFolderTableSharedByAllThreads) {
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        const Variant& folder = Util::getMetadataFolder();
        const auto verify = [](flatbuffers::Verifier& v) { return VerifyMetadataBuffer(v); };
        if (folder.verifyFlatbuffers(verify) == DL_OK) {
          ++good;
        }
      }
    });
  }
  for (auto& th : threads) {
    th.join();
  }
  EXPECT_EQ(good.load(), 800);
  const auto* metadata = GetMetadata(Util::getMetadataFolder().getData());
  EXPECT_EQ(metadata->nodeClass(), NodeClass_Folder);
  EXPECT_FALSE(metadata->operations()->read());
  EXPECT_FALSE(metadata->operations()->write());
  EXPECT_FALSE(metadata->operations()->create());
  EXPECT_FALSE(metadata->operations()->delete_());
  EXPECT_TRUE(metadata->operations()->browse());
  EXPECT_STREQ(metadata->description()->c_str(), "");
  ASSERT_NE(metadata->references(), nullptr);
  EXPECT_EQ(metadata->references()->size(), 0u);
  ASSERT_NE(metadata->extensions(), nullptr);
  EXPECT_EQ(metadata->extensions()->size(), 0u);
  ASSERT_NE(metadata->descriptionUrl(), nullptr);
  EXPECT_STREQ(metadata->descriptionUrl()->c_str(), "");
}

TEST(ThreadHelperTest, NameIsCutToFifteenCharacters) {
  std::atomic<bool> named{false};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    while (!named) {
      std::this_thread::yield();
    }
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    EXPECT_STREQ(name, "abcdefghijklmno");
    done = true;
  });
  ThreadHelper::setName(&worker, "abcdefghijklmnopqrst");
  named = true;
  worker.join();
  EXPECT_TRUE(done);
  ThreadHelper::setName(nullptr, "ignored");
  // A thread object that runs nothing has no operating-system thread to name.
  std::thread idle;
  ThreadHelper::setName(&idle, "ignored");
}

TEST(SemaphoreTest, WaitReturnsOncePerPost) {
  Semaphore sut;
  std::atomic<int> passed{0};
  std::thread waiter([&] {
    sut.wait();
    ++passed;
    sut.wait();
    ++passed;
  });
  sut.post();
  sut.post();
  waiter.join();
  EXPECT_EQ(passed.load(), 2);
}

TEST(InheritRecursiveMutexTest, IsRecursiveForOwnerAndExclusiveForOthers) {
  InheritRecursiveMutex sut;
  {
    std::lock_guard<InheritRecursiveMutex> outer(sut);
    std::lock_guard<InheritRecursiveMutex> inner(sut);
    std::atomic<bool> otherGotIt{true};
    std::thread other([&] { otherGotIt = sut.try_lock(); });
    other.join();
    EXPECT_FALSE(otherGotIt);
  }
  EXPECT_TRUE(sut.try_lock());
  sut.unlock();

  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        std::lock_guard<InheritRecursiveMutex> lock(sut);
        ++counter;
      }
    });
  }
  for (auto& th : threads) {
    th.join();
  }
  EXPECT_EQ(counter, 4000);
}

TEST(TraceUnitsTest, EntityListsElevenUnitsInOrderWithTheirCodes) {
  const auto& entity = trace::datalayerTRACEENTITY;
  EXPECT_STREQ(TraceTestAccess::name(entity), "datalayer");
  EXPECT_EQ(TraceTestAccess::errorCode(entity), 0x080F0600u);
  EXPECT_EQ(TraceTestAccess::warningCode(entity), 0x080E0600u);
  EXPECT_EQ(TraceTestAccess::messageCode(entity), 0x080A0600u);
  const char* units[] = {"comm.datalayer.core",     "comm.datalayer.user",     "comm.datalayer.owner",
                         "comm.datalayer.provider", "comm.datalayer.client",   "comm.datalayer.broker",
                         "comm.datalayer.security", "comm.datalayer.serverdir", "comm.datalayer.persistence",
                         "comm.datalayer.sm",       "comm.datalayer.retain"};
  const auto targets = TraceTestAccess::targets(entity);
  ASSERT_EQ(targets.size(), 11u);
  for (size_t i = 0; i < 11; ++i) {
    EXPECT_EQ(TraceTestAccess::unitName(*targets[i]), units[i]);
    EXPECT_FALSE(common::trace::TraceTestAccess::isEnabled(*targets[i], common::trace::TraceLevel::Error));
  }
  EXPECT_STREQ(flatbuffers::iec61131::Indent, "    ");
  EXPECT_EQ(std::string(flatbuffers::iec61131::separator).size(), 56u);
}
