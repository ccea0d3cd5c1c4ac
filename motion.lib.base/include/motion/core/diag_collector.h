#pragma once
// Collects the diagnoses of one multi-step operation (configuration check,
// load, save) so that all of them can be reported at once. A collector
// belongs to the thread of the operation that fills it; no lock.

#include <cstdint>
#include <string>
#include <vector>

#include "motion/core/obj_factory.h"

namespace motion::core {

class IDiagCollector : public IAmCreatable {
public:
  struct DiagInfo {
    std::uint32_t mainCode;
    std::uint32_t detailedCode;
    std::string uri;  // base path followed by the address given
    std::string text;
  };

  virtual void setUriBasePath(const std::string& basePath) = 0;
  // printf-style text, cut at 511 characters; a null format gives "".
  virtual void addDiagnosis(std::uint32_t mainCode, std::uint32_t detailedCode, const std::string& address,
                            const char* format, ...) __attribute__((format(printf, 5, 6))) = 0;
  virtual const std::vector<DiagInfo>& getAllDiag() const = 0;
  virtual void clear() = 0;
};

class DiagCollector : public IDiagCollector {
public:
  static constexpr std::size_t TEXT_BUFFER_SIZE = 512;

  DiagCollector();
  ~DiagCollector() override = default;
  IAmCreatable* createNew() const override;
  const char* getID() const override;
  void setUriBasePath(const std::string& basePath) override;
  void addDiagnosis(std::uint32_t mainCode, std::uint32_t detailedCode, const std::string& address,
                    const char* format, ...) override __attribute__((format(printf, 5, 6)));
  const std::vector<DiagInfo>& getAllDiag() const override;
  void clear() override;

private:
  std::string m_uriBasePath;
  char m_textBuffer[TEXT_BUFFER_SIZE] = {};
  std::vector<DiagInfo> m_diagnoses;
};

}  // namespace motion::core

extern "C" {
// New, empty collector owned by the caller.
motion::core::IDiagCollector* createDiagCollectorObject();
// New collector with copies of all diagnoses of the given one (same URIs,
// empty base path); a null source gives an empty collector.
motion::core::IDiagCollector* createDiagCollectorObjectFrom(const motion::core::IDiagCollector* source);
}
