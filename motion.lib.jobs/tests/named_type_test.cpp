// Data ids and named containers: the id text and its hash, ids of all
// pairs distinct, the same id from a second library, container semantics.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "motion/core/cmd/cmd_types.h"
#include "motion/core/cmd/kin_pose.h"
#include "motion/core/job/job_data_tags.h"
#include "other_lib.h"

using namespace motion::core;

namespace {

TEST(DataId, TestVectorOfTheIdText) {
  const std::string text = TypeName<double>::text();
  const std::string idText = dataIdText(text, TypeName<IpoKinVel___t>::text());
  EXPECT_EQ(idText.size(), 189u);
  EXPECT_EQ(idText,
            "static motion::core::DataID motion::core::NamedType<BASETYPE, SEMANTIC>::getMyID() [with BASETYPE = "
            "double; SEMANTIC = motion::core::IpoKinVel___t; motion::core::DataID = long unsigned int]");
  EXPECT_EQ((NamedType<double, IpoKinVel___t>::getMyID()), 0xcfd96b2c3b1f96beULL);
  EXPECT_EQ((job::JobNamedType<double, IpoKinVel___t>::getMyID()), 0xcfd96b2c3b1f96beULL);
  EXPECT_EQ((NamedType<double, IpoKinVel___t>().getID()), 0xcfd96b2c3b1f96beULL);
}

// Byte-wise reference of the hash, written apart from the library's.
std::uint64_t referenceHash(const std::string& s) {
  const std::uint64_t m = 0xc6a4a7935bd1e995ULL;
  std::uint64_t h = 0xc70f6907ULL ^ (s.size() * m);
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t k = 0;
    for (int b = 0; b < 8; ++b) k |= static_cast<std::uint64_t>(static_cast<unsigned char>(s[i + b])) << (8 * b);
    k *= m;
    k ^= k >> 47;
    k *= m;
    h ^= k;
    h *= m;
  }
  if (i < s.size()) {
    std::uint64_t t = 0;
    for (std::size_t b = 0; i + b < s.size(); ++b)
      t |= static_cast<std::uint64_t>(static_cast<unsigned char>(s[i + b])) << (8 * b);
    h ^= t;
    h *= m;
  }
  h ^= h >> 47;
  h *= m;
  h ^= h >> 47;
  return h;
}

#define TAG_TEXTS(T) {TagBase<T>::text(), TypeName<T>::text(), tagDataId<T>()}
struct PairText {
  std::string base;
  std::string tag;
  DataID id;
};

TEST(DataId, EveryTextHashedAsWrittenWithAndWithoutTail) {
  const std::vector<PairText> pairs = {
#include "all_tag_texts.inc"
  };
  ASSERT_EQ(pairs.size(), 98u);
  std::size_t wholeWords = 0;
  for (const PairText& p : pairs) {
    const std::string text = dataIdText(p.base, p.tag);
    EXPECT_GE(text.size(), 189u);
    EXPECT_LE(text.size(), 259u);
    if (text.size() % 8 == 0) ++wholeWords;
    EXPECT_EQ(p.id, referenceHash(text)) << p.tag;
  }
  EXPECT_GT(wholeWords, 0u) << "no text without tail step in the table";
  EXPECT_EQ(referenceHash(dataIdText("double", "motion::core::IpoKinVel___t")), 0xcfd96b2c3b1f96beULL);
}

TEST(DataId, WrittenTypeNames) {
  struct Case {
    std::string written;
    const char* expected;
  } cases[] = {
      {TypeName<const cfg::IAxsCfg*>::text(), "const motion::core::cfg::IAxsCfg*"},
      {TypeName<IObj*>::text(), "motion::core::IObj*"},
      {TypeName<unsigned int>::text(), "unsigned int"},
      {TypeName<cmd::KinPose>::text(), "motion::core::cmd::KinPose"},
      {TypeName<cmd::kin::CmdTargetCOS>::text(), "motion::core::cmd::kin::CmdTargetCOS"},
      {TypeName<motion::sdk::containers::sdk_jobdata>::text(), "motion::sdk::containers::sdk_jobdata"},
      {TagBase<ObjAxsCfg___t>::text(), "const motion::core::cfg::IAxsCfg*"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.written, c.expected);
  // The id from the tag alone equals the id of the container type.
  EXPECT_EQ(tagDataId<ObjAxsCfg___t>(), (NamedType<const cfg::IAxsCfg*, ObjAxsCfg___t>::getMyID()));
  EXPECT_EQ(tagDataId<KinStartPos___t>(), (NamedType<cmd::KinPose, KinStartPos___t>::getMyID()));
  EXPECT_EQ(tagDataId<cmd::DynamicLimits___t>(), (NamedType<cmd::DynamicLimitsT, cmd::DynamicLimits___t>::getMyID()));
  EXPECT_EQ(tagDataId<KinCmdTargetCOS___t>(), (NamedType<cmd::kin::CmdTargetCOS, KinCmdTargetCOS___t>::getMyID()));
}

TEST(DataId, GeometryReadIdAndSecondLibrary) {
  const DataID geo = NamedType<job::IGeometryRead*, motion::sdk::containers::sdk_jobdata>::getMyID();
  EXPECT_EQ(geo, makeDataId("motion::core::job::IGeometryRead*", "motion::sdk::containers::sdk_jobdata"));
  EXPECT_EQ(geo, tagDataId<motion::sdk::containers::sdk_jobdata>());
  EXPECT_EQ(otherLibGeometryReadId(), geo);
  EXPECT_EQ(otherLibIpoKinVelId(), 0xcfd96b2c3b1f96beULL);
  EXPECT_NE((NamedType<double, IpoAxsPos___t>::getMyID()), (NamedType<double, IpoAxsVel___t>::getMyID()));
}

// All 98 pairs of the table, through the tag ids.
#define TAG_ID(T) tagDataId<T>()
TEST(DataId, AllPairsDistinct) {
  const std::vector<DataID> ids = {
#include "all_tag_ids.inc"
  };
  EXPECT_EQ(ids.size(), 98u);
  EXPECT_EQ(std::set<DataID>(ids.begin(), ids.end()).size(), ids.size());
}

struct Rec {
  std::string text;
  std::vector<int> list;
  double value = 0.0;
};

TEST(NamedTypeContainer, ValueSemantics) {
  NamedType<double, IpoAxsPos___t> d;
  NamedType<bool, StopAtCmdEnd___t> b;
  NamedType<IObj*, IObjPtr___t> p;
  NamedType<cmd::KinPose, KinStartPos___t> pose;
  NamedType<Rec, struct Rec___t> rec;
  EXPECT_EQ(d.get(), 0.0);
  EXPECT_FALSE(b.get());
  EXPECT_EQ(p.get(), nullptr);
  EXPECT_EQ(pose.get().ori.w(), 1.0);
  EXPECT_TRUE(rec.get().text.empty());
  EXPECT_EQ(rec.get().value, 0.0);

  Rec r{"abc", {1, 2}, 2.5};
  rec.set(r);
  r.text = "changed";
  r.list.push_back(3);
  EXPECT_EQ(rec.get().text, "abc");
  EXPECT_EQ(rec.get().list.size(), 2u);
  rec.getRef().value = 7.0;
  EXPECT_EQ(rec.get().value, 7.0);

  int pointee = 0;
  NamedType<int*, struct IntPtr___t> ip;
  ip.set(&pointee);
  EXPECT_EQ(ip.get(), &pointee);
  *ip.getRef() = 5;
  EXPECT_EQ(pointee, 5);

  // Only the id tells containers apart; the cast refuses another type.
  const IContainer* asBase = &d;
  EXPECT_EQ((containerCast<NamedType<double, IpoAxsPos___t>>(asBase)), &d);
  EXPECT_EQ((containerCast<NamedType<double, IpoAxsVel___t>>(asBase)), nullptr);
  EXPECT_EQ((containerCast<NamedType<double, IpoAxsVel___t>>(nullptr)), nullptr);
}

}  // namespace
