// The shared library's own source: its code comes from the object libraries
// of its areas, linked in by the build; it exports nothing of its own.
