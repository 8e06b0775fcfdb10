// Carries the coder's file name and a coding function, but no initialisation functions.
extern "C" __attribute__((visibility("default"))) void G729a_encoder(const short*, unsigned char*) {}
