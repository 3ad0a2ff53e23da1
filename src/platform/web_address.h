// Whether the program may connect to an address it was given (the version and
// notification service, a download, the plug-in store, a crash report's
// receiver): only https, or plain http to this machine's loopback interface,
// where nothing travels over a network. The address is parsed once, by the same
// parser that later connects, and only its parsed host is compared.
#pragma once

#include <string>

enum class Web_Address_Check {
    https,          // an https address with a host
    loopback_http,  // http to 127.0.0.1, localhost or [::1]
    not_https,      // another scheme, no scheme, or http to another host
    with_user_info, // a "name:password@" part: never sent, never taken for the host
    unreadable,     // no address at all
};

Web_Address_Check check_web_address(const std::string& address);
// Whether check_web_address allows a connection to address.
bool web_address_allowed(const std::string& address);
// A line for the user or the log that says why address was refused ("" when allowed).
std::string web_address_refusal(const std::string& address);
// Writes "Tessaline: " and the refusal as one line to the standard error (the
// session's log), for refusals of checks that run without a window.
void log_refused_address(const std::string& refusal);
