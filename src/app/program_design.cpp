/*
 * Loads the screen and print elements, then installs the form callback; release frees the design.
 */
#include "app/program_design.h"

#include "core/ui/Updtdsgn.h"
#include "core/ui/design_sets.h"

void install_program_design() {
    load_screen_elements();
    load_print_elements();
    install_design(apply_design_to_form);
}

void release_program_design() {
    free_design();
}
