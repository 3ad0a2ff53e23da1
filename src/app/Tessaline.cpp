// The program's entry point.
#include "app/program_main.h"
#include "app/program_parts.h"

int main(int argc, char** argv) {
#ifdef TESSALINE_X64
    install_program_parts(true);
#else
    install_program_parts(false);
#endif
    return program_main(argc, argv);
}
