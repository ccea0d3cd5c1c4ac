#pragma once
// The calculation pipelines of one axis, by name. No lock of its own: the
// configuration and node threads change it, commands copy it.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "motion/sync/i_calculation_pipeline.h"

namespace motion::sync {

class CalculationPipelineMgr {
 public:
  CalculationPipelineMgr() = default;
  CalculationPipelineMgr(const CalculationPipelineMgr& other);
  CalculationPipelineMgr& operator=(const CalculationPipelineMgr& other);
  virtual ~CalculationPipelineMgr() = default;
  virtual bool init();
  virtual std::shared_ptr<ICalculationPipeline> findPipeline(const std::string& name) const;
  virtual bool addPipeline(const std::string& name, const std::shared_ptr<ICalculationPipeline>& pipeline);
  virtual bool removePipeline(const std::string& name);
  virtual bool renamePipeline(const std::string& oldName, const std::string& newName);
  virtual void getPipelineNames(std::vector<std::string>& names) const;
  void copyAllNonBuiltInPipelinesFrom(const CalculationPipelineMgr& other, motion::core::IObj* target);

 private:
  // Nodes, commands and configuration loads reach the list from different threads.
  mutable std::mutex m_mutex;
  std::map<std::string, std::shared_ptr<ICalculationPipeline>> m_pipelines;
};

}  // namespace motion::sync
