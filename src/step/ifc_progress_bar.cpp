/*
 * Shares one progress window among nested loaders by counting the living Ifc_Progress_Bar objects;
 * the window hangs on the global load_progress_bar, so report_load_progress can move it without
 * holding an instance.
 */
#include "step/ifc_progress_bar.h"

#include "core/progress_bar.h"
#include "step/detail/reader_texts.h"

Double_Progress_Bar* load_progress_bar = nullptr;
int Ifc_Progress_Bar::nesting_ = 0;
int Ifc_Progress_Bar::files_ = 0;

namespace {
constexpr int message_blank = 14;
}

bool report_load_progress(int percent, bool forced) {
    // Without a window the result is true, so a load that shows no progress goes on as if nobody
    // had pressed stop.
    return load_progress_bar ? load_progress_bar->set_position(percent, forced) : true;
}

Ifc_Progress_Bar::Ifc_Progress_Bar(int steps) {
    if (nesting_++ == 0)
        load_progress_bar = new Double_Progress_Bar(message_blank);
    else
        load_progress_bar->set_position(0, true);
    // With 0 an inner loader leaves the outer one's file count and total alone; 3 gives a total of
    // 3 * 6 = 18.
    if (steps > 0) set_steps(steps, 6);
}

Ifc_Progress_Bar::~Ifc_Progress_Bar() {
    if (--nesting_ == 0) {
        delete load_progress_bar;
        load_progress_bar = nullptr;
    } else if (load_progress_bar) {
        load_progress_bar->set_position(0, true);
    }
}

void Ifc_Progress_Bar::set_steps(int files, int steps_per_file) {
    files_ = files;
    if (load_progress_bar) load_progress_bar->overall_total = files * steps_per_file;
}

void Ifc_Progress_Bar::show_reading_file(int index, const UnicodeString& path) {
    if (!load_progress_bar) return;
    using detail::Reader_Text;
    if (files_ < 2) {
        int slash = path.last_pos(u'/');
        UnicodeString name = path.sub_string(slash + 1, path.length());
        load_progress_bar->set_text2(
            detail::format_text(detail::reader_text(Reader_Text::reading_file), {name}));
    } else {
        // index counts from 0: index 0 of 3 files is shown as 1 of 3.
        load_progress_bar->set_text2(detail::format_text(
            detail::reader_text(Reader_Text::reading_file_d_of_d), {index + 1, files_, path}));
    }
}
