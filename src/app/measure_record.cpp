#include "app/measure_record.h"

int measure_type_code(int mode) {
    struct Row {
        int mode, code;
    };
    static constexpr Row rows[] = {{6, 0},   {7, 1},   {8, 2},   {10, 3},  {11, 4},  {12, 5},  {13, 6},
                                   {16, 7},  {17, 8},  {14, 9},  {15, 10}, {19, 11}, {9, 12},  {18, 13},
                                   {20, 14}, {21, 15}, {22, 16}, {23, 17}, {26, 18}, {27, 19}, {28, 20}};
    for (const Row& r : rows)
        if (r.mode == mode) return r.code;
    return 0;
}
