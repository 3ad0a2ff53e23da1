// probefix: writes the assembly probing paths of the plug-ins' sub-folders into the
// two configuration files of the main program, "Tessaline.exe.config" (plug-ins in
// "plugins") and "Tessaline_x64.exe.config" (in "plugins_x64"). Both folders and
// both files lie beside probefix itself. A plug-in in a sub-folder is announced by
// a marker "<name>.plg" in the plug-in folder; its sub-folder is "<name>".
//
// No arguments are read. Exit code 0 when both files were written, 1 on any error
// (the second file is then not attempted). Each file is written beside its old
// version and renamed over it, so a failed write leaves the old file whole.
#include "tools/probefix/probefix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace probefix {
namespace {

std::string program_folder() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) throw std::runtime_error("the program's own path cannot be read");
    std::string p(path, static_cast<std::size_t>(n));
    return p.substr(0, p.rfind('/'));
}

// A path part may not hold a zero byte; a rooted second part stands alone.
std::string join(const std::string& first, const std::string& second) {
    if (first.find('\0') != std::string::npos || second.find('\0') != std::string::npos)
        throw std::invalid_argument("Invalid characters in path");
    if (!second.empty() && second[0] == '/') return second;
    if (first.empty() || first.back() == '/') return first + second;
    return first + "/" + second;
}

std::string xml_attribute(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

std::string list_plugin_assemblies(const std::string& folder, const std::string& base) {
    const std::string directory = join(base.empty() ? program_folder() : base, folder);
    std::string list;
    DIR* d = ::opendir(directory.c_str());
    if (!d) return list;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        // Hidden files are skipped, as are directories and anything but plain files.
        if (name.empty() || name[0] == '.' || name.size() <= 4 ||
            name.compare(name.size() - 4, 4, ".plg") != 0)
            continue;
        struct stat st {};
        if (::lstat(join(directory, name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (!list.empty()) list += ';';
        // The probing paths are the runtime's own form: backslashes.
        list += folder + "\\" + name.substr(0, name.size() - 4);
    }
    ::closedir(d);
    return list;
}

std::string exe_config_text(const std::string& probing_list) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
           "<configuration>\r\n"
           "  <runtime>\r\n"
           "    <assemblyBinding xmlns=\"urn:schemas-microsoft-com:asm.v1\">\r\n"
           "      <probing privatePath=\"" +
           xml_attribute(probing_list) +
           "\"/>\r\n"
           "    </assemblyBinding>\r\n"
           "  </runtime>\r\n"
           "</configuration>\r\n";
}

void write_exe_config(const std::string& folder, const std::string& config_name, const std::string& base) {
    const std::string home = base.empty() ? program_folder() : base;
    const std::string target = join(home, config_name);
    const std::string text = exe_config_text(list_plugin_assemblies(folder, home));
    std::string temporary = target + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) throw std::runtime_error("cannot write " + target);
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    const bool ok = written == text.size() && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        throw std::runtime_error("cannot write " + target);
    }
}

int run(const std::string& base) {
    try {
        write_exe_config("plugins", "Tessaline.exe.config", base);
        write_exe_config("plugins_x64", "Tessaline_x64.exe.config", base);
        return 0;
    } catch (...) {
        return 1;
    }
}

} // namespace probefix
