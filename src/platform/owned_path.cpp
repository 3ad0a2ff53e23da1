/*
 * Judges a path in two walks and reports the first part that fails. The first walk follows the
 * relative path as written, since resolving it at once would hide the links in it. The second
 * starts at the resolved folder and goes down to the resolved target, so folders reached only
 * through a link are judged as well. Both put the path at fault into one string, which becomes the
 * caller's offender.
 */
#include "platform/owned_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// The path with every link resolved; empty when it cannot be resolved.
std::string real_path(const std::string& path) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

// Both paths must be resolved already, as only text is compared. The character after the prefix
// must be a slash: for root "/a/plug", "/a/plugins/x.so" has 'i' there and is refused. A root of
// "/" brings its own slash.
bool inside(const std::string& path, const std::string& root) {
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            (root.back() == '/' || path[root.size()] == '/'));
}

Owned_Path_Check mode_and_owner(const struct stat& s) {
    if ((s.st_mode & (S_IWGRP | S_IWOTH)) != 0) return Owned_Path_Check::writable_by_others;
    if (s.st_uid != ::geteuid() && s.st_uid != 0) return Owned_Path_Check::foreign_owner;
    return Owned_Path_Check::safe;
}

// Empty parts are dropped, so "x//x.so" gives "x" and "x.so"; "." and ".." are kept.
std::vector<std::string> parts_of(const std::string& relative) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= relative.size()) {
        const std::size_t end = std::min(relative.find('/', at), relative.size());
        if (end > at) parts.push_back(relative.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

// Every part of path below root (both resolved, no links left), root included.
Owned_Path_Check check_resolved(const std::string& root, const std::string& path, std::string& offender) {
    std::string at = root;
    const std::vector<std::string> parts =
        parts_of(path.size() > root.size() ? path.substr(root.size()) : std::string());
    // Round 0 looks at root itself, before any part is added.
    for (std::size_t i = 0; i <= parts.size(); ++i) {
        if (i > 0) at += (at.back() == '/' ? "" : "/") + parts[i - 1];
        struct stat s {};
        if (::lstat(at.c_str(), &s) != 0) {
            offender = at;
            return Owned_Path_Check::missing;
        }
        if (const Owned_Path_Check c = mode_and_owner(s); c != Owned_Path_Check::safe) {
            offender = at;
            return c;
        }
    }
    return Owned_Path_Check::safe;
}

} // namespace

Owned_Path_Check check_owned_path(const UnicodeString& folder, const UnicodeString& relative,
                                  UnicodeString* offender) {
    std::string failed;
    // Captures failed by reference, so each return reports its value at that moment; offender is
    // written on success too.
    const auto result = [&](Owned_Path_Check c) {
        if (offender) *offender = UnicodeString::from_utf8(failed);
        return c;
    };
    const std::string given_root = folder.to_utf8();
    const std::string root = real_path(given_root);
    failed = given_root;
    if (root.empty()) return result(Owned_Path_Check::missing);
    // The parts as written: a link among them must stay inside the folder.
    std::string at = given_root;
    for (const std::string& part : parts_of(relative.to_utf8())) {
        // Refused even where it would come back inside, as in "x/../y.so".
        if (part == "..") {
            failed = at + "/..";
            return result(Owned_Path_Check::leads_outside);
        }
        at += (at.empty() || at.back() == '/' ? "" : "/") + part;
        struct stat s {};
        failed = at;
        if (::lstat(at.c_str(), &s) != 0) return result(Owned_Path_Check::missing);
        // A link's own mode bits are not judged, since Linux shows them as 0777; the second walk
        // judges its target.
        if (S_ISLNK(s.st_mode)) {
            const std::string target = real_path(at);
            if (target.empty()) return result(Owned_Path_Check::missing);
            if (!inside(target, root) || target == root) return result(Owned_Path_Check::leads_outside);
        } else if (const Owned_Path_Check c = mode_and_owner(s); c != Owned_Path_Check::safe) {
            return result(c);
        }
    }
    // Then the file where it really lies, with every folder from the plug-ins folder down.
    const std::string target = real_path(at);
    failed = at;
    if (target.empty()) return result(Owned_Path_Check::missing);
    if (!inside(target, root)) return result(Owned_Path_Check::leads_outside);
    // check_resolved runs first and may replace failed with the resolved part at fault, which
    // result then copies.
    return result(check_resolved(root, target, failed));
}
