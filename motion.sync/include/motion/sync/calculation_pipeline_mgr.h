#pragma once
// The calculation pipelines of one axis, by name. The configuration
// thread, the node threads and the configuration load change the list
// while commands copy it, so every operation holds the list's own lock;
// copies take the other list's lock first and never both at once. The
// pipelines themselves are shared, not guarded by it.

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
  mutable std::mutex m_mutex;
  std::map<std::string, std::shared_ptr<ICalculationPipeline>> m_pipelines;
};

}  // namespace motion::sync
