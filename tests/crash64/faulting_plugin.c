/* A plug-in whose code faults, for the crash capture's tests: the report must name
   the plug-in's function although the program's symbol table does not know it. */
#include <stdint.h>

volatile int* volatile plugin_nowhere = (int*)16;

void plugin_fault(void) {
    *plugin_nowhere = 1;
}
