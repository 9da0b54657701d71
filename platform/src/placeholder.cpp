// Returns zero on each call and reads or changes no state.
int QvPlatformPlaceholder() { return 0; }
