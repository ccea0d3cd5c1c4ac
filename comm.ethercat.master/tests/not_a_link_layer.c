/* A shared library of no link layer: it has no registration function, and
 * nothing else of the test program loads it, so a copy under a link-layer
 * name is its only instance in the process. */
int cemTestNotALinkLayer(void) { return 0; }
