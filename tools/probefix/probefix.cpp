// probefix: writes the assembly probing paths of the plug-ins' sub-folders into the
// two configuration files of the main program, "Tessaline.exe.config" (plug-ins in
// "plugins") and "Tessaline_x64.exe.config" (in "plugins_x64"). Both folders and
// both files lie beside probefix itself. A plug-in in a sub-folder is announced by
// a marker "<name>.plg" in the plug-in folder; its sub-folder is "<name>".
//
// No arguments are read. Exit code 0 when both files were written, 1 on any error
// (the second file is then not attempted). Each file is written beside its old
// version and renamed over it, so a failed write leaves the old file whole.
//
// Of an existing file probefix owns only the privatePath attribute of
// configuration/runtime/assemblyBinding (the runtime's namespace)/probing: that
// value is replaced (or the missing elements added) in the file's own text, and every
// other byte, element, attribute and comment stays as it was. A file that is not a
// well-formed configuration document is left alone and the run fails.
#include "tools/probefix/probefix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace probefix {
namespace {

constexpr char binding_namespace[] = "urn:schemas-microsoft-com:asm.v1";
// A configuration file is a few kilobytes; a larger one is no such file.
constexpr std::size_t max_config_bytes = 16u << 20;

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

// The old file's text; empty when there is none.
std::string read_old_config(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return {};
        throw std::runtime_error("cannot read " + path);
    }
    std::string text;
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || text.size() + static_cast<std::size_t>(n) > max_config_bytes) {
            ::close(fd);
            throw std::runtime_error("cannot read " + path);
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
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

struct Attribute {
    std::string name;
    std::string value;           // as written, entities not decoded
    std::size_t value_begin = 0; // the opening quote
    std::size_t value_end = 0;   // past the closing quote
};

// A start tag as found in the text.
struct Start_Tag {
    bool found = false;
    std::size_t end = 0; // past '>'
    bool empty_element = false;
    std::vector<Attribute> attributes;
    const Attribute* attribute(const std::string& name) const {
        for (const Attribute& a : attributes)
            if (a.name == name) return &a;
        return nullptr;
    }
};

// The elements probefix owns, the first of each under its parent.
struct Owned_Elements {
    Start_Tag configuration, runtime, binding, probing;
};

[[noreturn]] void not_a_configuration(const std::string& why) {
    throw std::runtime_error("not a configuration document: " + why);
}

bool is_name_char(char c) {
    return c != '\0' && std::string_view(" \t\r\n/>=\"'<").find(c) == std::string_view::npos;
}

std::size_t skip_space(const std::string& t, std::size_t i) {
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\r' || t[i] == '\n'))
        ++i;
    return i;
}

std::size_t past(const std::string& t, std::size_t from, const char* end_mark) {
    const std::size_t at = t.find(end_mark, from);
    if (at == std::string::npos) not_a_configuration(std::string("no ") + end_mark);
    return at + std::strlen(end_mark);
}

// Reads the start tag at t[i] == '<' (its name first); i ends past it.
Start_Tag read_start_tag(const std::string& t, std::size_t& i, std::string& name) {
    Start_Tag tag;
    tag.found = true;
    std::size_t j = i + 1;
    while (j < t.size() && is_name_char(t[j]))
        ++j;
    name = t.substr(i + 1, j - i - 1);
    if (name.empty()) not_a_configuration("an element without a name");
    while (true) {
        j = skip_space(t, j);
        if (j >= t.size()) not_a_configuration("a tag without its end");
        if (t[j] == '>' || (t[j] == '/' && j + 1 < t.size() && t[j + 1] == '>')) {
            tag.empty_element = t[j] == '/';
            tag.end = j + (tag.empty_element ? 2 : 1);
            break;
        }
        Attribute a;
        const std::size_t name_begin = j;
        while (j < t.size() && is_name_char(t[j]))
            ++j;
        a.name = t.substr(name_begin, j - name_begin);
        j = skip_space(t, j);
        if (a.name.empty() || j >= t.size() || t[j] != '=')
            not_a_configuration("an attribute without a value");
        j = skip_space(t, j + 1);
        if (j >= t.size() || (t[j] != '"' && t[j] != '\''))
            not_a_configuration("an attribute without quotes");
        const std::size_t close = t.find(t[j], j + 1);
        if (close == std::string::npos) not_a_configuration("an attribute without its end");
        a.value_begin = j;
        a.value_end = close + 1;
        a.value = t.substr(j + 1, close - j - 1);
        tag.attributes.push_back(std::move(a));
        j = close + 1;
    }
    i = tag.end;
    return tag;
}

// One walk over the document: well-formed as far as nesting goes, one root
// "configuration", and where the owned elements are.
Owned_Elements find_owned_elements(const std::string& t) {
    Owned_Elements found;
    // Each open element: its name and which owned element it is (0 none, 1 to 4).
    std::vector<std::pair<std::string, int>> open;
    bool had_root = false;
    std::size_t i = 0;
    while ((i = t.find('<', i)) != std::string::npos) {
        if (t.compare(i, 4, "<!--") == 0) {
            i = past(t, i + 4, "-->");
        } else if (t.compare(i, 9, "<![CDATA[") == 0) {
            i = past(t, i + 9, "]]>");
        } else if (t.compare(i, 2, "<?") == 0) {
            i = past(t, i + 2, "?>");
        } else if (t.compare(i, 2, "<!") == 0) {
            // A document type, perhaps with an internal subset in brackets.
            int depth = 0;
            std::size_t j = i + 2;
            for (; j < t.size() && !(t[j] == '>' && depth == 0); ++j)
                depth += t[j] == '[' ? 1 : t[j] == ']' ? -1 : 0;
            if (j >= t.size()) not_a_configuration("a declaration without its end");
            i = j + 1;
        } else if (t.compare(i, 2, "</") == 0) {
            std::size_t j = i + 2;
            while (j < t.size() && is_name_char(t[j]))
                ++j;
            const std::string name = t.substr(i + 2, j - i - 2);
            if (open.empty() || open.back().first != name)
                not_a_configuration("</" + name + "> out of place");
            open.pop_back();
            i = past(t, j, ">");
        } else {
            std::string name;
            const int parent = open.empty() ? 0 : open.back().second;
            if (open.empty() && had_root) not_a_configuration("a second root element");
            Start_Tag tag = read_start_tag(t, i, name);
            int kind = 0;
            if (open.empty()) {
                if (name != "configuration") not_a_configuration("the root is <" + name + ">");
                had_root = true;
                kind = 1;
                found.configuration = tag;
            } else if (parent == 1 && name == "runtime" && !found.runtime.found) {
                kind = 2;
                found.runtime = tag;
            } else if (parent == 2 && name == "assemblyBinding" && !found.binding.found) {
                const Attribute* ns = tag.attribute("xmlns");
                if (ns != nullptr && ns->value == binding_namespace) {
                    kind = 3;
                    found.binding = tag;
                }
            } else if (parent == 3 && name == "probing" && !found.probing.found) {
                kind = 4;
                found.probing = tag;
            }
            if (!tag.empty_element) open.emplace_back(name, kind);
        }
    }
    if (!had_root) not_a_configuration("no root element");
    if (!open.empty()) not_a_configuration("<" + open.back().first + "> is not closed");
    return found;
}

// The element as content of an element whose start tag is tag: after the start
// tag, or, for an empty element "<x/>", made into "<x>" element "</x>".
std::string inserted_into(const std::string& t, const Start_Tag& tag, const std::string& name,
                          const std::string& element) {
    if (!tag.empty_element) return t.substr(0, tag.end) + element + t.substr(tag.end);
    return t.substr(0, tag.end - 2) + ">" + element + "</" + name + ">" + t.substr(tag.end);
}

} // namespace

std::string updated_config_text(const std::string& old_text, const std::string& probing_list) {
    if (old_text.find_first_not_of(" \t\r\n") == std::string::npos) return exe_config_text(probing_list);
    const Owned_Elements e = find_owned_elements(old_text);
    const std::string value = "\"" + xml_attribute(probing_list) + "\"";
    const std::string probing = "<probing privatePath=" + value + "/>";
    const std::string binding =
        std::string("<assemblyBinding xmlns=\"") + binding_namespace + "\">" + probing + "</assemblyBinding>";
    if (e.probing.found) {
        if (const Attribute* path = e.probing.attribute("privatePath"))
            return old_text.substr(0, path->value_begin) + value + old_text.substr(path->value_end);
        const std::size_t end = e.probing.end - (e.probing.empty_element ? 2 : 1);
        return old_text.substr(0, end) + " privatePath=" + value + old_text.substr(end);
    }
    if (e.binding.found) return inserted_into(old_text, e.binding, "assemblyBinding", probing);
    if (e.runtime.found) return inserted_into(old_text, e.runtime, "runtime", binding);
    return inserted_into(old_text, e.configuration, "configuration", "<runtime>" + binding + "</runtime>");
}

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
    const std::string text =
        updated_config_text(read_old_config(target), list_plugin_assemblies(folder, home));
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
