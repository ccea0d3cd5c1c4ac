#include "motion/sync/calculation_pipeline_mgr.h"

namespace motion::sync {

bool CalculationPipelineMgr::init() {
  m_pipelines.clear();
  return true;
}

std::shared_ptr<ICalculationPipeline> CalculationPipelineMgr::findPipeline(const std::string& name) const {
  auto it = m_pipelines.find(name);
  return it == m_pipelines.end() ? nullptr : it->second;
}

bool CalculationPipelineMgr::addPipeline(const std::string& name, const std::shared_ptr<ICalculationPipeline>& p) {
  if (name.empty() || m_pipelines.count(name) != 0) return false;
  m_pipelines[name] = p;
  return true;
}

bool CalculationPipelineMgr::removePipeline(const std::string& name) {
  return !name.empty() && m_pipelines.erase(name) == 1;
}

bool CalculationPipelineMgr::renamePipeline(const std::string& oldName, const std::string& newName) {
  if (oldName.empty() || newName.empty() || m_pipelines.count(newName) != 0) return false;
  auto it = m_pipelines.find(oldName);
  if (it == m_pipelines.end()) return false;
  auto p = it->second;
  m_pipelines.erase(it);
  m_pipelines[newName] = p;
  return true;
}

void CalculationPipelineMgr::getPipelineNames(std::vector<std::string>& names) const {
  for (const auto& [name, p] : m_pipelines) names.push_back(name);
}

void CalculationPipelineMgr::copyAllNonBuiltInPipelinesFrom(const CalculationPipelineMgr& other,
                                                            motion::core::IObj* target) {
  for (const auto& [name, p] : other.m_pipelines) {
    if (p == nullptr || p->isBuiltInPipeline()) continue;
    m_pipelines[name] = std::shared_ptr<ICalculationPipeline>(p->clone(target));
  }
}

}  // namespace motion::sync
