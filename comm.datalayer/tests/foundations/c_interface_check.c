/* Compiled as C: the public C headers must stay valid C. */
#include <string.h>

#include "comm/datalayer/c/datalayer_bulk_c.h"
#include "comm/datalayer/c/datalayer_types_c.h"
#include "comm/datalayer/c/datalayer_variant_c.h"

/* Returns 1 if every check holds, otherwise 0. Results are gathered with &= so that a failed check
   does not skip the deletes. */
int foundations_c_round_trip(void) {
  DLR_VARIANT v = DLR_variantCreate();
  const char* texts[] = {"a", "bc"};
  int ok = 1;
  if (v == NULL) {
    return 0;
  }
  ok &= DLR_variantSetARRAY_OF_STRING(v, texts, 2) == DL_OK;
  ok &= DLR_variantGetCount(v) == 2;
  /* The size counts terminators: "a" takes 2 bytes and "bc" takes 3. */
  ok &= DLR_variantGetSize(v) == 5;
  ok &= strcmp(DLR_variantGetArrayOfSTRING(v)[1], "bc") == 0;
  ok &= DLR_variantSetINT32(v, -7) == DL_OK;
  ok &= DLR_variantGetINT32(v) == -7;
  /* -7 lies below the uint8 minimum of 0. The failed conversion leaves the variant alone, which
     the later "int32" check relies on. */
  ok &= DLR_variantConvertTo(v, DLR_VARIANT_TYPE_UINT8) == DL_LIMIT_MIN;
  ok &= (int)DL_FAILED < 0 && (int)DL_RT_WOULD_BLOCK > 0;
  ok &= strcmp(DLR_resultToString(DL_RT_WRONGREVISON), "DL_RT_WRONGREVISON") == 0;
  ok &= strcmp(DLR_getTypeAsString(v), "int32") == 0;
  DLR_variantDelete(v);

  DLR_BULK bulk = DLR_bulkCreate(2);
  ok &= DLR_bulkGetCount(bulk) == 2;
  ok &= DLR_bulkSetRequestAddress(bulk, 0, "a/b") == DL_OK;
  ok &= DLR_bulkGetResponseResult(bulk, 0) == DL_INVALID_HANDLE;
  DLR_bulkDelete(bulk);
  return ok;
}
