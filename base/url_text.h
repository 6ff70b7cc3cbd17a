#pragma once
#include <string>
#include <string_view>

// Percent-encoding of text that goes into an address or a form body. ASCII letters and digits
// always stay as they are; each other byte is "%XX" with upper-case hex digits.
namespace base {

// `keep` lists the other bytes that stay; with `blank_plus` a blank becomes "+".
std::string percent_encode(std::string_view text, std::string_view keep, bool blank_plus);
// application/x-www-form-urlencoded, as browsers send forms: "*-._" stay, a blank is "+".
std::string form_encode(std::string_view text);
// A path segment or query value by RFC 3986: the unreserved "-._~" stay, a blank is "%20".
std::string percent_encode_unreserved(std::string_view text);
// What a page's encodeURIComponent gives: "-_.!~*'()" stay.
std::string encode_uri_component(std::string_view text);

}  // namespace base
