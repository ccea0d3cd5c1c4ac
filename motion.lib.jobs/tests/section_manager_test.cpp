// Job sections: IDs and names in their fixed order, the kernel's explicit
// sequence, lookups with and without a sequence, and refused sequences.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "motion/core/job/i_job_section.h"
#include "motion/core/job/section_manager.h"

using namespace motion::core::job;

namespace {

// Gives one name per line, 95 in all, with the backward blocks ahead of the forward ones. IDs run
// the other way round, forward before backward, so sequence numbers and IDs differ from 69 on.
std::string kernelSequenceText() {
  std::string text;
  for (const auto& list : {SectionNameList::getSectionNameList(), BwdTrafoSectionNameList::getSectionNameList(),
                           FwdTrafoSectionNameList::getSectionNameList(),
                           BwdTrafo2SectionNameList::getSectionNameList(),
                           FwdTrafo2SectionNameList::getSectionNameList()}) {
    for (const std::string& name : list) {
      text += name + "\n";
    }
  }
  return text;
}

// The manager is a singleton, so a sequence read by one test would still be in force in the next.
// TearDown also runs after a failed ASSERT and drops the sequence by passing null; the cast
// selects the text overload, as there is another one for a vector of names.
class SectionManagerTest : public ::testing::Test {
 protected:
  void TearDown() override { mgr->readSectionSequence(static_cast<const char*>(nullptr)); }
  SectionManager* mgr = SectionManager::getMgr();
};

// The blocks follow one another without gaps: 0 + 69 = 69, 69 + 8 = 77, 77 + 8 = 85, 85 + 5 = 90,
// and the last ID is 94. Adding a section in the middle shifts the IDs behind it and the numbers
// expected in this file.
TEST_F(SectionManagerTest, IdsAndNamesInTheirOrder) {
  struct Case {
    std::vector<std::string> names;
    std::uint32_t firstId;
    std::size_t count;
    const char* first;
    const char* last;
  } cases[] = {
      {SectionNameList::getSectionNameList(), 0, 69, "OBJ_DATA", "EXEC_FINAL"},
      {FwdTrafoSectionNameList::getSectionNameList(), 69, 8, "FWD_TRAFO_INPUT", "FWD_TRAFO_OUTPUT"},
      {BwdTrafoSectionNameList::getSectionNameList(), 77, 8, "BWD_TRAFO_INPUT", "BWD_TRAFO_OUTPUT"},
      {FwdTrafo2SectionNameList::getSectionNameList(), 85, 5, "FWD_TRAFO2_INPUT", "FWD_TRAFO2_OUTPUT"},
      {BwdTrafo2SectionNameList::getSectionNameList(), 90, 5, "BWD_TRAFO2_INPUT", "BWD_TRAFO2_OUTPUT"},
  };
  for (const Case& c : cases) {
    // The size is asserted first because front() and back() are undefined on an empty list.
    ASSERT_EQ(c.names.size(), c.count) << c.first;
    EXPECT_EQ(c.names.front(), c.first);
    EXPECT_EQ(c.names.back(), c.last);
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      unsigned int id = 0;
      ASSERT_TRUE(mgr->findID(c.names[i].c_str(), id)) << c.names[i];
      EXPECT_EQ(id, c.firstId + i) << c.names[i];
      const IJobSection* s = mgr->findSection(c.names[i].c_str());
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->id, id);
    }
  }
  // A few members by name, read as other libraries read them.
  EXPECT_EQ(SectionNameList::g_preWait.id, 2u);
  EXPECT_EQ(SectionNameList::g_prepDynamics.id, 55u);
  EXPECT_EQ(SectionNameList::g_execDynamics.id, 63u);
  EXPECT_EQ(BwdTrafoSectionNameList::g_outputACS.id, 84u);
  EXPECT_STREQ(FwdTrafo2SectionNameList::g_MCSFtoWCS.name, "FWD_TRAFO2_MCSF_TO_WCS");
}

TEST_F(SectionManagerTest, SequenceNumbersBeforeDuringAndAfterTheKernelSequence) {
  // The probes are the first and last ID of each block. The kernel's sequence swaps neighbouring
  // blocks: forward IDs 69 to 76 get the numbers 77 to 84 and backward IDs 77 to 84 get 69 to 76;
  // the second pair swaps 85 to 89 with 90 to 94.
  struct Probe {
    unsigned int id;
    unsigned int seqNone;    // no sequence read
    unsigned int seqKernel;  // kernel's sequence
  } probes[] = {
      {0, 0, 0}, {68, 68, 68}, {69, 69, 77}, {76, 76, 84}, {77, 77, 69},
      {84, 84, 76}, {85, 85, 90}, {89, 89, 94}, {90, 90, 85}, {94, 94, 89},
  };
  auto check = [&](bool kernel) {
    for (const Probe& p : probes) {
      // No probe expects this start value, so an output that was not written shows up. Each probe
      // is then followed back from number to ID and to the section object, which tests both
      // directions of the mapping.
      unsigned int seq = 12345;
      ASSERT_EQ(mgr->getSeqNr(p.id, seq), 0u) << p.id;
      const unsigned int expected = kernel ? p.seqKernel : p.seqNone;
      EXPECT_EQ(seq, expected) << p.id;
      unsigned int back = 0;
      EXPECT_EQ(mgr->getSectId(expected, back), 0u);
      EXPECT_EQ(back, p.id);
      ASSERT_NE(mgr->findBySeq(expected), nullptr);
      EXPECT_EQ(mgr->findBySeq(expected)->id, p.id);
    }
  };
  check(false);
  // Without a sequence any number maps to itself, also numbers no section has.
  unsigned int seq = 0;
  EXPECT_EQ(mgr->getSeqNr(5000, seq), 0u);
  EXPECT_EQ(seq, 5000u);
  EXPECT_EQ(mgr->getSectId(7000, seq), 0u);
  EXPECT_EQ(seq, 7000u);
  // Without a sequence the IDs decide, and 84 is not before any forward ID from 69 to 76. Under
  // the kernel's sequence the same section has number 76, ahead of the forward numbers from 77, so
  // the answer turns.
  EXPECT_FALSE(mgr->isSectionEarlier(BwdTrafoSectionNameList::g_outputACS.id, FwdTrafoSectionNameList::g_inputACS.id));

  ASSERT_EQ(mgr->readSectionSequence(kernelSequenceText().c_str()), 0u);
  check(true);
  EXPECT_TRUE(mgr->isSectionEarlier(BwdTrafoSectionNameList::g_outputACS.id, FwdTrafoSectionNameList::g_inputACS.id));
  // The order is strict: a section is not earlier than itself.
  EXPECT_FALSE(mgr->isSectionEarlier(42, 42));
  // 95 is one past the last ID. Once a sequence is read, the identity mapping no longer applies:
  // an ID without a section and a number without a section fail with different codes, and the
  // output reads 0 after both calls.
  EXPECT_EQ(mgr->getSeqNr(95, seq), JOB_E_SECTION_UNKNOWN);
  EXPECT_EQ(mgr->getSectId(95, seq), JOB_E_SECTION_NOT_SEQUENCED);
  EXPECT_EQ(seq, 0u);
  EXPECT_EQ(mgr->findBySeq(95), nullptr);

  ASSERT_EQ(mgr->readSectionSequence(static_cast<const char*>(nullptr)), 0u);
  check(false);
}

TEST_F(SectionManagerTest, PartialSequenceLeavesOthersUnsequenced) {
  // Blank lines use up no number and the last line needs no line end, so the three names get 0, 1
  // and 2.
  ASSERT_EQ(mgr->readSectionSequence("\nEXEC_FINAL\n\nOBJ_DATA\nCMD_DATA"), 0u);
  unsigned int seq = 0;
  EXPECT_EQ(mgr->getSeqNr(SectionNameList::g_execFinal.id, seq), 0u);
  EXPECT_EQ(seq, 0u);
  EXPECT_EQ(mgr->getSeqNr(SectionNameList::g_objData.id, seq), 0u);
  EXPECT_EQ(seq, 1u);
  EXPECT_EQ(mgr->getSeqNr(SectionNameList::g_cmdData.id, seq), 0u);
  EXPECT_EQ(seq, 2u);
  seq = 77;
  EXPECT_EQ(mgr->getSeqNr(SectionNameList::g_preWait.id, seq), JOB_E_SECTION_NOT_SEQUENCED);
  // A section without a number does not count as earlier, although its ID 2 is below 68: IDs are
  // no fallback while a sequence is in force.
  EXPECT_FALSE(mgr->isSectionEarlier(SectionNameList::g_preWait.id, SectionNameList::g_execFinal.id));
  // The first flag orders by sequence number instead of by name; the second leaves out sections
  // without a number. With the second flag off all 95 sections are listed.
  EXPECT_EQ(mgr->toStringVec(true, true), (std::vector<std::string>{"EXEC_FINAL", "OBJ_DATA", "CMD_DATA"}));
  EXPECT_EQ(mgr->toStringVec(false, true), (std::vector<std::string>{"CMD_DATA", "EXEC_FINAL", "OBJ_DATA"}));
  EXPECT_EQ(mgr->toStringVec(true, false).size(), 95u);
  const std::string text = mgr->toString(true);
  EXPECT_EQ(text.rfind("EXEC_FINAL: ID=68  SeqNr=0\nOBJ_DATA: ID=0  SeqNr=1\nCMD_DATA: ID=1  SeqNr=2\n", 0), 0u);
  EXPECT_NE(text.find("PRE_WAIT: ID=2  SeqNr=NOT DEFINED\n"), std::string::npos);
}

TEST_F(SectionManagerTest, UnknownNameEndsTheSequenceWithTheNamesBeforeIt) {
  // A full sequence is read first to show that a failed read replaces it. OBJ_DATA, ahead of the
  // unknown name, keeps number 0, while the forward section numbered before has none afterwards.
  ASSERT_EQ(mgr->readSectionSequence(kernelSequenceText().c_str()), 0u);
  EXPECT_EQ(mgr->readSectionSequence("OBJ_DATA\nNO_SUCH_SECTION\nCMD_DATA\n"), JOB_E_SECTION_UNKNOWN);
  unsigned int seq = 77;
  EXPECT_EQ(mgr->getSeqNr(SectionNameList::g_objData.id, seq), 0u);
  EXPECT_EQ(seq, 0u);
  EXPECT_EQ(mgr->getSeqNr(SectionNameList::g_cmdData.id, seq), JOB_E_SECTION_NOT_SEQUENCED);
  EXPECT_EQ(mgr->getSeqNr(FwdTrafoSectionNameList::g_inputACS.id, seq), JOB_E_SECTION_NOT_SEQUENCED);
  // With the very first name unknown the sequence is empty, which differs from having none:
  // lookups fail instead of mapping an ID to itself.
  EXPECT_EQ(mgr->readSectionSequence(std::vector<std::string>{"BOGUS"}), JOB_E_SECTION_UNKNOWN);
  EXPECT_EQ(mgr->getSeqNr(SectionNameList::g_objData.id, seq), JOB_E_SECTION_NOT_SEQUENCED);
  EXPECT_EQ(mgr->toStringVec(true, true).size(), 0u);
}

TEST_F(SectionManagerTest, NameListedTwiceKeepsItsLaterPosition) {
  // CMD_DATA stands at positions 0 and 2 and ends with 2. OBJ_DATA stays at 1, so the numbers do
  // not close up over the abandoned position 0.
  ASSERT_EQ(mgr->readSectionSequence(std::vector<std::string>{"CMD_DATA", "OBJ_DATA", "CMD_DATA"}), 0u);
  unsigned int seq = 0;
  EXPECT_EQ(mgr->getSeqNr(SectionNameList::g_cmdData.id, seq), 0u);
  EXPECT_EQ(seq, 2u);
  EXPECT_EQ(mgr->getSeqNr(SectionNameList::g_objData.id, seq), 0u);
  EXPECT_EQ(seq, 1u);
}

TEST_F(SectionManagerTest, ToStringWithoutSequence) {
  const std::string byName = mgr->toString(false);
  // In character order '2' comes before '_', which puts the BWD_TRAFO2 names ahead of the
  // BWD_TRAFO ones.
  EXPECT_EQ(byName.rfind("BWD_TRAFO2_CCS_TO_WCS: ID=91  SeqNr=91\n", 0), 0u);
  const std::string bySeq = mgr->toString(true);
  EXPECT_EQ(bySeq.rfind("OBJ_DATA: ID=0  SeqNr=0\nCMD_DATA: ID=1  SeqNr=1\n", 0), 0u);
  // The qualified call reaches the base class version, which prints the ID alone without a
  // sequence number.
  EXPECT_EQ(mgr->IDManager<unsigned int>::toString().rfind("BWD_TRAFO2_CCS_TO_WCS: 91\n", 0), 0u);
}

TEST_F(SectionManagerTest, SecondSectionOfAKnownNameSharesTheId) {
  // The local object takes over the existing ID, but lookup must keep returning the object
  // registered first: this one is gone when the test ends.
  Section again("PREP_DYNAMICS");
  EXPECT_EQ(again.id, SectionNameList::g_prepDynamics.id);
  EXPECT_EQ(mgr->findSection("PREP_DYNAMICS"), &SectionNameList::g_prepDynamics);
  // Registering an object twice changes nothing.
  mgr->registerSection(&SectionNameList::g_execFinal);
  EXPECT_EQ(SectionNameList::g_execFinal.id, 68u);
  // ID 3 is taken, so the call is refused and the existing name stays.
  EXPECT_FALSE(mgr->addID(3, "SOMETHING"));
  EXPECT_EQ(mgr->getName(3), std::string("MOD_START_POS"));
  EXPECT_EQ(mgr->getName(100000), nullptr);
  EXPECT_EQ(mgr->findSection("NOT_A_SECTION"), nullptr);
}

TEST(SplitString, PiecesAndEmptyLines) {
  struct Case {
    const char* text;
    const char* sep;
    std::vector<std::string> pieces;
  } cases[] = {
      {"A\nB\n", "\n", {"A", "B"}},
      {"A\n\n\nB", "\n", {"A", "B"}},
      {"\n\n", "\n", {}},
      {"", "\n", {}},
      {"single", "\n", {"single"}},
      {"a::b::::c::", "::", {"a", "b", "c"}},
  };
  for (const Case& c : cases) {
    // The old entry must vanish, as splitString replaces the content of its output. Empty pieces
    // are dropped and a separator may be longer than one character: "a::b::::c::" gives a, b and
    // c.
    std::vector<std::string> out{"stale"};
    SectionManager::splitString(c.text, c.sep, out);
    EXPECT_EQ(out, c.pieces) << c.text;
  }
}

// Callers of the free function have to reach the same registry and sequence as callers of getMgr.
TEST(SectionManagerExport, CFunctionGivesTheSingleton) { EXPECT_EQ(getSectionMgr(), SectionManager::getMgr()); }

}  // namespace
