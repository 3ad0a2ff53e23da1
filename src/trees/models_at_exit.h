// Models the program's end leaves to the system: a model closed as the program ends is not
// freed object by object (its close took 5 to 20 ms of a medium model's load-and-exit, a fifth
// of the whole process), since the system takes the process's memory at once.
#pragma once

#include <cstddef>
#include <memory>

class Ifc_Tree;

// While a scope lives, the main window's destruction (the program's end) leaves its models to
// the system instead of freeing them. One scope at a time, on the thread that owns the window.
class Models_Left_At_Program_End {
public:
    Models_Left_At_Program_End() noexcept;
    ~Models_Left_At_Program_End();
    Models_Left_At_Program_End(const Models_Left_At_Program_End&) = delete;
    Models_Left_At_Program_End& operator=(const Models_Left_At_Program_End&) = delete;
};

// True while such a scope lives.
bool models_left_at_program_end() noexcept;

// Keeps the model, never freed, until the process ends; no current table or pool names it any
// more (as after its close). Null does nothing.
void leave_model_to_process_end(std::unique_ptr<Ifc_Tree> model) noexcept;

// The models left so far (for tests and measures).
std::size_t models_left_to_process_end() noexcept;
