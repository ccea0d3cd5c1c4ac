/* A shared library without ComponentEntry. */
int plcrt_not_a_component(void) { return 1; }
