/* A shared library under the socket link layer's file name (its soname) that
 * is no link layer of the bundle's: it has only the stack's registration name,
 * and nothing else of the test program loads it. */
unsigned emllRegisterSocketApi(void* descriptor, unsigned size) {
  (void)descriptor;
  (void)size;
  return 0;
}
