// What the plug-ins' dialog exports ask of the windows: the message box and the
// file and folder dialogs, shown modally over the main window. The plug-in host
// stays free of the widget toolkit; the program installs the windows' side
// (plugins/ui) in its container's options. GUI thread only.
#pragma once

#include "platform/unicode_string.h"

#include <cstdint>
#include <vector>

namespace plugin {

// Answers of message_box: the button codes of the message-box flags.
inline constexpr std::int32_t box_answer_ok = 1;
inline constexpr std::int32_t box_answer_cancel = 2;
inline constexpr std::int32_t box_answer_abort = 3;
inline constexpr std::int32_t box_answer_retry = 4;
inline constexpr std::int32_t box_answer_ignore = 5;
inline constexpr std::int32_t box_answer_yes = 6;
inline constexpr std::int32_t box_answer_no = 7;

class Plugin_Dialog_Host {
public:
    virtual ~Plugin_Dialog_Host() = default;
    // flags: the button set in bits 0-3 (0 OK, 1 OK and Cancel, 2 Abort, Retry and
    // Ignore, 3 Yes, No and Cancel, 4 Yes and No, 5 Retry and Cancel), the icon in
    // bits 4-7 (1 error, 2 question, 3 warning, 4 information), the default
    // button in bits 8-11 (0 the first). The answer is the pressed button's code.
    virtual std::int32_t message_box(const UnicodeString& caption, const UnicodeString& text,
                                     std::int32_t flags) = 0;
    // filter: description and pattern pairs separated by "|" ("Models|*.ifc;*.ifczip").
    // The chosen files; none when the user cancelled.
    virtual std::vector<UnicodeString> open_files(const UnicodeString& filter, const UnicodeString& folder,
                                                  bool multiple) = 0;
    // The chosen path (with extension added when the name has none); empty when cancelled.
    virtual UnicodeString save_file(const UnicodeString& filter, const UnicodeString& folder,
                                    const UnicodeString& name, const UnicodeString& extension) = 0;
    // The chosen folder; empty when cancelled.
    virtual UnicodeString choose_folder(const UnicodeString& folder) = 0;
};

} // namespace plugin
