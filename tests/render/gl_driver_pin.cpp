// The software GL driver is unloaded when the X connection closes, before the leak checker of the
// sanitizer builds runs at exit: what the driver keeps for the life of the process is then reported
// from an unknown module, which no suppression can name. Keeping the driver loaded lets the
// suppressions of the GL tests (cmake/lsan_gui.supp) recognise it.
#include <dlfcn.h>

namespace {

struct Gl_Driver_Pin {
    Gl_Driver_Pin() {
        for (const char* name : {"swrast_dri.so", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
            if (dlopen(name, RTLD_NOW | RTLD_NODELETE | RTLD_GLOBAL) != nullptr) break;
    }
};

const Gl_Driver_Pin pin;

} // namespace
