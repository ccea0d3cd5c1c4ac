// Read only by a ThreadSanitizer build. libzmq is not built with
// ThreadSanitizer: the reuse of its socket descriptors between the broker's
// and the clients' I/O threads looks like races to it. Only reports that
// arise inside libzmq are silenced.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libzmq.so.5\n"
         "race:libzmq.so.5\n";
}
