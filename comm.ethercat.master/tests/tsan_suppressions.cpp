// Linked into the master tests, which run a data-layer system. libzmq is not
// built with ThreadSanitizer: its hand-over of messages and descriptors
// between the application's threads and its I/O thread looks like races to
// it. Only reports that arise inside libzmq (and libpgm, libsodium) are
// silenced.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libzmq.so.5\n"
         "race:libzmq.so.5\n"
         "called_from_lib:libpgm-5.3.so.0\n"
         "race:libpgm-5.3.so.0\n"
         "called_from_lib:libsodium.so.23\n"
         "race:libsodium.so.23\n";
}
