// The two-level progress of loading models and its scoped user Ifc_Progress_Bar,
// which keeps the one wait window alive across nested loaders.
#pragma once

#include "platform/unicode_string.h"

class Double_Progress_Bar;

// The wait window of the load in progress, or nullptr; owned by the outermost
// living Ifc_Progress_Bar. GUI (calling) thread only.
extern Double_Progress_Bar* load_progress_bar;

// Sets the first bar of load_progress_bar, when there is one; false once the
// user pressed stop.
bool report_load_progress(int percent, bool forced = false);

class Ifc_Progress_Bar {
public:
    // The first living instance opens the window (first text: message 14, a
    // blank); later ones only reset it to 0. steps > 0 calls set_steps(steps, 6).
    explicit Ifc_Progress_Bar(int steps = 0);
    // The last living instance closes the window; others reset it to 0.
    ~Ifc_Progress_Bar();
    Ifc_Progress_Bar(const Ifc_Progress_Bar&) = delete;
    Ifc_Progress_Bar& operator=(const Ifc_Progress_Bar&) = delete;

    // The overall bar covers files * steps_per_file steps.
    void set_steps(int files, int steps_per_file);
    // The second text line: the file's name, or "file i of n" with its path.
    void show_reading_file(int index, const UnicodeString& path);

private:
    static int nesting_;
    static int files_;
};
