/* A plug-in whose code faults, for the crash capture's tests: the report must name
   the plug-in's function although the program's symbol table does not know it. */
#include <stdint.h>

volatile int* volatile plugin_nowhere = (int*)16;

void plugin_fault(void) {
    *plugin_nowhere = 1;
}

/* Calls the program back, as a plug-in calls one of its functions, with the
   argument given; then faults in its own code. */
void plugin_call_then_fault(void (*host_function)(int), int argument) {
    host_function(argument);
    *plugin_nowhere = 1;
}

volatile int plugin_calls = 0;

/* Calls the program back and returns (counting, so that the call is no jump). */
void plugin_call(void (*host_function)(int), int argument) {
    host_function(argument);
    ++plugin_calls;
}
