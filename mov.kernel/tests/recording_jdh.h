/*
 * Notes each offered publication in two vectors that grow together, so the same index gives the
 * number and the publisher of one offer. A test sets the refusal members first and reads the
 * vectors afterwards.
 */
#pragma once
// A job data handler that records what is offered for publication and
// refuses what it is told to; every read succeeds without a value.

#include <string>
#include <vector>

#include "motion/core/job/i_job_data_handler.h"

namespace kernel_test {

struct RecordingJdh : motion::core::job::IJobDataHandler {
  using MotionResult = motion::core::MotionResult;
  using IContainer = motion::core::IContainer;
  using IJobSection = motion::core::job::IJobSection;
  using SectionMatchMode = motion::core::job::SectionMatchMode;

  motion::core::job::IJobDataHandler* createNew() const override { return nullptr; }
  const char* getID() const override { return "RecordingJdh"; }
  MotionResult registerPublish(unsigned long id, const IJobSection*, const char* by, const IContainer*) override {
    // Noted before the refusal is decided, so refused offers appear too; a null publisher becomes
    // an empty string to keep both vectors equally long.
    offered.push_back(id);
    publishers.push_back(by != nullptr ? by : "");
    // With refused = 7, number 7 gets refusedWith and number 8 gets 0; refuseAll overrides the
    // comparison.
    return refuseAll || id == refused ? refusedWith : 0;
  }
  MotionResult registerRead(unsigned long, const IJobSection*, SectionMatchMode, const char*,
                            const IContainer*&) override {
    return 0;
  }
  MotionResult readWhenAvailable(unsigned long, const IJobSection*, SectionMatchMode, const IContainer*&) override {
    return 0;
  }
  MotionResult registerPublishMutable(unsigned long, const IJobSection*, const char*, IContainer&) override {
    return 0;
  }
  MotionResult registerReadMutable(unsigned long, const IJobSection*, SectionMatchMode, const char*,
                                   IContainer*&) override {
    return 0;
  }
  // Leaves the records alone, so a test can still read them after its subject has cleared the
  // handler.
  void clear() override {}

  bool refuseAll = false;
  unsigned long refused = 0;
  MotionResult refusedWith = 0xF0000004;
  std::vector<unsigned long> offered;
  std::vector<std::string> publishers;
};

}  // namespace kernel_test
