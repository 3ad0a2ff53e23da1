/*
 * Builds a display caption in two steps: the entity name of a code is the key into program_texts,
 * and the text found there is then split into words.
 */
#include "step/ifc_type_captions.h"

#include "core/Localization.h"
#include "step/ifc_type_registry.h"

#include <string>

namespace {

bool is_upper(char16_t c) {
    return lower_char(c) != c;
}
bool is_lower(char16_t c) {
    return upper_char(c) != c;
}

} // namespace

UnicodeString shorten_type_caption(const UnicodeString& caption) {
    if (!caption.starts_with(u"Ifc")) return caption;
    std::u16string_view rest = caption.view().substr(3);
    if (rest.starts_with(u"Rel")) rest.remove_prefix(3);
    std::u16string out;
    out.reserve(rest.size() + 8);
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // Looking at the next letter keeps a run of capitals together: PHMeasure becomes PH
        // Measure, with no blank before the H. The test of i prevents a leading blank.
        if (i > 0 && is_upper(rest[i]) && i + 1 < rest.size() && is_lower(rest[i + 1])) out += u' ';
        out += rest[i];
    }
    return UnicodeString(std::move(out));
}

UnicodeString ifc_type_caption(int code) {
    const std::string_view name = ifc_type_name(code);
    if (name.empty()) return {};
    return program_texts.get(std::string(name));
}

UnicodeString ifc_type_display_name(int code) {
    return shorten_type_caption(ifc_type_caption(code));
}
