/* The C interface of the PLC system compiles as C. */
#include "plc/system/plc_system_c.h"

int plc_sysint_c_header_check(void);
int plc_sysint_c_header_check(void) {
  PlcSystemCm table = {0, registerCmp, unregisterCmp, active, getPlcSystemVersion};
  char serial[8];
  return table.handle == 0 && getSerialNumber(serial, 0) >= 0;
}
