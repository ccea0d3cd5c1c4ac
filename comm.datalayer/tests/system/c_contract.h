#ifndef NODEBUS_TESTS_SYSTEM_C_CONTRACT_H
#define NODEBUS_TESTS_SYSTEM_C_CONTRACT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the whole scenario passed; else 0 with the failed step in message. */
int c_contract_run(const char* basePath, char* message, size_t size);

#ifdef __cplusplus
}
#endif

#endif
