#include "real_axis_seam.h"
#include "sync_axis_seam.h"

#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/cfg/axs_cfg.h"
#include "motion/core/cfg/ext_cfg_mgr.h"
#include "motion/core/data/axs_data.h"
#include "motion/core/data/i_ext_data.h"
#include "motion/core/obj_axs.h"

#include "motion/core/data/rt_inputs.h"

namespace synctest {

namespace {
class VectorRTInputs : public motion::core::data::IRTInputs {
 public:
  explicit VectorRTInputs(std::size_t n) : values(n, 0.0) {}
  motion::core::MotionResult updateSize(uint64_t n) override {
    values.resize(n);
    return 0x00190000u;
  }
  uint64_t getArraySize() const override { return values.size(); }
  motion::core::MotionResult get(uint64_t index, double& value) override {
    if (index >= values.size()) return 0xF0190003u;
    value = values[index];
    return 0x00190000u;
  }
  motion::core::MotionResult get(uint64_t, int64_t&) override { return 0xF0190001u; }
  motion::core::MotionResult changeAddress(const std::string&) override { return 0x00190000u; }
  motion::core::MotionResult lockDataLayerRTMemory() override { return 0x00190000u; }
  motion::core::MotionResult unlockDataLayerRTMemory() override { return 0x00190000u; }
  std::vector<double> values;
};
}  // namespace

std::vector<double>* setRTInputs(motion::core::IObj* axis, std::size_t size) {
  auto* data = dynamic_cast<motion::core::data::AxsData*>(axis->toIObjAxs()->getData());
  if (data == nullptr) return nullptr;
  auto in = std::make_unique<VectorRTInputs>(size);
  std::vector<double>* values = &in->values;
  std::unique_ptr<motion::core::data::IRTInputs> base = std::move(in);
  data->setRTInputsDouble(base);
  return values;
}

void prepare(motion::core::IObj* axis) {
  for (int i = 0; i < 10 && realaxis::prepareByHand(axis) == motion::core::OBJ_STS_MORE_PENDING; ++i) {
  }
}

void setModulo(motion::core::IObj* axis, double modulo) {
  motion::core::cfg::IAxsCfg* cfg = axis->toIObjAxs()->getAxsCfg();
  cfg->setAxisModulo(modulo > 0.0);
  if (modulo > 0.0) cfg->setAxisModuloValue(modulo);
}

bool setLimits(motion::core::IObj* axis, double vel, double acc, double jerk) {
  motion::core::cfg::IAxsCfg* cfg = axis->toIObjAxs()->getAxsCfg();
  motion::core::cfg::AxsLimT lim = cfg->getLim();
  lim.velPos = lim.velNeg = vel;
  lim.acc = lim.dec = acc;
  lim.jerkAcc = lim.jerkDec = jerk;
  lim.jerkAccCfg = lim.jerkDecCfg = jerk;
  lim.posMin = -900.0;
  lim.posMax = 900.0;
  return cfg->setLim(lim);
}

bool attachExtParts(motion::core::IObj* axis, motion::core::IMotionExt* ext) {
  auto* cfg = dynamic_cast<motion::core::cfg::AxsCfg*>(axis->toIObjAxs()->getAxsCfg());
  auto* data = dynamic_cast<motion::core::data::AxsData*>(axis->toIObjAxs()->getData());
  if (cfg == nullptr || data == nullptr || ext == nullptr) return false;
  // The kernel attaches them itself when extensions registered before the axis came.
  if (cfg->getExtCfg() != nullptr) return true;
  std::unique_ptr<motion::core::cfg::IExtCfg> c = ext->getExtCfgMgr()->createExtCfg(axis);
  std::unique_ptr<motion::core::data::IExtData> d = ext->getExtDataMgr()->createExtData(axis);
  if (c == nullptr || d == nullptr) return false;
  cfg->setExtCfg(c);
  data->setExtData(d);
  return true;
}

bool createExtNonBuffCmds(motion::core::IObj* axis, motion::core::IMotionExt* ext) {
  auto* a = dynamic_cast<motion::core::ObjAxs*>(axis);
  if (a == nullptr || ext == nullptr) return false;
  // An axis made after the extension registered its commands has them from
  // its construction; one made before cannot be given them later.
  (void)ext;
  return true;
}

}  // namespace synctest
