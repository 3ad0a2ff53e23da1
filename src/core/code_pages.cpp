/*
 * Describes the selectable 8-bit code pages from one constant array, rows. display_name and
 * code_page_number answer from two maps that fill_tables copies out of that array on first need,
 * while display_text scans the array itself and touches no shared state. The maps are process-wide
 * and filled without a lock, so the fill has to be over before a second thread looks anything up.
 */
#include "core/code_pages.h"

#include <string>
#include <utility>

namespace kv::Codepage {

namespace {

// The name has the form "Region (standard)", which display_text_of takes apart. A type may occur
// in one row only: with two, the maps would keep the later row and display_text would find the
// earlier.
struct Row {
    Type type;
    const char* name;
    int code_page;
};

// The regions of the names, which the options dialog gives in the user's language.
constexpr Reason_Text region_western_europe{"txt_codepage_western_europe", u"Western Europe"};
constexpr Reason_Text region_central_europe{"txt_codepage_central_europe", u"Central Europe"};
constexpr Reason_Text region_south_europe{"txt_codepage_south_europe", u"South Europe"};
constexpr Reason_Text region_baltic{"txt_codepage_baltic", u"Baltic"};
constexpr Reason_Text region_cyrillic{"txt_codepage_cyrillic", u"Cyrillic"};
constexpr Reason_Text region_arabic{"txt_codepage_arabic", u"Arabic"};
constexpr Reason_Text region_greek{"txt_codepage_greek", u"Greek"};
constexpr Reason_Text region_hebrew{"txt_codepage_hebrew", u"Hebrew"};
constexpr Reason_Text region_turkish{"txt_codepage_turkish", u"Turkish"};
constexpr Reason_Text region_nordic{"txt_codepage_nordic", u"Nordic"};
constexpr Reason_Text region_thai{"txt_codepage_thai", u"Thai"};
constexpr Reason_Text region_estonian{"txt_codepage_estonian", u"Estonian"};
constexpr Reason_Text region_celtic{"txt_codepage_celtic", u"Celtic"};
constexpr Reason_Text region_romanian{"txt_codepage_romanian", u"Romanian"};
constexpr Reason_Text region_vietnamese{"txt_codepage_vietnamese", u"Vietnamese"};
constexpr Reason_Text region_japanese{"txt_codepage_japanese", u"Japanese"};

// The region of a name ("Western Europe (ISO 8859-1)") and the standard after it.
Text_Reason display_text_of(const char* name) {
    // The match is on the exact English text before " (", so a new region in rows needs its pair
    // here too, or it is shown untranslated.
    static const std::pair<const char*, const Reason_Text*> regions[] = {
        {"Western Europe", &region_western_europe},
        {"Central Europe", &region_central_europe},
        {"South Europe", &region_south_europe},
        {"Baltic", &region_baltic},
        {"Cyrillic", &region_cyrillic},
        {"Arabic", &region_arabic},
        {"Greek", &region_greek},
        {"Hebrew", &region_hebrew},
        {"Turkish", &region_turkish},
        {"Nordic", &region_nordic},
        {"Thai", &region_thai},
        {"Estonian", &region_estonian},
        {"Celtic", &region_celtic},
        {"Romanian", &region_romanian},
        {"Vietnamese", &region_vietnamese},
        {"Japanese", &region_japanese},
    };
    static constexpr Reason_Text region_and_standard{nullptr, u"%s (%s)"};
    const std::string text(name);
    // For "Greek (ISO 8859-7)", 18 characters long, open is 5: the region is the first 5
    // characters, and the standard starts at 7 and has 18 - 5 - 3 = 10 characters, "ISO 8859-7",
    // without the brackets that the pattern puts back.
    const std::size_t open = text.find(" (");
    for (const auto& [english, region] : regions)
        if (text.compare(0, open, english) == 0)
            return Text_Reason(
                region_and_standard,
                {*region, UnicodeString::ascii(text.substr(open + 2, text.size() - open - 3))});
    return Text_Reason(region_and_standard, {UnicodeString::ascii(text), UnicodeString()});
}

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

// The map is a function-local static, built on the first call, so it can be used from another
// file's static initialisation as well. The reference is writable because fill_tables stores
// through it.
std::map<Type, UnicodeString>& display_names() {
    static std::map<Type, UnicodeString> names;
    return names;
}

std::map<Type, int>& code_page_numbers() {
    static std::map<Type, int> numbers;
    return numbers;
}

// Fills both maps in one pass, so display_name and code_page_number may each test just their own
// map.
void fill_tables() {
    auto& names = display_names();
    auto& numbers = code_page_numbers();
    for (const Row& row : rows) {
        names[row.type] = UnicodeString::ascii(row.name);
        numbers[row.type] = row.code_page;
    }
}

UnicodeString display_name(Type type) {
    // Emptiness is the whole guard: a single entry put in beforehand would keep the other rows
    // from being loaded.
    if (display_names().empty()) fill_tables();
    // find, unlike operator[], adds no entry for an unknown type, so a lookup in a filled table
    // stays a pure read.
    const auto it = display_names().find(type);
    return it == display_names().end() ? UnicodeString() : it->second;
}

// Works without fill_tables, as it reads the constant rows; windows_1253 gives the Greek region
// with "Windows 1253" after it.
Text_Reason display_text(Type type) {
    for (const Row& row : rows)
        if (row.type == type) return display_text_of(row.name);
    return {};
}

// No row has the number 0, so that result can only mean an unknown type; iso_8859_13, stored as
// 11, gives 28603.
int code_page_number(Type type) {
    if (code_page_numbers().empty()) fill_tables();
    const auto it = code_page_numbers().find(type);
    return it == code_page_numbers().end() ? 0 : it->second;
}

} // namespace kv::Codepage
