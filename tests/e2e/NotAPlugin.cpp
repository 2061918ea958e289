// A shared library that loads but is not an FFGL plug-in: the loader must say so clearly.
extern "C" __attribute__((visibility("default"))) int fxNotAPlugin() {
    return 42;
}
