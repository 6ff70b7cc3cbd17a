#pragma once
// HTTPS-only: which plain-HTTP addresses a tab makes again over HTTPS.
#include <string>
#include <string_view>

namespace browser {

// Hosts that HTTPS-only never upgrades: localhost and its subdomains, ".local" names, "[::1]",
// and IPv4 literals in 127/8, 10/8 and 192.168/16 (a name such as "10.example.com" is upgraded).
bool https_exempt(std::string_view host);
// Whether a navigation to url is cancelled and made again over HTTPS.
bool https_upgrade_applies(std::string_view url, bool https_only, bool site_allows_http);
std::string upgrade_to_https(std::string_view url);

}  // namespace browser
