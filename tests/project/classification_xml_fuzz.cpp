// Fuzz target: a classification file from bytes, as a user's standard classification file or a
// damaged definition file reaches the reader: the document, its system, its caption and its items.
#include "project/classification_files.h"
#include "project/detail/small_xml.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 256 * 1024) return 0;
    try {
        const auto root = detail::parse_xml(std::string_view(reinterpret_cast<const char*>(data), size));
        if (const detail::Xml_Element* system = cls_xml_system(*root)) {
            Classification_Items items;
            read_cls_xml_items(*system, items);
            cls_xml_system_caption(*system);
        }
    } catch (const detail::Small_Xml_Error&) {
    }
    return 0;
}
