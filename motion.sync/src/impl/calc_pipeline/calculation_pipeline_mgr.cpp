/*
 * Keeps calculation pipelines in a map from name to shared pointer, guarded by a mutex in each
 * manager. Copying a manager shares the pipeline objects, while copyAllNonBuiltInPipelinesFrom
 * clones them for a new target. Operations on two managers never hold both mutexes at once, so
 * copying in opposite directions cannot deadlock.
 */
#include "motion/sync/calculation_pipeline_mgr.h"

namespace motion::sync {

CalculationPipelineMgr::CalculationPipelineMgr(const CalculationPipelineMgr& other) {
  const std::lock_guard<std::mutex> lock(other.m_mutex);
  m_pipelines = other.m_pipelines;
}

CalculationPipelineMgr& CalculationPipelineMgr::operator=(const CalculationPipelineMgr& other) {
  if (this == &other) return *this;
  std::map<std::string, std::shared_ptr<ICalculationPipeline>> copy;
  {
    const std::lock_guard<std::mutex> lock(other.m_mutex);
    copy = other.m_pipelines;
  }
  // The swap leaves the old map in copy, which is declared before this lock and so destroyed after
  // it: replaced pipelines are released outside the mutex.
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_pipelines.swap(copy);
  return *this;
}

bool CalculationPipelineMgr::init() {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_pipelines.clear();
  return true;
}

std::shared_ptr<ICalculationPipeline> CalculationPipelineMgr::findPipeline(const std::string& name) const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_pipelines.find(name);
  return it == m_pipelines.end() ? nullptr : it->second;
}

// Refuses an empty or taken name; an existing entry is never overwritten.
bool CalculationPipelineMgr::addPipeline(const std::string& name, const std::shared_ptr<ICalculationPipeline>& p) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  if (name.empty() || m_pipelines.count(name) != 0) return false;
  m_pipelines[name] = p;
  return true;
}

bool CalculationPipelineMgr::removePipeline(const std::string& name) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return !name.empty() && m_pipelines.erase(name) == 1;
}

// Renaming a pipeline to its own name returns false, because newName is already taken.
bool CalculationPipelineMgr::renamePipeline(const std::string& oldName, const std::string& newName) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  if (oldName.empty() || newName.empty() || m_pipelines.count(newName) != 0) return false;
  auto it = m_pipelines.find(oldName);
  if (it == m_pipelines.end()) return false;
  // Holds a reference across the erase, which could otherwise drop the last one.
  auto p = it->second;
  m_pipelines.erase(it);
  m_pipelines[newName] = p;
  return true;
}

// Appends in map order and does not clear names first.
void CalculationPipelineMgr::getPipelineNames(std::vector<std::string>& names) const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  for (const auto& [name, p] : m_pipelines) names.push_back(name);
}

void CalculationPipelineMgr::copyAllNonBuiltInPipelinesFrom(const CalculationPipelineMgr& other,
                                                            motion::core::IObj* target) {
  std::map<std::string, std::shared_ptr<ICalculationPipeline>> source;
  {
    const std::lock_guard<std::mutex> lock(other.m_mutex);
    source = other.m_pipelines;
  }
  std::map<std::string, std::shared_ptr<ICalculationPipeline>> clones;
  // Cloning works on the snapshot with no mutex held. Entries of the same name are then replaced
  // and the others stay.
  for (const auto& [name, p] : source) {
    if (p == nullptr || p->isBuiltInPipeline()) continue;
    clones[name] = std::shared_ptr<ICalculationPipeline>(p->clone(target));
  }
  const std::lock_guard<std::mutex> lock(m_mutex);
  for (auto& [name, p] : clones) m_pipelines[name] = std::move(p);
}

}  // namespace motion::sync
