#include "motion/core/job/section_manager.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace motion::core::job {

Section::Section(const char* sectionName) {
  name = sectionName;
  SectionManager::getMgr()->registerSection(this);
}

SectionManager* SectionManager::getMgr() {
  // Guarded static: the first section constructor at library load creates
  // it, yet any thread may be first without a race.
  static SectionManager* const manager = s_manager = new SectionManager();
  return manager;
}

std::uint32_t SectionManager::seqOf(std::uint32_t id, const Sequence& seq) const {
  if (seq.empty()) {
    return id;
  }
  return id < seq.size() ? seq[id] : SEQ_NONE;
}

MotionResult SectionManager::getSeqNr(unsigned int sectId, unsigned int& seqNr) const {
  const Sequence& seq = sequence();
  if (seq.empty()) {
    seqNr = sectId;
    return 0;
  }
  if (sectId >= seq.size()) {
    return JOB_E_SECTION_UNKNOWN;
  }
  seqNr = seq[sectId];
  return seqNr == SEQ_NONE ? JOB_E_SECTION_NOT_SEQUENCED : 0;
}

MotionResult SectionManager::getSectId(unsigned int seqNr, unsigned int& sectId) const {
  const Sequence& seq = sequence();
  if (seq.empty()) {
    sectId = seqNr;
    return 0;
  }
  const auto it = std::find(seq.begin(), seq.end(), seqNr);
  if (it == seq.end()) {
    sectId = 0;
    return JOB_E_SECTION_NOT_SEQUENCED;
  }
  sectId = static_cast<unsigned int>(it - seq.begin());
  return 0;
}

void SectionManager::install(Sequence&& seq) {
  std::lock_guard lock(m_writeMutex);
  const Sequence* current = m_sequence.load(std::memory_order_relaxed);
  if (*current == seq) {
    return;  // the same again keeps no second copy
  }
  if (seq.empty()) {
    m_sequence.store(&kNoSequence, std::memory_order_release);
    return;
  }
  // A sequence in force before is taken again instead of being kept twice.
  for (const auto& kept : m_kept) {
    if (*kept == seq) {
      m_sequence.store(kept.get(), std::memory_order_release);
      return;
    }
  }
  auto made = std::make_unique<const Sequence>(std::move(seq));
  m_sequence.store(made.get(), std::memory_order_release);
  m_kept.push_back(std::move(made));
}

MotionResult SectionManager::readSectionSequence(const char* text) {
  if (text == nullptr) {
    install(Sequence());
    return 0;
  }
  std::vector<std::string> names;
  splitString(text, "\n", names);
  return readSectionSequence(names);
}

MotionResult SectionManager::readSectionSequence(const std::vector<std::string>& names) {
  // Built aside and put in place as one (readers in the cycle never see a
  // half-built array); an unknown name ends it with the names before it.
  std::vector<std::uint32_t> sequence(m_nameToId.size(), SEQ_NONE);
  std::uint32_t position = 0;
  for (const std::string& name : names) {
    unsigned int id = 0;
    if (!findID(name.c_str(), id)) {
      install(std::move(sequence));
      return JOB_E_SECTION_UNKNOWN;
    }
    if (id >= sequence.size()) {
      sequence.resize(id + 1u, SEQ_NONE);
    }
    sequence[id] = position++;
  }
  install(std::move(sequence));
  return 0;
}

void SectionManager::registerSection(IJobSection* section) {
  if (section == nullptr || section->id != SECTION_ID_NONE || section->name == nullptr) {
    return;
  }
  unsigned int existing = 0;
  if (findID(section->name, existing)) {
    section->id = existing;
    return;
  }
  const auto id = static_cast<std::uint32_t>(m_sections.size());
  section->id = id;
  m_sections[id] = section;
  addID(id, section->name);
}

const IJobSection* SectionManager::findSection(const char* name) const {
  unsigned int id = 0;
  if (!findID(name, id)) {
    return nullptr;
  }
  const auto it = m_sections.find(id);
  return it == m_sections.end() ? nullptr : it->second;
}

const IJobSection* SectionManager::findBySeq(unsigned int seqNr) const {
  unsigned int id = 0;
  if (getSectId(seqNr, id) != 0) {
    return nullptr;
  }
  const auto it = m_sections.find(id);
  return it == m_sections.end() ? nullptr : it->second;
}

std::vector<SectionManager::Data> SectionManager::toDataVec(bool sortBySeq, bool onlyInSequence) const {
  std::vector<Data> out;
  {
    const Sequence& sequenceInForce = sequence();
    for (const auto& [name, id] : m_nameToId) {
      const std::uint32_t seq = seqOf(id, sequenceInForce);
      if (onlyInSequence && seq == SEQ_NONE) {
        continue;
      }
      out.push_back(Data{name, id, seq});
    }
  }
  if (sortBySeq) {
    std::sort(out.begin(), out.end(), [](const Data& a, const Data& b) { return a.seqNr < b.seqNr; });
  }
  return out;
}

std::string SectionManager::toString(bool sortBySeq) const {
  std::string out;
  for (const Data& d : toDataVec(sortBySeq, false)) {
    out += d.name;
    out += ": ID=";
    out += std::to_string(d.id);
    out += "  SeqNr=";
    out += d.seqNr == SEQ_NONE ? std::string("NOT DEFINED") : std::to_string(d.seqNr);
    out += "\n";
  }
  return out;
}

std::vector<std::string> SectionManager::toStringVec(bool sortBySeq, bool onlyInSequence) const {
  std::vector<std::string> out;
  for (Data& d : toDataVec(sortBySeq, onlyInSequence)) {
    out.push_back(std::move(d.name));
  }
  return out;
}

bool SectionManager::isSectionEarlier(unsigned int sectA, unsigned int sectB) const {
  unsigned int a = 0;
  unsigned int b = 0;
  if (getSeqNr(sectA, a) != 0 || getSeqNr(sectB, b) != 0) {
    return false;
  }
  return a < b;
}

void SectionManager::splitString(const char* text, const char* separator, std::vector<std::string>& out) {
  out.clear();
  if (text == nullptr) {
    return;
  }
  const std::string_view all(text);
  const std::string_view sep = separator == nullptr ? std::string_view() : std::string_view(separator);
  if (sep.empty()) {
    if (!all.empty()) {
      out.emplace_back(all);
    }
    return;
  }
  std::size_t start = 0;
  while (start <= all.size()) {
    const std::size_t pos = all.find(sep, start);
    const std::size_t end = pos == std::string_view::npos ? all.size() : pos;
    if (end > start) {
      out.emplace_back(all.substr(start, end - start));
    }
    if (pos == std::string_view::npos) {
      break;
    }
    start = pos + sep.size();
  }
}

}  // namespace motion::core::job

extern "C" motion::core::job::SectionManager* getSectionMgr() { return motion::core::job::SectionManager::getMgr(); }
