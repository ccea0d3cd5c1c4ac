// Job-data handler: both match modes over publications in several
// sections, second publications, mutable against read-only, reader
// records and clear.

#include <gtest/gtest.h>

#include "motion/core/job/i_job_section.h"
#include "motion/core/job/job_data_handler.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/section_manager.h"

using namespace motion::core;
using namespace motion::core::job;

namespace {

using Pos = JobNamedType<double, IpoAxsPos___t>;
using Vel = JobNamedType<double, IpoAxsVel___t>;

class JobDataHandlerTest : public ::testing::Test {
 protected:
  // The section manager is shared by the whole process, so a sequence loaded by one test would
  // reach the next without this call.
  void TearDown() override { SectionManager::getMgr()->readSectionSequence(static_cast<const char*>(nullptr)); }
  JobDataHandler handler;
  // The handler gives back the addresses of these containers, which is why the tests compare
  // pointers and not values.
  Pos atGeometry{1.0};
  Pos atDynamics{2.0};
};

// Earlier mode yields the latest publication in a section strictly before the reader's. A reader
// in g_execGeometry therefore gets atDynamics, while a reader in g_execDynamics itself gets
// atGeometry, because its own section does not count. For a reader in g_prepGeometry nothing lies
// before, and the read fails. Exact mode looks at the reader's section alone.
TEST_F(JobDataHandlerTest, EarlierAndExactMatches) {
  ASSERT_EQ(handler.registerPublish(Pos::getMyID(), &SectionNameList::g_prepGeometry, "A::prep()", &atGeometry), 0u);
  ASSERT_EQ(handler.registerPublish(Pos::getMyID(), &SectionNameList::g_execDynamics, "A::exec()", &atDynamics), 0u);
  struct Case {
    const Section* reader;
    SectionMatchMode mode;
    MotionResult result;
    const IContainer* got;
  } cases[] = {
      {&SectionNameList::g_execGeometry, SECTION_MATCH_EARLIER, 0, &atDynamics},
      {&SectionNameList::g_execFinal, SECTION_MATCH_EARLIER, 0, &atDynamics},
      {&SectionNameList::g_execDynamics, SECTION_MATCH_EARLIER, 0, &atGeometry},
      {&SectionNameList::g_calcPosACS, SECTION_MATCH_EARLIER, 0, &atGeometry},
      {&SectionNameList::g_prepGeometry, SECTION_MATCH_EARLIER, JOB_E_NO_EARLIER_PUBLICATION, nullptr},
      {&SectionNameList::g_objData, SECTION_MATCH_EARLIER, JOB_E_NO_EARLIER_PUBLICATION, nullptr},
      {&SectionNameList::g_execDynamics, static_cast<SectionMatchMode>(7), 0, &atGeometry},  // other values: earlier
      {&SectionNameList::g_execDynamics, SECTION_MATCH_EXACT, 0, &atDynamics},
      {&SectionNameList::g_prepGeometry, SECTION_MATCH_EXACT, 0, &atGeometry},
      {&SectionNameList::g_execGeometry, SECTION_MATCH_EXACT, JOB_E_NO_EXACT_PUBLICATION, nullptr},
  };
  // Only successful reads leave a record: seven of the ten rows.
  std::size_t records = 0;
  for (const Case& c : cases) {
    const IContainer* out = &atGeometry;  // stale on purpose
    EXPECT_EQ(handler.registerRead(Pos::getMyID(), c.reader, c.mode, "B::read()", out), c.result) << c.reader->name;
    // A failed read sets the pointer to null and does not leave the old value standing.
    EXPECT_EQ(out, c.got) << c.reader->name;
    if (c.result == 0) ++records;
    ASSERT_EQ(handler.getReaders().size(), records);
  }
  // Records are kept in the order of the reads, so the front one belongs to the first row.
  const auto& first = handler.getReaders().front();
  // The record names the section where the datum was found, not the one where the search began.
  EXPECT_EQ(first.publisherSectId, SectionNameList::g_execDynamics.id);
  EXPECT_EQ(first.readerSectId, SectionNameList::g_execGeometry.id);
  EXPECT_STREQ(first.reader, "B::read()");
  EXPECT_FALSE(first.forWriting);
  // Exact mode records the reader's own section as the publisher's.
  EXPECT_EQ(handler.getReaders().back().publisherSectId, SectionNameList::g_prepGeometry.id);

  // A datum nobody published, and null sections.
  const IContainer* out = nullptr;
  // An id without any publication has its own code, apart from an id that is published but not
  // before the reader.
  EXPECT_EQ(handler.registerRead(Vel::getMyID(), &SectionNameList::g_execFinal, SECTION_MATCH_EARLIER, "B", out),
            JOB_E_DATUM_NOT_PUBLISHED);
  EXPECT_EQ(handler.readWhenAvailable(Vel::getMyID(), &SectionNameList::g_execFinal, SECTION_MATCH_EARLIER, out),
            JOB_E_DATUM_NOT_PUBLISHED);
  EXPECT_EQ(handler.registerRead(Pos::getMyID(), nullptr, SECTION_MATCH_EARLIER, "B", out), JOB_E_NULL);
  EXPECT_EQ(handler.registerPublish(Vel::getMyID(), nullptr, "A", &atGeometry), JOB_E_NULL);
  // None of the four refused calls above added a record.
  EXPECT_EQ(handler.getReaders().size(), records);
}

TEST_F(JobDataHandlerTest, ReadWhenAvailableKeepsNoRecord) {
  ASSERT_EQ(handler.registerPublish(Pos::getMyID(), &SectionNameList::g_objData, "Cmd", &atGeometry), 0u);
  const IContainer* out = nullptr;
  // The lookup follows the same rule as registerRead: OBJ_DATA comes before CMD_DATA, so the
  // earlier publication is found.
  EXPECT_EQ(handler.readWhenAvailable(Pos::getMyID(), &SectionNameList::g_cmdData, SECTION_MATCH_EARLIER, out), 0u);
  EXPECT_EQ(out, &atGeometry);
  EXPECT_TRUE(handler.getReaders().empty());
  // Exact mode in CMD_DATA of a datum published only in OBJ_DATA.
  EXPECT_EQ(handler.readWhenAvailable(Pos::getMyID(), &SectionNameList::g_cmdData, SECTION_MATCH_EXACT, out),
            JOB_E_NO_EXACT_PUBLICATION);
  // Still held &atGeometry from the first read, so the refused one has cleared it.
  EXPECT_EQ(out, nullptr);
}

// A publication is identified by its id and its section together. A second one for the same pair
// is refused whoever publishes it, and whether it is read-only or mutable. Another section or
// another id makes it a new entry.
TEST_F(JobDataHandlerTest, SecondPublicationInOneSection) {
  EXPECT_EQ(handler.registerPublish(Pos::getMyID(), &SectionNameList::g_cmdData, "A", &atGeometry), 0u);
  EXPECT_EQ(handler.registerPublish(Pos::getMyID(), &SectionNameList::g_cmdData, "B", &atDynamics),
            JOB_E_SECOND_PUBLICATION);
  EXPECT_EQ(handler.registerPublishMutable(Pos::getMyID(), &SectionNameList::g_cmdData, "B", atDynamics),
            JOB_E_SECOND_PUBLICATION);
  EXPECT_EQ(handler.registerPublish(Pos::getMyID(), &SectionNameList::g_objData, "B", &atDynamics), 0u);
  // Puts a Pos container under the id of Vel: the handler stores what it is given without
  // comparing types.
  EXPECT_EQ(handler.registerPublish(Vel::getMyID(), &SectionNameList::g_cmdData, "B", &atDynamics), 0u);
  const auto& map = handler.getMap();
  // Two entries, for CMD_DATA and OBJ_DATA; the refused calls left nothing behind.
  ASSERT_EQ(map.at(Pos::getMyID()).size(), 2u);
  // OBJ_DATA was published last but stands first, since the entries are sorted by section sequence
  // and not by the time of the call.
  EXPECT_STREQ(map.at(Pos::getMyID()).begin()->second.publisher, "B");  // OBJ_DATA first
}

// A mutable publication serves both kinds of readers, a read-only one serves only reads without
// write access. Asking to write to read-only data fails with JOB_E_READ_ONLY, sets the pointer to
// null and leaves no record.
TEST_F(JobDataHandlerTest, MutableAgainstReadOnly) {
  ASSERT_EQ(handler.registerPublishMutable(Pos::getMyID(), &SectionNameList::g_cmdData, "A", atGeometry), 0u);
  ASSERT_EQ(handler.registerPublish(Vel::getMyID(), &SectionNameList::g_cmdData, "A", &atDynamics), 0u);
  struct Case {
    DataID id;
    bool writable;
    MotionResult result;
    const IContainer* got;
  } cases[] = {
      {Pos::getMyID(), false, 0, &atGeometry},
      {Pos::getMyID(), true, 0, &atGeometry},
      {Vel::getMyID(), false, 0, &atDynamics},
      {Vel::getMyID(), true, JOB_E_READ_ONLY, nullptr},
  };
  for (const Case& c : cases) {
    const std::size_t before = handler.getReaders().size();
    if (c.writable) {
      // Starts on a container that the successful row does not expect, so a pointer left unset
      // would show in both rows.
      IContainer* out = &atDynamics;
      EXPECT_EQ(handler.registerReadMutable(c.id, &SectionNameList::g_execFinal, SECTION_MATCH_EARLIER, "W", out),
                c.result);
      EXPECT_EQ(out, c.got);
    } else {
      const IContainer* out = nullptr;
      EXPECT_EQ(handler.registerRead(c.id, &SectionNameList::g_execFinal, SECTION_MATCH_EARLIER, "R", out), c.result);
      EXPECT_EQ(out, c.got);
    }
    // Measured against the count before this row, because the records of the earlier rows remain.
    EXPECT_EQ(handler.getReaders().size(), before + (c.result == 0 ? 1u : 0u));
    if (c.result == 0) {
      EXPECT_EQ(handler.getReaders().back().forWriting, c.writable);
    }
  }
  // A write through the mutable container is what every reader sees.
  IContainer* w = nullptr;
  ASSERT_EQ(handler.registerReadMutable(Pos::getMyID(), &SectionNameList::g_execFinal, SECTION_MATCH_EARLIER, "W", w), 0u);
  // The handler passes on the address that was published, so this changes atGeometry itself.
  containerCastMutable<Pos>(w)->set(42.0);
  EXPECT_EQ(atGeometry.get(), 42.0);
}

// A section that the loaded sequence does not list has no number and counts as lying behind all
// listed ones. This holds for readers as well as for publications.
TEST_F(JobDataHandlerTest, UnsequencedSectionsAndClear) {
  // Three sections get a number; g_preWait and g_modPrep, used below, get none.
  ASSERT_EQ(SectionManager::getMgr()->readSectionSequence("OBJ_DATA\nCMD_DATA\nEXEC_FINAL\n"), 0u);
  ASSERT_EQ(handler.registerPublish(Pos::getMyID(), &SectionNameList::g_objData, "A", &atGeometry), 0u);
  ASSERT_EQ(handler.registerPublish(Pos::getMyID(), &SectionNameList::g_cmdData, "A", &atDynamics), 0u);
  // A reader without sequence number gets the last publication.
  const IContainer* out = nullptr;
  EXPECT_EQ(handler.registerRead(Pos::getMyID(), &SectionNameList::g_preWait, SECTION_MATCH_EARLIER, "R", out), 0u);
  EXPECT_EQ(out, &atDynamics);
  // A publication in an unsequenced section sorts last, and a second one there collides.
  Pos late{3.0};
  EXPECT_EQ(handler.registerPublish(Pos::getMyID(), &SectionNameList::g_preWait, "A", &late), 0u);
  // A different section, yet refused: without numbers both sections share the same place in the
  // order, which can hold one publication per id.
  EXPECT_EQ(handler.registerPublish(Pos::getMyID(), &SectionNameList::g_modPrep, "A", &late), JOB_E_SECOND_PUBLICATION);
  // The unsequenced publication lies behind EXEC_FINAL, so the reader still gets the one from
  // CMD_DATA.
  EXPECT_EQ(handler.registerRead(Pos::getMyID(), &SectionNameList::g_execFinal, SECTION_MATCH_EARLIER, "R", out), 0u);
  EXPECT_EQ(out, &atDynamics);

  // Drops publications and reader records alike, so the read that follows finds the id unknown.
  handler.clear();
  EXPECT_TRUE(handler.getMap().empty());
  EXPECT_TRUE(handler.getReaders().empty());
  EXPECT_EQ(handler.registerRead(Pos::getMyID(), &SectionNameList::g_execFinal, SECTION_MATCH_EARLIER, "R", out),
            JOB_E_DATUM_NOT_PUBLISHED);
  // Filled again after clear.
  EXPECT_EQ(handler.registerPublish(Pos::getMyID(), &SectionNameList::g_cmdData, "A", &atDynamics), 0u);
}

// The typed read first looks the id up and then checks that the container found is of the wanted
// type. A mismatch shows up only here, since publishing accepts any container.
TEST_F(JobDataHandlerTest, TypedReadChecksTheContainerType) {
  // A publisher that put a container of another type under the id.
  ASSERT_EQ(handler.registerPublish(Pos::getMyID(), &SectionNameList::g_objData, "A", &atGeometry), 0u);
  ASSERT_EQ(handler.registerPublish(Vel::getMyID(), &SectionNameList::g_objData, "A", &atDynamics), 0u);
  const Pos* pos = nullptr;
  EXPECT_EQ(readJobData(handler, SectionNameList::g_cmdData, SECTION_MATCH_EARLIER, "R", pos), 0u);
  EXPECT_EQ(pos, &atGeometry);
  const Vel* vel = nullptr;
  // The lookup succeeds, but the container is a Pos, so the call fails and the pointer stays null.
  EXPECT_EQ(readJobData(handler, SectionNameList::g_cmdData, SECTION_MATCH_EARLIER, "R", vel), 0xF0000016u);
  EXPECT_EQ(vel, nullptr);
  // The caller owns the new handler. It starts empty and does not see what was published in the
  // one that created it.
  std::unique_ptr<IJobDataHandler> fresh(handler.createNew());
  EXPECT_STREQ(fresh->getID(), "motion::core::JobDataHandler");
  const IContainer* out = nullptr;
  EXPECT_EQ(fresh->readWhenAvailable(Pos::getMyID(), &SectionNameList::g_cmdData, SECTION_MATCH_EARLIER, out),
            JOB_E_DATUM_NOT_PUBLISHED);
}

}  // namespace

// A null reader name asks for the datum without a trace in the reader list; the lookup and the
// result stay the same. This holds for read-only and for mutable reads.
TEST_F(JobDataHandlerTest, ReadsWithoutReaderNameLeaveNoRecord) {
  // Published as mutable so that both kinds of read can succeed.
  ASSERT_EQ(handler.registerPublishMutable(Pos::getMyID(), &SectionNameList::g_cmdData, "A", atGeometry), 0u);
  const IContainer* out = nullptr;
  EXPECT_EQ(handler.registerRead(Pos::getMyID(), &SectionNameList::g_execFinal, SECTION_MATCH_EARLIER, nullptr, out),
            0u);
  EXPECT_EQ(out, &atGeometry);
  IContainer* w = nullptr;
  EXPECT_EQ(handler.registerReadMutable(Pos::getMyID(), &SectionNameList::g_execFinal, SECTION_MATCH_EARLIER, nullptr,
                                        w),
            0u);
  EXPECT_EQ(w, &atGeometry);
  EXPECT_TRUE(handler.getReaders().empty());
  // A named read is recorded.
  EXPECT_EQ(handler.registerRead(Pos::getMyID(), &SectionNameList::g_execFinal, SECTION_MATCH_EARLIER, "R", out), 0u);
  EXPECT_EQ(handler.getReaders().size(), 1u);
}
