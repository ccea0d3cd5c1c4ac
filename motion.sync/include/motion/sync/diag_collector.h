/*
 * Gathers findings, each a formatted text with a main code, a detail code and an object name. The
 * variadic overloads cannot pass their arguments on as such, hence the private method that takes a
 * va_list. Readers get the list by reference until clear empties it.
 */
#pragma once
// Diagnoses collected while pipelines are configured, validated and run.
// One thread at a time uses a collector.

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

namespace motion::sync {

class IDiagCollector {
 public:
  struct DiagInfo {
    std::uint32_t m_mainDiag;
    std::uint32_t m_detailDiag;
    std::string m_objName;
    std::string m_text;
  };
  virtual ~IDiagCollector() = default;
  virtual void addDiagnosis(std::uint32_t mainDiag, std::uint32_t detailDiag, const std::string& objName,
                            const char* format, ...) __attribute__((format(printf, 5, 6))) = 0;
  virtual void addDiagnosis(std::uint32_t detailDiag, const std::string& objName, const char* format, ...)
      __attribute__((format(printf, 4, 5))) = 0;
  // A reference to the live list: a later addDiagnosis or clear can invalidate iterators and
  // elements taken from it.
  virtual const std::vector<DiagInfo>& getAllDiag() const = 0;
  virtual void clear() = 0;
};

class DiagCollector : public IDiagCollector {
 public:
  DiagCollector();
  ~DiagCollector() override = default;
  DiagCollector(const DiagCollector& other) = default;
  DiagCollector& operator=(const DiagCollector& other) = default;
  void addDiagnosis(std::uint32_t mainDiag, std::uint32_t detailDiag, const std::string& objName,
                    const char* format, ...) override __attribute__((format(printf, 5, 6)));
  void addDiagnosis(std::uint32_t detailDiag, const std::string& objName, const char* format, ...) override
      __attribute__((format(printf, 4, 5)));
  const std::vector<DiagInfo>& getAllDiag() const override { return m_diags; }
  void clear() override { m_diags.clear(); }
  void setLoading(bool loading);
  bool isLoading() const { return m_loading; }

 private:
  // The 0 limits the compiler's check to the format itself, since a va_list hides the arguments;
  // the 5 counts the implicit this as the first parameter.
  void add(std::uint32_t mainDiag, std::uint32_t detailDiag, const std::string& objName, const char* format,
           va_list args) __attribute__((format(printf, 5, 0)));
  char m_text[256];
  std::vector<DiagInfo> m_diags;
  bool m_loading = false;
  // No default here, unlike m_loading, so its value is up to the constructor; clear leaves both
  // untouched.
  std::uint32_t m_mainCode;
};

}  // namespace motion::sync
