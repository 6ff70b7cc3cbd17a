/*
 * Converts bytes to and from base64 and hexadecimal text and computes SHA-256 digests through
 * OpenSSL. The base64 pair works on groups of three bytes and four characters, with the last group
 * handled apart for padding. A digest comes either raw from one call or as hexadecimal from
 * Sha256, which holds one OpenSSL context from construction until hex() finalises it.
 */
#include "base/codec_bytes.h"

#include <openssl/evp.h>

namespace base {
namespace {
constexpr char k_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// '=' also yields -1, so padding has to be recognised before this is called.
int decode_char(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}
}  // namespace

std::string base64_encode(std::string_view bytes) {
    std::string out;
    // Each started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t v =
            (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
        out += k_alphabet[(v >> 18) & 63];
        out += k_alphabet[(v >> 12) & 63];
        out += k_alphabet[(v >> 6) & 63];
        out += k_alphabet[v & 63];
    }
    if (i < bytes.size()) {
        // One or two bytes are left and the missing ones count as zero bits: "M" is 0x4d, v is
        // 0x4d0000, and the text is "TQ==".
        uint32_t v = uint8_t(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            v |= uint8_t(bytes[i + 1]) << 8;
        out += k_alphabet[(v >> 18) & 63];
        out += k_alphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? k_alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text[i + k];
            // Padding counts only as the third or fourth character of the last group; elsewhere
            // '=' falls through and is refused.
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                v[k] = 0;
                ++pad;
                continue;
            }
            // Nothing but '=' may follow a '=', which refuses "TQ=A".
            if (pad > 0)
                return std::nullopt;
            v[k] = decode_char(c);
            if (v[k] < 0)
                return std::nullopt;
        }
        uint32_t w = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        // Each '=' drops one byte from the end of the group: "TQ==" has pad = 2 and yields only
        // 0x4d.
        out += char((w >> 16) & 0xff);
        if (pad < 2)
            out += char((w >> 8) & 0xff);
        if (pad < 1)
            out += char(w & 0xff);
    }
    return out;
}

std::string sha256(std::string_view bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<char*>(md), len);
}

struct Sha256::State {
    // The deleter frees the context together with the State.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), EVP_MD_CTX_free};
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    EVP_DigestInit_ex(state_->ctx.get(), EVP_sha256(), nullptr);
}

// Defined here because unique_ptr needs the complete State to delete it, and the header only
// declares that type.
Sha256::~Sha256() = default;

void Sha256::add(std::string_view bytes) {
    EVP_DigestUpdate(state_->ctx.get(), bytes.data(), bytes.size());
}

std::string Sha256::hex() {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_DigestFinal_ex(state_->ctx.get(), out, &n);
    return hex_lower(std::string_view(reinterpret_cast<const char*>(out), n));
}

std::string hex_lower(std::string_view bytes) {
    static constexpr char k_hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += k_hex[c >> 4];
        out += k_hex[c & 15];
    }
    return out;
}

}  // namespace base
