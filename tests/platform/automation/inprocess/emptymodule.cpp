// A loadable library that serves nothing: it has none of the entry points.
extern "C" int halvorixEmptyModuleMarker() {
    return 0;
}
