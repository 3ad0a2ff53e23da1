// The program's entry point.
#include "app/program_main.h"

int main(int argc, char** argv) {
    return program_main(argc, argv);
}
