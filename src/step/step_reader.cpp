#include "step/step_reader.h"

#include "core/code_pages.h"
#include "core/ifc_config.h"
#include "core/progress_bar.h"
#include "core/ui_services.h"
#include "platform/processes.h"
#include "step/detail/ids_by_file_number.h"
#include "step/detail/read_in_chunks.h"
#include "step/detail/read_in_order.h"
#include "step/detail/reader_texts.h"
#include "step/detail/record_blocks.h"
#include "step/ifc_buffered_file.h"
#include "step/ifc_file.h"
#include "step/ifc_progress_bar.h"
#include "step/spare_blocks.h"
#include "step/step_id_map.h"
#include "step/step_reader_state.h"
#include "step/step_record_table.h"
#include "step/step_records.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>

#include <sys/stat.h>
#include <unistd.h>

using detail::Reader_Text;

namespace {

constexpr int message_file_not_found = 2;
constexpr int message_file_empty = 66;
constexpr int message_read_ifc_file = 10;
// The input is read in pieces of 1 MiB into one buffer that is used again and again: a
// fresh 16 MiB buffer costs the reading thread a page fault for every 4 KiB of it, and
// a piece that fits the cache is still there when its records are split.
constexpr std::size_t read_piece_size = std::size_t{1} << 20;
// A file whose data section its chunks read for themselves needs its own pieces for the header
// only (and for a read in order after a wrong guess): a smaller piece costs less to read first.
constexpr std::size_t header_piece_size = std::size_t{1} << 16;
// Blocks of memory kept touched ahead of the record pool and the parameter arena.
constexpr std::size_t touched_blocks_ahead = 4;
// Processors a read in order needs before memory is touched ahead of it: its three threads, and
// one or two for the touching.
constexpr unsigned least_processors_to_touch = 5;

// A file this large may fill blocks of the reader's stores in large pages (their first chunks stay in
// small pages): the system is asked whether it has them at hand.
constexpr uint64_t large_pages_probe_bytes = std::uint64_t{2} << 20;

// References to records the file never defines ("#999" where no #999 is written): the parameters
// stay unset, as a reference to nothing; the file is read all the same, and one warning says how many
// such records it names and the first of their numbers.
detail::Undefined_Numbers undefined_references;

// Every number the file writes has a row of the map, and every record defined one of those: a map
// of more rows than the table has records names records never defined (mostly none, told by one
// pass over the table's slots). Only then are the numbers looked up: every number of the map whose
// record the table lacks. Before the map is freed.
void find_undefined_references() {
    undefined_references = {};
    const Step_Record_Table& table = *step_record_table;
    const uint32_t count = table.count();
    std::size_t records = 0;
    for (uint32_t id = 1; id < count; ++id)
        records += table.at(id) != nullptr ? 1 : 0;
    if (current_step_id_map().size() <= records) return;
    const std::vector<RENUMBER> rows = current_step_id_map().rows_by_file_number();
    std::vector<uint32_t> defined;
    defined.reserve(count);
    for (uint32_t id = 1; id < count; ++id)
        if (const Step_Entity* record = table.at(id)) defined.push_back(uint32_t{record->number});
    std::sort(defined.begin(), defined.end());
    for (const RENUMBER& row : rows) {
        if (std::binary_search(defined.begin(), defined.end(), row.file_number)) continue;
        ++undefined_references.count;
        if (undefined_references.first.size() < detail::undefined_numbers_kept)
            undefined_references.first.push_back(row.file_number);
    }
}

// "#998, #999", and "..." after them when there are more.
UnicodeString undefined_numbers_text() {
    std::string text;
    for (const uint32_t number : undefined_references.first)
        text += (text.empty() ? "#" : ", #") + std::to_string(number);
    if (undefined_references.count > undefined_references.first.size()) text += ", ...";
    return UnicodeString::from_utf8(text);
}

// Frees the blocks and the renumbering buckets on every way out of the data section.
struct Data_Section_Cleanup {
    Data_Section_Cleanup() = default;
    Data_Section_Cleanup(const Data_Section_Cleanup&) = delete;
    Data_Section_Cleanup& operator=(const Data_Section_Cleanup&) = delete;
    ~Data_Section_Cleanup() {
        set_large_step_read(false);
        discard_unused_step_storage();
        detail::release_blocks_in_order();
        detail::free_make_entities();
        free_step_id_map();
    }
};

// The parsing threads beside the reading thread of the last read in order.
std::atomic<unsigned> parsing_threads_of_last_read{0};

int read_data_section(Ifc_Buffered_File& input) {
    reset_step_id_map();
    detail::reset_read_in_order();
    Data_Section_Cleanup cleanup;
    set_large_step_read(input.total_size() >= large_step_read_bytes);
    // Large pages only where the system has them at hand (else a first touch may wait for memory to
    // be compacted, which costs far more than the small pages' faults): found out beside the read.
    if (input.total_size() >= large_pages_probe_bytes)
        probe_large_pages(static_cast<std::size_t>(input.total_size() >> 20));
    else
        allow_large_pages(false);
    bool in_order = false;
    unsigned parsers = 0;
    detail::chunk_undefined_numbers() = {};
    if (!detail::read_in_chunks(input)) {
        in_order = true;
        // The records, their parameters and texts take about a block of memory for every
        // megabyte of the file; touched ahead, so that the parsers do not wait for their page
        // faults, which cost this process about as much time as the parsing. A file under a
        // megabyte is not worth a thread; a large one keeps two busy. Only where processors are
        // free beside the read's three threads: on the same processors the touching costs the
        // parsers as much as their own page faults would, and blocks touched but never used
        // raise the peak. (A read in chunks keeps every processor parsing: its threads touch
        // their own memory.)
        const auto blocks = static_cast<std::size_t>(input.total_size() >> 20);
        const std::size_t ahead =
            usable_processor_count() >= least_processors_to_touch ? std::min(blocks, touched_blocks_ahead) : 0;
        Spare_Block_Toucher toucher(ahead, blocks, blocks >= 16 ? 2 : 1);
        parsers = detail::read_in_order(input);
    }
    parsing_threads_of_last_read.store(parsers, std::memory_order_relaxed);
    // The reading thread and the parsing threads.
    if (in_order && step_error_code == 0) detail::number_ids_by_file_number(*step_record_table, parsers + 1);
    if (step_error_code == 0 && in_order)
        find_undefined_references();
    else
        undefined_references = step_error_code == 0 ? detail::chunk_undefined_numbers() : detail::Undefined_Numbers{};
    report_load_progress(100, true);
    return step_error_code;
}

void set_code_page() {
    auto type = main_config ? main_config->default_codepage : kv::Codepage::iso_8859_1;
    step_code_page = kv::Codepage::code_page_number(type);
}

// A plain file this large or larger has its data section read in chunks, each thread reading its
// chunks' bytes from the file itself; a larger one goes the old way, as a file that would not be split.
constexpr std::size_t chunked_file_least = std::size_t{1} << 21;
constexpr std::size_t chunked_file_most = std::size_t{1} << 31;

// A system descriptor of a plain file worth reading in chunks, and its size; -1 when the file is not
// a regular file of such a size (or there are not the threads for it): it is then opened as every
// other file, with the same messages.
int open_for_chunks(const UnicodeString& path, std::size_t& size) {
    if (detail::split_thread_count() < 2 || !Ifc_Buffered_File::is_plain_file_path(path)) return -1;
    // Without waiting: a FIFO there would hold the open until someone wrote to it (a regular
    // file reads the same either way).
    const int fd = ::open(path.to_utf8().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st {};
    const std::size_t least = detail::set_chunk_bytes() != 0 ? 1 : chunked_file_least;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        static_cast<std::size_t>(st.st_size) < least || static_cast<std::size_t>(st.st_size) > chunked_file_most) {
        ::close(fd);
        return -1;
    }
    size = static_cast<std::size_t>(st.st_size);
    return fd;
}

// Closes a descriptor of open_for_chunks on every way out.
struct Close_Descriptor {
    int fd = -1;
    Close_Descriptor() = default;
    Close_Descriptor(const Close_Descriptor&) = delete;
    Close_Descriptor& operator=(const Close_Descriptor&) = delete;
    ~Close_Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

int read_opened_file(Ifc_Buffered_File& input, Ifc_File& file) {
    set_code_page();
    std::string first;
    if (input.read_record(first) == step_record_cancelled) return step_read_cancelled;
    if (first != "ISO-10303-21;") {
        // An archive without an ".ifc" entry had its first entry read, which is no model: the
        // loader's message then says the archive holds none instead of only that it cannot open.
        if (file.path.upper_case().str().ends_with(u".IFCZIP")) {
            set_step_error_text_if_empty(detail::reader_text(detail::Reader_Text::no_ifc_entry));
            return step_read_failed;
        }
        // The input was read, from a file or from memory. An empty one says so; any other is no
        // STEP file, and the loader's message tells why, as for any other file that does not read.
        // An entry whose data failed its check gave nothing either: the reader's reason says so
        // (it was "empty", naming the container, and the damage went unsaid).
        if (!step_error_text().is_empty()) return step_read_failed;
        if (first.empty() && input.at_end() && input.consumed() == 0) {
            show_warning(message_file_empty, file.path);
            mark_step_error_shown();
        } else {
            set_step_error_text_if_empty(detail::reader_text(detail::Reader_Text::not_step_file));
        }
        return step_read_failed;
    }
    if (load_progress_bar) {
        load_progress_bar->set_text(message_read_ifc_file);
        load_progress_bar->set_position(0, true);
    }
    current_schema = read_step_header(input, file);
    if (current_schema == 0)
        return step_error_code == step_read_cancelled ? step_read_cancelled : step_read_failed;
    detail::read_stages().header = detail::read_seconds();
    const int result = read_data_section(input);
    detail::read_stages().data_section_done = detail::read_seconds();
    // A damaged zipped model may still parse: its checksum tells.
    if (result != step_read_cancelled && result != step_read_failed && !input.check_rest())
        return step_read_failed;
    // Such a string is read (its other characters are whoever made the file's), but they should know.
    if (result == step_read_ok && first_replaced_string_record() != 0)
        ui_services().show_error_box(
            input.file_name() + u": " +
                detail::format_text(detail::reader_text(Reader_Text::string_escape_of_no_character),
                                    {first_replaced_string_record()}),
            detail::reader_text(Reader_Text::warning_caption));
    // The value is kept (some writers leave out the digit before the point); they should know
    // which record to look at if it is not what they meant.
    if (result == step_read_ok && first_loose_number_record().record_number != 0)
        ui_services().show_error_box(input.file_name() + u": " +
                                         detail::format_text(detail::reader_text(Reader_Text::loose_number),
                                                             {first_loose_number_record().record_number,
                                                              first_loose_number_record().instance_number}),
                                     detail::reader_text(Reader_Text::warning_caption));
    if (result == step_read_ok && undefined_references.count != 0)
        ui_services().show_error_box(
            input.file_name() + u": " +
                detail::format_text(detail::reader_text(Reader_Text::undefined_references),
                                    {static_cast<long long>(undefined_references.count), undefined_numbers_text()}),
            detail::reader_text(Reader_Text::warning_caption));
    return result;
}

} // namespace

unsigned step_read_parsing_threads() {
    return parsing_threads_of_last_read.load(std::memory_order_relaxed);
}

int read_step_file(Ifc_File& file, const void* block, std::size_t size) {
    step_error_code = 0;
    detail::forget_read_chunks();
    reading_file_path = file.path;
    clear_step_error_text();
    first_project_pending = true;
    detail::load_reader_texts();
    int result;
    if (!step_record_table) { // the caller's mistake: nothing to read into
        set_step_error_text_if_empty(u"No record table is set for the STEP read.");
        reading_file_path.clear();
        return step_error_code = step_read_failed;
    }
    try {
        // Declared before the input, which reads from it until its end.
        Close_Descriptor chunked;
        if (!block) chunked.fd = open_for_chunks(file.path, size);
        Ifc_Buffered_File input;
        input.set_piece_size(chunked.fd >= 0 ? header_piece_size : read_piece_size);
        const bool opened =
            chunked.fd >= 0 ? input.open_range(file.path, chunked.fd, 0, size) : input.open(file, block, size);
        result = opened ? read_opened_file(input, file) : step_read_failed;
    } catch (const std::bad_alloc&) {
        // Not enough memory for this file: it fails alone, as any other bad file does.
        set_step_error_text_if_empty(detail::format_text(
            detail::reader_text(Reader_Text::out_of_memory_in_record), {0, UnicodeString(u"")}));
        result = step_read_failed;
    } catch (...) {
        result = step_read_failed;
    }
    if (result != step_read_ok) {
        step_error_code = result;
        reading_file_path.clear();
        // A failed read leaves no records: the ones it stored before it stopped, and their ids,
        // depend on how the threads took their turns.
        step_record_table->release();
    }
    detail::read_stages().done = detail::read_seconds();
    return result;
}

bool show_missing_or_empty_file(const UnicodeString& path, bool missing_too) {
    struct stat st {};
    const std::string name = path.to_utf8();
    if (::stat(name.c_str(), &st) != 0) {
        if (errno != ENOENT || !missing_too) return false;
        show_warning(message_file_not_found, path);
        return true;
    }
    if (!S_ISREG(st.st_mode) || st.st_size != 0) return false;
    show_warning(message_file_empty, path);
    return true;
}
