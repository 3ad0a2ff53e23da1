// A second program adding to an archive a plug-in of the test's program adds to: the entries
// "<name>0" to "<name><count - 1>" through ts_zip_write_buffer, each a call of its own, once the
// other program is ready too. Arguments: archive, gate folder, name, count, the other's name.
// It leaves "<gate>/<name>.ready" and begins when "<gate>/<other>.ready" is there. Exit code 0
// when every call answered 1, 1 when one did not, 2 for wrong arguments, 3 when the other never
// came.
#include "plugins/plugin_api.h"

#include "platform/unicode_string.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 6) return 2;
    const std::string archive = argv[1], gate = argv[2], name = argv[3], other = argv[5];
    const int count = std::stoi(argv[4]);
    std::ofstream(gate + "/" + name + ".ready").put('1');
    // Both programs begin together, so that their additions overlap.
    const auto given_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!std::filesystem::exists(gate + "/" + other + ".ready")) {
        if (std::chrono::steady_clock::now() > given_up) return 3;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::u16string path = UnicodeString::from_utf8(archive).str();
    int answered = 0;
    for (int i = 0; i < count; ++i) {
        const std::u16string entry = UnicodeString::from_utf8(name + std::to_string(i)).str();
        answered += ts_zip_write_buffer(path.c_str(), entry.c_str(), name.data(), name.size()) == 1 ? 1 : 0;
    }
    return answered == count ? 0 : 1;
}
