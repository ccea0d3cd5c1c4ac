/* Records and ids the toy components share with the tests. */
#ifndef PLCRT_TESTS_TOY_COMPONENTS_H
#define PLCRT_TESTS_TOY_COMPONENTS_H

#include "plc/runtime/plc_component.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TOY_STATIC_ID 0x20000001u
#define TOY_DYNAMIC_ID 0x20000002u
#define TOY_ADD_SIGNATURE 0x1A2B3C4Du
#define TOY_ADD_VERSION 0x01000000u
#define TOY_COUNT_SIGNATURE 0x0C0C0C0Cu
#define TOY_COUNT_VERSION 0x01000000u
#define TOY_MUL_SIGNATURE 0x00D1D1D1u
#define TOY_MUL_VERSION 0x02000000u
/* Event the dynamic toy listens to from CH_INIT3 on. */
#define TOY_EVENT_ID 0x7FFF0001u
#define TOY_EVENT_PROVIDER 0x7FFFu

/* Parameter record of "toy_add", as a compiled declaration lays it out. */
typedef struct ToyAddRecord {
  RTS_I32 a;
  RTS_I32 b;
  RTS_I32 sum;
  RTS_I32 calls;
} ToyAddRecord;

typedef struct ToyCountRecord {
  RTS_UI32 count;
  RTS_UI32 reserved;
} ToyCountRecord;

RTS_RESULT toy_static__Entry(PlcComponentEntry* pEntry);
void toy_static_reset(void);
const PlcComponentEntry* toy_static_seen(void);
int toy_static_hooks(const RTS_UI32** hooks);
RTS_RESULT toy_static_import_result(void);
int toy_static_optional_missing(void);
void toy_static_fail_entry(int fail);

#ifdef __cplusplus
}
#endif

#endif
