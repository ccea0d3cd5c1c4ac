#pragma once
// What every object configuration answers: whether it holds changes not
// yet saved.

namespace motion::core::cfg {

class ICfgBase {
 public:
  virtual ~ICfgBase() = default;
  virtual bool getDirtyFlag() const = 0;
  virtual void clearDirtyFlag() = 0;
};

}  // namespace motion::core::cfg
