/*
 * Runs probefix and hands its result back as the exit code.
 */
#include "tools/probefix/probefix.h"

int main() {
    return probefix::run();
}
