// A speech coder whose initialisation throws, as a broken coder beside the program would: the start-up tests put it
// beside a copy of voxlet in place of libG729.so. Only the two entry points that the loader requires are exported.

#include <stdexcept>

extern "C" __attribute__((visibility("default"))) void G729a_init_encoder() {
    throw std::runtime_error("the speech coder cannot be initialised");
}

extern "C" __attribute__((visibility("default"))) void G729a_init_decoder() {}
