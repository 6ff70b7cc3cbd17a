/*
 * Stores a secret as encrypted bytes in Base64 and reads it back by the reverse steps. Empty text
 * skips both steps in either direction, so an unset secret stays empty.
 */
#include "shell/services/protect.h"

#include "base/codec_bytes.h"
#include "base/utf.h"
#include "win/protect.h"

namespace shell::services {

base::Result<std::string> protect_secret(std::string_view bytes) {
    if (bytes.empty())
        return std::string();
    auto blob = win::protect_data(bytes, k_protection_entropy);
    if (!blob)
        return base::err(blob.error());
    return base::base64_encode(*blob);
}

base::Result<std::string> unprotect_api_key(std::string_view text) {
    if (text.empty())
        return std::string();
    auto bytes = base::base64_decode(text);
    if (!bytes)
        return base::err("Invalid symbol or padding in Base64 text.");
    auto plain = win::unprotect_data(*bytes, k_protection_entropy);
    if (!plain)
        return base::err(plain.error());
    // protect_secret takes any bytes, so a secret that is not UTF-8 can be stored but is answered
    // here as an error.
    if (!base::is_valid_utf8(*plain))
        return base::err("The stored secret isn't valid UTF-8.");
    return std::move(*plain);
}

}  // namespace shell::services
