// Loading one model file: the coordinate pre-pass, the STEP read into the
// model's record table, the build of the model from the records, and the
// release of the records on every way out.
#pragma once

#include "platform/unicode_string.h"

#include <cstddef>
#include <functional>

struct Ifc_File;
class Step_Record_Store;

// Numbered message 17 ("message.IFC_INVALID_FILE"): the file's path and the reason.
constexpr int message_invalid_file = 17;

// The translated text of key, or fallback while the language table has none (a lookup of a
// missing key would add it). GUI thread.
UnicodeString loader_text(const char* key, const char* fallback);

// Runs find_coordinate_offset on the file's path and keeps the offset in the
// file record, reads the file (or the caller's block) into table, and for a
// result of 0 calls build_model while the records exist. For a failed read (2) it
// shows numbered message 17 with the path and the reader's error text, unless the
// reader has shown a box of its own: one failure, one box. A cancelled read (3)
// shows nothing. Always ends with free_step_records. Returns the reader's result.
// GUI (loading) thread. An exception of build_model passes on, after the records
// have been freed.
int load_model_file(Ifc_File& file, Step_Record_Store& table, const std::function<void()>& build_model,
                    const void* block = nullptr, std::size_t size = 0);

// After a zipped model was read: when its archive holds more IFC files than the first entry
// that was read, a box names the entry read and the count, so that nothing is left out silently.
void report_unread_zip_entries(const Ifc_File& file);
