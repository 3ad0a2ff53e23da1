// What the sample plug-in "model_tour" found, as a record that the program's tests
// read through the plug-in's exported function model_tour_state. GUI thread only.
#pragma once

#include <cstdint>

struct Model_Tour_State {
    int model_loads = 0;
    int files = 0;
    // Objects reached by walking get_childs down from the all-objects id, and
    // those of them whose record names an IFC type.
    int walked = 0;
    int typed = 0;
    std::uint64_t first_wall = 0;
    // The wall's sets, the values read from them, and those with a number.
    int sets = 0;
    int values = 0;
    int numbers = 0;
    std::uint64_t hidden = 0;
    int button = 0;
    int clicks = 0;
    int sheet = 0;
    bool panel_filled = false;
};

using Model_Tour_State_Fn = const Model_Tour_State* (*)();
