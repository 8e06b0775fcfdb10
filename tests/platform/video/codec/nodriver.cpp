// A shared library with no driver entry table.
extern "C" __attribute__((visibility("default"))) int notACodecDriver(void) {
    return 0;
}
