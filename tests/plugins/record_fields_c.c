/* The records' fields as a C99 compiler lays them out; record_fields_test.cpp holds them
   against the C++ compiler's. */
#include "record_fields.h"

/* C99 has no _Alignof: a record's alignment is where it starts after a char. */
#define TESSALINE_ALIGN_OF(T)                                                                                \
    offsetof(                                                                                                \
        struct {                                                                                             \
            char c;                                                                                          \
            T t;                                                                                             \
        },                                                                                                   \
        t)
#define TESSALINE_C_FIELD(T, F)                                                                              \
    {#T, #F, sizeof(T), TESSALINE_ALIGN_OF(T), offsetof(T, F), sizeof(((T*)0)->F)},

const tessaline_field_layout c_record_fields[] = {TESSALINE_RECORD_FIELDS(TESSALINE_C_FIELD)};
const size_t c_record_field_count = sizeof c_record_fields / sizeof c_record_fields[0];
