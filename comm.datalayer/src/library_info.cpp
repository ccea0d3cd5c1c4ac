// Keeps libnodebus a valid shared object while its areas are added.
extern "C" const char* nodebus_library_name() { return "nodebus"; }
