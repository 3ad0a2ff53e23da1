/*
 * Builds the SOAP request for GetVersionInfo, posts it over HTTP and turns the XML answer into a
 * ServerVersion2. get_version_service gives an Http_Service, which hands the built request to
 * http_post and the body of an accepted answer to read_version_info_response. That function parses
 * the body into an Element tree, looks for a fault before the result, and fills the records
 * through small converters that give a default for an absent or nil element. Failures detected on
 * the way are thrown as Exception, so the caller gets a whole answer or none.
 */
#include "services/main_soap.h"

#include "platform/exception.h"
#include "services/detail/base64_text.h"
#include "services/detail/http_post.h"
#include "services/detail/small_xml_reader.h"

#include <cstdlib>
#include <cstring>

namespace NS_tessaline {

namespace {

using detail::append_xml_escaped;
using detail::Element;
using detail::read_small_xml;

// Bounds on the answer: a check is small, and a hostile server must not make
// the reader allocate or recurse without end.
constexpr std::size_t max_answer_bytes = 16 * 1024 * 1024;
// Bounds both the reader and find(). They count the root as depth 0, so find() reaches every
// element the reader lets through.
constexpr int max_depth = 32;
constexpr long service_timeout_ms = 15000;

// An unset value writes no element at all, while a set but empty one writes an empty element. The
// prefix "a" is bound by the client element in get_version_info_request, so the output is valid
// only inside it.
void add_text(std::string& out, const char* name, const std::optional<UnicodeString>& value) {
    if (!value) return;
    out += std::string("<a:") + name + ">";
    append_xml_escaped(out, value->to_utf8());
    out += std::string("</a:") + name + ">";
}

std::int32_t number_of(const Element* e) {
    if (e == nullptr || e->nil) return 0;
    char* stop = nullptr;
    const long long value = std::strtoll(e->text.c_str(), &stop, 10);
    // An element that is present but holds no number throws, unlike an absent or nil one, which
    // gives 0. strtoll stops at its own limits on overflow, and these lie outside the 32-bit
    // range, so such a number throws too.
    if (stop == e->text.c_str() || value < INT32_MIN || value > INT32_MAX)
        throw Exception("The version service's answer holds a bad number: " + e->text);
    return static_cast<std::int32_t>(value);
}

UnicodeString text_of(const Element* e) {
    return e == nullptr || e->nil ? UnicodeString() : UnicodeString::from_utf8(e->text);
}

std::vector<std::uint8_t> base64_of(const Element* e) {
    std::vector<std::uint8_t> bytes;
    if (e == nullptr || e->nil) return bytes;
    if (!detail::decode_base64(e->text, bytes))
        throw Exception("The version service's answer holds bad base64 text");
    return bytes;
}

std::unique_ptr<ViewerVersion2> version_of(const Element* e) {
    // Null keeps "no version sent" apart from version 0.0.0; Ifc_Update::check treats a null main
    // or latest as a failed check.
    if (e == nullptr || e->nil) return nullptr;
    auto v = std::make_unique<ViewerVersion2>();
    v->DownloadLink = text_of(e->child("DownloadLink"));
    v->Major = number_of(e->child("Major"));
    v->Minor = number_of(e->child("Minor"));
    v->Release = number_of(e->child("Release"));
    return v;
}

// Searches depth first and gives the first match, so the result is found whatever elements wrap
// it. The pointer leads into root's tree and is valid only as long as that tree.
const Element* find(const Element& root, const char* local, int depth = 0) {
    if (root.name == local) return &root;
    if (depth > max_depth) return nullptr;
    for (const Element& child : root.children)
        if (const Element* found = find(child, local, depth + 1)) return found;
    return nullptr;
}

class Http_Service final : public ITessaline {
public:
    // The flag is kept as a pointer and must outlive the service. Ifc_Update passes its own member
    // and joins the thread before it goes.
    Http_Service(std::string address, const std::atomic<bool>* cancel)
        : address_(std::move(address)), cancel_(cancel) {}
    ServerVersion2 GetVersionInfo(const ClientVersion2& client) override {
        const detail::Http_Answer answer =
            detail::http_post(address_, get_version_info_request(client), "text/xml; charset=utf-8",
                              get_version_info_action(), service_timeout_ms, max_answer_bytes, cancel_);
        // The transport error is tested first; the status is judged only when the post itself
        // succeeded.
        if (!answer.error.empty()) throw Exception("The version service cannot be reached: " + answer.error);
        // A SOAP fault comes with status 500; its text says more than the status.
        if (answer.status != 200 && answer.status != 500)
            throw Exception("The version service answered with HTTP status " + std::to_string(answer.status));
        return read_version_info_response(answer.body);
    }

private:
    std::string address_;
    const std::atomic<bool>* cancel_;
};

} // namespace

std::string get_version_info_action() {
    return std::string(interface_namespace) + "/ITessaline/GetVersionInfo";
}

// Data contract serialization expects members in alphabetical order by default, so a new member
// belongs in its alphabetical place, not at the end.
std::string get_version_info_request(const ClientVersion2& client) {
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                      "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>";
    out += std::string("<GetVersionInfo xmlns=\"") + interface_namespace + "\">";
    out += std::string("<client xmlns:a=\"") + data_contract_namespace + "\">";
    add_text(out, "Branding", client.Branding);
    add_text(out, "Guid", client.Guid);
    add_text(out, "Lang", client.Lang);
    if (client.Test) out += std::string("<a:Test>") + (*client.Test ? "true" : "false") + "</a:Test>";
    add_text(out, "Version", client.Version);
    out += "</client></GetVersionInfo></soap:Body></soap:Envelope>";
    return out;
}

ServerVersion2 read_version_info_response(std::string_view xml) {
    const Element root = read_small_xml(xml, max_depth, "The version service's answer is not readable: ");
    // The fault is looked for before the result, so a fault is reported by its own text and not as
    // a missing result. Without a faultstring, text_of gets null and the message ends after the
    // colon.
    if (const Element* fault = find(root, "Fault"))
        throw Exception("The version service reported a fault: " +
                        text_of(fault->child("faultstring")).to_utf8());
    const Element* result = find(root, "GetVersionInfoResult");
    if (result == nullptr) throw Exception("The version service's answer holds no result");
    ServerVersion2 server;
    if (const Element* list = result->child("Notifications"); list != nullptr && !list->nil) {
        for (const Element& item : list->children) {
            if (item.name != "NotificationData") continue;
            NotificationData2 n;
            n.Description = text_of(item.child("Description"));
            // Bad base64 or a bad number in one item throws and loses the whole answer, whereas a
            // picture that decodes but is no PNG costs only its own notification, later in
            // Ifc_Update::check.
            n.Icon = base64_of(item.child("Icon"));
            n.Id = number_of(item.child("Id"));
            n.Image = base64_of(item.child("Image"));
            n.Link = text_of(item.child("Link"));
            n.Popup = number_of(item.child("Popup"));
            n.Title = text_of(item.child("Title"));
            server.Notifications.push_back(std::move(n));
        }
    }
    // child() looks only at direct children of the result, so elements of these names deeper down
    // are not taken.
    server.latest = version_of(result->child("latest"));
    server.main = version_of(result->child("main"));
    return server;
}

std::unique_ptr<ITessaline> get_version_service(bool use_wsdl, const std::string& address,
                                                const std::atomic<bool>* cancel) {
    if (use_wsdl) return nullptr;
    return std::make_unique<Http_Service>(address.empty() ? std::string(default_endpoint) : address, cancel);
}

} // namespace NS_tessaline
