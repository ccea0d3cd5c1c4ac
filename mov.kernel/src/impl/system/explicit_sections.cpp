// The job sections in the kernel's numbering, in a source of its own so that
// the tests that read the sequence build it in.

#include <string>
#include <vector>

#include "motion/core/job/i_job_section.h"
#include "motion/core/job/section_manager.h"
#include "motion/core/system/system.h"

namespace motion::core {

namespace {
// The job library's section lists in the order the kernel numbers them.
const std::vector<std::string>& jobSectionNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const auto& list :
         {job::SectionNameList::getSectionNameList(), job::BwdTrafoSectionNameList::getSectionNameList(),
          job::FwdTrafoSectionNameList::getSectionNameList(), job::BwdTrafo2SectionNameList::getSectionNameList(),
          job::FwdTrafo2SectionNameList::getSectionNameList()}) {
      all.insert(all.end(), list.begin(), list.end());
    }
    return all;
  }();
  return names;
}
}  // namespace

const std::vector<const char*>& explicitSectionNames() {
  static const std::vector<const char*> names = [] {
    std::vector<const char*> view;
    for (const std::string& name : jobSectionNames()) {
      view.push_back(name.c_str());
    }
    return view;
  }();
  return names;
}

std::string explicitSectionSequenceText() {
  std::string text;
  for (const char* name : explicitSectionNames()) {
    text += name;
    text += '\n';
  }
  return text;
}

}  // namespace motion::core
