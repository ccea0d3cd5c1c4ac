// A shared library without the framework's entry points.
extern "C" int toyNothing() { return 0; }
