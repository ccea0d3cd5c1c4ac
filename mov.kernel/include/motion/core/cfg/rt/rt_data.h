#pragma once
// Real-time data record of one object: the values it copies into its
// real-time memory each cycle. Its selection and copy are added with the
// real-time data manager; configurations only own one.

namespace motion::core::cfg::rt {

template <typename Owner>
class RTData {
 public:
  RTData() = default;
  RTData(const RTData&) = delete;
  RTData& operator=(const RTData&) = delete;
  virtual ~RTData() = default;
};

}  // namespace motion::core::cfg::rt
