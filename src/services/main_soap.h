// The version and notification web service: its request and answer records, the
// SOAP 1.1 messages (document style, literal) they travel in, and the service
// interface that posts a request to the endpoint and reads the answer.
#pragma once

#include "platform/unicode_string.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace NS_tessaline {

// The namespaces of the contract.
inline constexpr char interface_namespace[] = "http://tessaline.korvanet.example.org";
inline constexpr char data_contract_namespace[] =
    "http://schemas.datacontract.org/2004/07/TessalinePluginStore.Web.WebService";
// The endpoint the program calls: the plug-in store's web service.
inline constexpr char default_endpoint[] = "https://store.korvanet.example.org/WebService/Tessaline.svc";

// What the program sends. A property never set is left out of the message.
struct ClientVersion2 {
    std::optional<UnicodeString> Branding;
    std::optional<UnicodeString> Guid;
    std::optional<UnicodeString> Lang;
    std::optional<bool> Test;
    std::optional<UnicodeString> Version;
};

struct ViewerVersion2 {
    UnicodeString DownloadLink;
    std::int32_t Major = 0;
    std::int32_t Minor = 0;
    std::int32_t Release = 0;
};

struct NotificationData2 {
    UnicodeString Description;
    std::vector<std::uint8_t> Icon;
    std::int32_t Id = 0;
    std::vector<std::uint8_t> Image;
    UnicodeString Link;
    std::int32_t Popup = 0;
    UnicodeString Title;
};

// The answer; an element the service left out gives null or empty.
struct ServerVersion2 {
    std::vector<NotificationData2> Notifications;
    std::unique_ptr<ViewerVersion2> latest;
    std::unique_ptr<ViewerVersion2> main;
};

// The SOAP envelope of GetVersionInfo for client (UTF-8).
std::string get_version_info_request(const ClientVersion2& client);
// The SOAP action header value of GetVersionInfo.
std::string get_version_info_action();
// Reads the answer envelope. Throws Exception for text that is not such an
// answer, and for a SOAP fault (its fault string in the message).
ServerVersion2 read_version_info_response(std::string_view xml);

class ITessaline {
public:
    virtual ~ITessaline() = default;
    // Posts the request and waits for the answer. Throws Exception on a transport
    // error, an HTTP status other than 200, a SOAP fault or an unreadable answer.
    virtual ServerVersion2 GetVersionInfo(const ClientVersion2& client) = 0;
};

// The service at address (the default endpoint when empty). Binding through the
// WSDL is not offered: use_wsdl gives null. Contacts nobody until called; a call is
// broken off (and throws) once *cancel, when given, turns true.
std::unique_ptr<ITessaline> get_version_service(bool use_wsdl, const std::string& address,
                                                const std::atomic<bool>* cancel = nullptr);

} // namespace NS_tessaline
