/*
 * Decides from the URL's text alone whether a plain-HTTP navigation moves to HTTPS, and builds the
 * new address by swapping the scheme.
 */
#include "browser/core/https_only.h"

#include "browser/data/url_host.h"

namespace browser {

namespace {

// Needs exactly four dot-separated parts of one to three digits, each at most 255. The loop also
// runs at i == host.size(), so "1.2.3.4." yields an empty last part and fails.
bool is_ipv4_literal(std::string_view host) {
    int parts = 0;
    size_t i = 0;
    while (i <= host.size()) {
        size_t j = host.find('.', i);
        if (j == std::string_view::npos) {
            j = host.size();
        }
        const std::string_view part = host.substr(i, j - i);
        if (part.empty() || part.size() > 3) {
            return false;
        }
        int value = 0;
        for (char c : part) {
            if (c < '0' || c > '9') {
                return false;
            }
            value = value * 10 + (c - '0');
        }
        if (value > 255) {
            return false;
        }
        ++parts;
        i = j + 1;
        if (j == host.size()) {
            break;
        }
    }
    return parts == 4;
}

}  // namespace

bool https_exempt(std::string_view host) {
    if (host == "localhost" || host == "[::1]" || host.ends_with(".localhost") ||
        host.ends_with(".local")) {
        return true;
    }
    // Without this check the prefixes below would also match names such as "10.example.com".
    if (!is_ipv4_literal(host)) {
        return false;
    }
    return host.starts_with("127.") || host.starts_with("10.") || host.starts_with("192.168.");
}

bool https_upgrade_applies(std::string_view url, bool https_only, bool site_allows_http) {
    return https_only && url.size() >= 7 && url.starts_with("http://") &&
           !https_exempt(data::url_host(url)) && !site_allows_http;
}

std::string upgrade_to_https(std::string_view url) {
    return "https://" + std::string(url.substr(7));
}

}  // namespace browser
