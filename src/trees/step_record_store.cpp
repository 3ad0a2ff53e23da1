/*
 * Empties the record table, if one is set, before releasing the remaining storage.
 */
#include "trees/step_record_store.h"

#include "step/step_records.h"

void free_step_records() {
    if (step_record_table) step_record_table->release();
    release_step_storage();
}
