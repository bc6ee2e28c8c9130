// A stand-in for the libraries the NFIQ module needs (the NFIQ 2 library and
// the OpenCV libraries): loadable, and nothing more.
extern "C" __attribute__((visibility("default"))) int TgNfiqCompanion() { return 0; }
