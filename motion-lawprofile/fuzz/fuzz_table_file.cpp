// Table files from outside: any bytes must give a result code, never a crash
// or a sanitizer report; an accepted table is normalised and usable.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "motion/flexprofile/law_table.h"

using namespace motion::flexprofile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char path[] = "/tmp/fuzz-table-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) {
    return 0;
  }
  size_t written = 0;
  while (written < size) {
    const ssize_t n = write(fd, data + written, size - written);
    if (n <= 0) {
      break;
    }
    written += static_cast<size_t>(n);
  }
  close(fd);
  struct Probe : LawTableSpline {
    unsigned pointCount() const { return m_pointCount; }
  } law;
  const double old[3] = {0.0, 0.5, 1.0};
  law.setPointTable(old, 3);
  const FML_Result r = law.loadFromFile(path);
  unlink(path);
  if (FML_FAILED(r)) {
    if (law.pointCount() != 3) {
      std::abort();  // a refused file must keep the old table
    }
    return 0;
  }
  if (FML_SUCCEEDED(law.init())) {
    law.precalcCharacteristic();
    for (int i = 0; i <= 16; ++i) {
      for (FML_Derivation d = 0; d <= 3; ++d) {
        double out = 0.0;
        law.calculate(d, i / 16.0, &out);
        if (!std::isfinite(out)) {
          std::abort();
        }
      }
    }
  }
  return 0;
}
