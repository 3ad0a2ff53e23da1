// The stack trace of a crash report, written from a fault handler: libgcc's
// unwinder walks the faulting thread's frames (at most 64) and each is named from
// the program's symbol table or, outside the program, from the exported symbols
// of the loaded object holding it. Everything the walk reads is in memory and
// prepared ahead, so it is async-signal-safe.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv_error_context {

constexpr int max_stack_frames = 64;

struct Stack_Frame {
    std::uintptr_t address;        // the frame's next instruction
    std::uintptr_t function_start; // 0 for a frame without unwind data
};

// Takes the snapshot of the loaded objects (paths, address ranges, exported
// symbols) that frames outside the program are named from, and warms the
// unwinder up (its first use allocates). At set-up, and again after a plug-in
// was loaded. Not async-signal-safe.
void note_loaded_modules();

// The frames of the calling thread. from_signal: begin at the frame the signal
// interrupted (the handler's own frames left out); otherwise skip frames.
int collect_stack(Stack_Frame* frames, int capacity, bool from_signal, int skip);

// As collect_stack, for the one thread that writes a report: a walk still going after seconds
// ends there with the frames found until then and *cut set. The unwinder takes a lock of its
// own to search the frames a JIT registered: a thread that faulted while it held that lock
// would wait on it for ever in its own report. Async-signal-safe.
int collect_stack_within(Stack_Frame* frames, int capacity, bool from_signal, int skip, unsigned seconds,
                         bool* cut);

// Writes the frames in the report's form:
//   "%02d: <function>\n\tnext rip <16 hex> (base offset <hex>)\n\t<unit>\n\n"
// or "%02d: ?leaf\n\tnext rip <16 hex>\n\n" for a frame without unwind data.
void write_stack(int fd, const Stack_Frame* frames, int count);

// The file name of the loaded object outside the program that holds address (a
// plug-in's module, a library), as the last note_loaded_modules saw them; "" for
// the program's own code and for an address of no object. Async-signal-safe.
const char* frame_module_name(std::uintptr_t address);
// Whether address lies in the program's own code. Async-signal-safe.
bool is_program_address(std::uintptr_t address);

// The name of the function holding address ("" when unknown) and its unit.
const char* frame_function_name(std::uintptr_t function_start, std::uintptr_t address);
const char* frame_unit_name(std::uintptr_t function_start, std::uintptr_t address);

} // namespace kv_error_context
