// Configuration fixed when the program is built: identity, the one window, the content
// security policy and the update service. Nothing here is read at run time.
#pragma once
#include <string_view>

namespace qm::config {

inline constexpr std::string_view kProductName = "Quillmere";
inline constexpr std::string_view kVersion = "2.1.0";
inline constexpr std::string_view kIdentifier = "com.vorta.quillmere";
inline constexpr std::string_view kPackageName = "quillmere";
inline constexpr std::string_view kDescription = "Comptabilité locative hors ligne pour propriétaires et gestionnaires";
inline constexpr std::string_view kAuthors = "Vorta";

// The one window, labelled "main".
inline constexpr std::string_view kWindowLabel = "main";
inline constexpr int kWindowWidth = 1320;
inline constexpr int kWindowHeight = 860;
inline constexpr int kWindowMinWidth = 1024;
inline constexpr int kWindowMinHeight = 700;
inline constexpr std::string_view kStartPage = "index.html";
// The private scheme the pages are served from (plain form: quillmere://localhost/).
inline constexpr std::string_view kScheme = "quillmere";
inline constexpr std::string_view kOrigin = "quillmere://localhost";

// No other page may frame the program's pages (frame-ancestors is not covered by default-src).
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; font-src 'self' data:; "
    "frame-ancestors 'none'";

// Update service defaults. The endpoint and key are settings of the update subsystem, which
// reads its own stored settings first; these are only the values it starts from.
inline constexpr std::string_view kUpdateEndpoint = "https://updates.quillmere.app/updates/latest.json";
inline constexpr std::string_view kUpdateInstallMode = "passive";
inline constexpr std::string_view kUpdatePublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IDZBNEM3QjI4RjU0NjE3MEQKUldRTkYwYjFLSHRNYWtmcU5ZeXRhM2xaTmxwN0lzQjdCYk9nd2dBU1RGN0xRV3F3cTNKNDNIRWoK";

}  // namespace qm::config
