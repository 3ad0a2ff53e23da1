/*
 * Translates stat results into the program's attribute bits, and searches, deletes and reads
 * files. Find_File splits its mask into folder and pattern and calls next() from the constructor,
 * so the first match is ready as soon as the object exists; file_exists and delete_files are built
 * on that. The search and file_attributes share attributes_of and so apply the same rules.
 * read_regular_file stands apart and works on an open descriptor.
 */
#include "platform/files.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Both callers fill st with stat, which follows links, so a link to a folder counts as a folder.
// The name comes separately because the dot rule looks at the last component alone.
std::uint32_t attributes_of(const std::string& path, const std::string& name, const struct stat& st) {
    std::uint32_t a = 0;
    if (S_ISDIR(st.st_mode))
        a |= file_attribute_directory;
    else
        a |= file_attribute_archive;
    if (!name.empty() && name[0] == '.') a |= file_attribute_hidden;
    // access asks the system for its verdict, which also covers a read-only mount that the mode
    // bits would not show.
    if (::access(path.c_str(), W_OK) != 0) a |= file_attribute_readonly;
    return a;
}

// The bits that hide an entry unless the search asks for them.
constexpr std::uint32_t special_bits =
    file_attribute_hidden | file_attribute_system | file_attribute_volume | file_attribute_directory;

// A hidden folder has 0x12 among the special bits; asking for 0x10 alone leaves 0x02 over, so it
// is rejected. The read-only and archive bits never exclude an entry.
bool wanted(std::uint32_t entry, std::uint32_t asked) {
    return (entry & special_bits & ~asked) == 0;
}

// Only '*' and '?' are wildcards in the program's masks; brackets and
// backslashes are plain characters.
std::string fnmatch_pattern(const std::string& mask) {
    // The mask a[1]*.txt becomes a\[1\]*.txt, so the brackets match themselves.
    std::string out;
    for (char c : mask) {
        if (c == '[' || c == ']' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

} // namespace

struct Find_File::Impl {
    // Stays null for a literal mask and when the folder cannot be opened; next() then has nothing
    // to list.
    DIR* dir = nullptr;
    std::string folder;
    std::string pattern;
    std::uint32_t asked = 0;
    // A mask without wildcards names one entry: look it up instead of listing.
    bool literal = false;
    bool literal_done = false;

    // A name that stat cannot resolve, such as a dangling link or a file removed since it was
    // listed, counts as no match.
    bool accept(const std::string& name, std::uint32_t& attributes) const {
        const std::string path = folder + "/" + name;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return false;
        attributes = attributes_of(path, name, st);
        return wanted(attributes, asked);
    }
};

Find_File::Find_File(const UnicodeString& mask, std::uint32_t attributes) : impl_(std::make_unique<Impl>()) {
    const std::string text = mask.to_utf8();
    const std::size_t slash = text.rfind('/');
    impl_->folder = slash == std::string::npos ? std::string(".") : text.substr(0, slash == 0 ? 1 : slash);
    impl_->pattern = slash == std::string::npos ? text : text.substr(slash + 1);
    if (impl_->pattern == "*.*") impl_->pattern = "*";
    impl_->asked = attributes;
    // A mask that ends in a slash names no entry; with neither dir nor literal set, later calls of
    // next() return false as well.
    if (impl_->pattern.empty()) return;
    impl_->literal = impl_->pattern.find_first_of("*?") == std::string::npos;
    if (!impl_->literal) {
        impl_->pattern = fnmatch_pattern(impl_->pattern);
        impl_->dir = ::opendir(impl_->folder.c_str());
    }
    next();
}

Find_File::~Find_File() {
    if (impl_->dir) ::closedir(impl_->dir);
}

bool Find_File::next() {
    // Cleared first, so that each early return leaves name() null and attributes() 0.
    found_ = false;
    std::uint32_t a = 0;
    if (impl_->literal) {
        if (impl_->literal_done) return false;
        impl_->literal_done = true;
        if (impl_->pattern == "." || impl_->pattern == ".." || !impl_->accept(impl_->pattern, a))
            return false;
        name_ = UnicodeString::from_utf8(impl_->pattern);
    } else {
        if (!impl_->dir) return false;
        for (;;) {
            const dirent* entry = ::readdir(impl_->dir);
            if (!entry) return false;
            const std::string name = entry->d_name;
            // Without flags fnmatch lets '*' match a leading dot; accept then holds hidden entries
            // back unless they were asked for.
            if (name == "." || name == ".." || ::fnmatch(impl_->pattern.c_str(), name.c_str(), 0) != 0)
                continue;
            if (!impl_->accept(name, a)) continue;
            name_ = UnicodeString::from_utf8(name);
            break;
        }
    }
    attributes_ = a;
    found_ = true;
    return true;
}

bool file_exists(const UnicodeString& path, std::uint32_t attributes) {
    const Find_File search(path, attributes);
    if (!search.found()) return false;
    // Plain files are found whatever was asked, so a search for folders (0x10) that finds a plain
    // file (0x20) must still be refused here.
    return attributes == 0 || (search.attributes() & attributes) != 0;
}

bool delete_files(const UnicodeString& folder, const UnicodeString& mask) {
    // Asking for 0 spares folders and hidden files. A link to a plain file matches, and unlink
    // then removes the link, not its target.
    Find_File search(folder + mask, 0);
    for (bool more = search.found(); more; more = search.next()) {
        const std::string path = (folder + UnicodeString(search.name())).to_utf8();
        if (::unlink(path.c_str()) != 0) return false;
    }
    return true;
}

bool file_attributes(const UnicodeString& path, std::uint32_t& attributes) {
    const std::string p = path.to_utf8();
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return false;
    const std::size_t slash = p.rfind('/');
    // No filter applies here, so folders and hidden entries are reported too.
    attributes = attributes_of(p, slash == std::string::npos ? p : p.substr(slash + 1), st);
    return true;
}

Regular_File_Read read_regular_file(const std::string& path, std::uint64_t limit, std::string& bytes) {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return Regular_File_Read::cannot_open;
    struct Close_Descriptor {
        int fd;
        ~Close_Descriptor() { ::close(fd); }
    } const closing{fd};
    struct stat st {};
    // Checks the open descriptor rather than the path, so the file examined is the one read even
    // if the name is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return Regular_File_Read::not_regular;
    if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > limit) return Regular_File_Read::too_long;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            bytes.clear();
            return Regular_File_Read::read_error;
        }
        if (n == 0) return Regular_File_Read::ok;
        // The size test above is not enough, because a file can grow or report a size of 0 and
        // still deliver bytes. A file of exactly limit bytes passes.
        if (bytes.size() + static_cast<std::size_t>(n) > limit) {
            bytes.clear();
            return Regular_File_Read::too_long;
        }
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
}
