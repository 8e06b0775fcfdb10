// A library with no speech coder beside it.
extern "C" __attribute__((visibility("default"))) const char neighbourMarker = 1;
