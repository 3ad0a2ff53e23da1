#include "core/code_pages.h"

namespace kv::Codepage {

namespace {

struct Row {
    Type type;
    const char* name;
    int code_page;
};

// ISO 8859-12 was never published, so the numbers skip 28602.
constexpr Row rows[type_count] = {
    {iso_8859_1, "Western Europe (ISO 8859-1)", 28591}, {iso_8859_2, "Central Europe (ISO 8859-2)", 28592},
    {iso_8859_3, "South Europe (ISO 8859-3)", 28593},   {iso_8859_4, "Baltic (ISO 8859-4)", 28594},
    {iso_8859_5, "Cyrillic (ISO 8859-5)", 28595},       {iso_8859_6, "Arabic (ISO 8859-6)", 28596},
    {iso_8859_7, "Greek (ISO 8859-7)", 28597},          {iso_8859_8, "Hebrew (ISO 8859-8)", 28598},
    {iso_8859_9, "Turkish (ISO 8859-9)", 28599},        {iso_8859_10, "Nordic (ISO 8859-10)", 28600},
    {iso_8859_11, "Thai (ISO 8859-11)", 28601},         {iso_8859_13, "Estonian (ISO 8859-13)", 28603},
    {iso_8859_14, "Celtic (ISO 8859-14)", 28604},       {iso_8859_15, "Western Europe (ISO 8859-15)", 28605},
    {iso_8859_16, "Romanian (ISO 8859-16)", 28606},     {windows_1250, "Central Europe (Windows 1250)", 1250},
    {windows_1251, "Cyrillic (Windows 1251)", 1251},    {windows_1252, "Western Europe (Windows 1252)", 1252},
    {windows_1253, "Greek (Windows 1253)", 1253},       {windows_1254, "Turkish (Windows 1254)", 1254},
    {windows_1255, "Hebrew (Windows 1255)", 1255},      {windows_1256, "Arabic (Windows 1256)", 1256},
    {windows_1257, "Baltic (Windows 1257)", 1257},      {windows_1258, "Vietnamese (Windows 1258)", 1258},
    {windows_932, "Japanese (Windows 932)", 932},
};

} // namespace

std::map<Type, UnicodeString>& display_names() {
    static std::map<Type, UnicodeString> names;
    return names;
}

std::map<Type, int>& code_page_numbers() {
    static std::map<Type, int> numbers;
    return numbers;
}

void fill_tables() {
    auto& names = display_names();
    auto& numbers = code_page_numbers();
    for (const Row& row : rows) {
        names[row.type] = UnicodeString::ascii(row.name);
        numbers[row.type] = row.code_page;
    }
}

UnicodeString display_name(Type type) {
    if (display_names().empty()) fill_tables();
    const auto it = display_names().find(type);
    return it == display_names().end() ? UnicodeString() : it->second;
}

int code_page_number(Type type) {
    if (code_page_numbers().empty()) fill_tables();
    const auto it = code_page_numbers().find(type);
    return it == code_page_numbers().end() ? 0 : it->second;
}

} // namespace kv::Codepage
