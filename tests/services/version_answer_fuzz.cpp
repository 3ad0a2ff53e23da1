// The reader of the version service's answers: any bytes give an answer or an
// Exception, never a crash, and a read answer holds only notifications it was sent.
#include "platform/exception.h"
#include "services/main_soap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const NS_tessaline::ServerVersion2 answer = NS_tessaline::read_version_info_response(
            std::string_view(reinterpret_cast<const char*>(data), size));
        // Every notification needs at least its own start and end tag in the input.
        if (answer.Notifications.size() > size / 20) std::abort();
    } catch (const Exception&) {
    }
    return 0;
}
