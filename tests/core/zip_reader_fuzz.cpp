// Fuzz target of the zip reader: any bytes given as an archive must give false or
// 0 answers, never a crash, a hang or an allocation by the archive's own claims.
#include "core/zip_file.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void read_entries(Zip_File& zip) {
    std::vector<unsigned char> buffer(64 * 1024);
    int entries = 0;
    for (bool more = zip.first_entry(); more && entries < 64; more = zip.next_entry(), ++entries) {
        // Read at most a few pieces of each entry: a bomb must not keep us busy.
        for (int piece = 0; piece < 16 && zip.read(buffer.data(), buffer.size()) == buffer.size(); ++piece) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Zip_File zip(data, size);
    read_entries(zip);
    // Encrypted entries are read only with a password (the seed's is "pw").
    Zip_File with_password(data, size, "pw");
    read_entries(with_password);
    UnicodeString text;
    if (zip.find_entry("ts_version.txt") && zip.entry_size() <= 1024 * 1024)
        zip.read_text("ts_version.txt", text);
    return 0;
}
