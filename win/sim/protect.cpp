/*
 * Seals bytes for one user and opens them again, with the key rebuilt on each call instead of
 * being kept. protect_data and unprotect_data both go through user_key, which reads or creates the
 * machine's secret file and mixes in the name of the current user. The blob is a four-byte mark, a
 * nonce, the encrypted body and a tag, and the two functions have to agree on that order. The user
 * set for this process is shared between threads under a lock; the secret is shared between
 * processes through its file.
 */
#include "win/protect.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <mutex>

#include "base/file.h"
#include "win/sim/protect.h"
#include "win/sim/sim.h"
#include "win/sim/state.h"

// A blob is AES-256-GCM under a key of the user on this machine: an HMAC of the user's name
// keyed with a secret the machine makes once. The entropy is the associated data, so a blob
// opens only with the entropy it was made with.
namespace win {
namespace {

constexpr std::string_view k_magic = "VDP1";
constexpr size_t k_nonce = 12;
constexpr size_t k_tag = 16;
constexpr size_t k_key = 32;

std::mutex g_user_lock;
std::optional<std::string> g_user;

// The code is written as eight digits from the top four bits down, so 0x8007000D ends as
// "(0x8007000D)" with its zeros kept.
std::string message_for(uint32_t hresult, std::string_view text) {
    static constexpr char k_hex[] = "0123456789ABCDEF";
    std::string code = "0x";
    for (int shift = 28; shift >= 0; shift -= 4)
        code += k_hex[(hresult >> shift) & 0xF];
    return std::string(text) + " (" + code + ")";
}

std::string invalid_data() {
    return message_for(0x8007000D, "The data is invalid.");
}

std::string current_user() {
    {
        std::lock_guard lock(g_user_lock);
        if (g_user)
            return *g_user;
    }
    return sim::detail::read_state(sim::detail::k_machine_file).value("user", "vyre");
}

// The machine's secret, made by the first process that needs it; a second one reads it.
base::Result<std::array<unsigned char, k_key>> machine_secret() {
    const auto dir = sim::root() / "sim" / "protect";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const auto file = dir / "machine.key";
    auto text = base::read_file(file);
    if (!text.ok() || text->size() != k_key) {
        std::array<unsigned char, k_key> fresh{};
        if (RAND_bytes(fresh.data(), static_cast<int>(fresh.size())) != 1)
            return base::err(message_for(0x80090020, "An internal error occurred."));
        // O_EXCL lets just one process create the file, so two starting together cannot each go on
        // with a secret of their own. A lost or replaced file changes the key and leaves earlier
        // blobs unopenable.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            const ssize_t n = ::write(fd, fresh.data(), fresh.size());
            ::fsync(fd);
            ::close(fd);
            if (n != static_cast<ssize_t>(fresh.size()))
                return base::err(message_for(0x80090020, "An internal error occurred."));
            return fresh;
        }
        // Another process made it first; its bytes are whole once its size is.
        for (int i = 0; i < 1000; ++i) {
            // Up to 1000 tries a millisecond apart give the other process about a second to finish
            // writing.
            text = base::read_file(file);
            if (text.ok() && text->size() == k_key)
                break;
            ::usleep(1000);
        }
        if (!text.ok() || text->size() != k_key)
            return base::err(message_for(0x80090020, "An internal error occurred."));
    }
    std::array<unsigned char, k_key> secret{};
    std::copy(text->begin(), text->end(), secret.begin());
    return secret;
}

base::Result<std::array<unsigned char, k_key>> user_key() {
    auto secret = machine_secret();
    if (!secret)
        return base::err(secret.error());
    // The name goes in behind a fixed prefix, as "user:vyre"; a change to either gives another key
    // and shuts the blobs made before. SHA-256 yields 32 bytes, just the size of key.
    const std::string label = "user:" + current_user();
    std::array<unsigned char, k_key> key{};
    unsigned int len = 0;
    HMAC(EVP_sha256(), secret->data(), static_cast<int>(secret->size()),
         reinterpret_cast<const unsigned char*>(label.data()), label.size(), key.data(), &len);
    return key;
}

struct Cipher {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~Cipher() { EVP_CIPHER_CTX_free(ctx); }
};

}  // namespace

// The result is 32 bytes longer than plain (4 + 12 + 16), so 5 bytes become 37: GCM needs no
// padding.
base::Result<std::string> protect_data(std::string_view plain, std::string_view entropy) {
    auto key = user_key();
    if (!key)
        return base::err(key.error());
    std::string out(k_magic);
    // GCM must not see a nonce twice under one key, and a user's key is the same from blob to
    // blob, so a fresh random one is drawn and stored in the blob.
    std::array<unsigned char, k_nonce> nonce{};
    if (RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) != 1)
        return base::err(message_for(0x80090020, "An internal error occurred."));
    out.append(reinterpret_cast<const char*>(nonce.data()), nonce.size());
    Cipher c;
    int len = 0;
    std::string body(plain.size(), '\0');
    // The first update has no output buffer, which makes its input associated data: authenticated
    // but not stored, and it has to come before the plaintext. The tag can be fetched only after
    // the final step.
    bool ok =
        c.ctx &&
        EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, key->data(), nonce.data()) == 1 &&
        EVP_EncryptUpdate(c.ctx, nullptr, &len,
                          reinterpret_cast<const unsigned char*>(entropy.data()),
                          static_cast<int>(entropy.size())) == 1 &&
        EVP_EncryptUpdate(c.ctx, reinterpret_cast<unsigned char*>(body.data()), &len,
                          reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(c.ctx, nullptr, &len) == 1;
    std::array<unsigned char, k_tag> tag{};
    ok = ok && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, k_tag, tag.data()) == 1;
    if (!ok)
        return base::err(message_for(0x80090020, "An internal error occurred."));
    out += body;
    out.append(reinterpret_cast<const char*>(tag.data()), tag.size());
    return out;
}

base::Result<std::string> unprotect_data(std::string_view blob, std::string_view entropy) {
    // Anything shorter than the 32 fixed bytes is turned away first, or the sizes computed below
    // would wrap around.
    if (blob.size() < k_magic.size() + k_nonce + k_tag || blob.substr(0, k_magic.size()) != k_magic)
        return base::err(invalid_data());
    auto key = user_key();
    if (!key)
        return base::err(key.error());
    const auto* nonce = reinterpret_cast<const unsigned char*>(blob.data() + k_magic.size());
    const std::string_view body =
        blob.substr(k_magic.size() + k_nonce, blob.size() - k_magic.size() - k_nonce - k_tag);
    std::string tag(blob.substr(blob.size() - k_tag));
    Cipher c;
    int len = 0;
    std::string plain(body.size(), '\0');
    // The final step compares the tag, so plain counts only when the whole chain succeeded.
    // Another user, other entropy and a changed byte all end in the same message.
    const bool ok =
        c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, key->data(), nonce) == 1 &&
        EVP_DecryptUpdate(c.ctx, nullptr, &len,
                          reinterpret_cast<const unsigned char*>(entropy.data()),
                          static_cast<int>(entropy.size())) == 1 &&
        EVP_DecryptUpdate(c.ctx, reinterpret_cast<unsigned char*>(plain.data()), &len,
                          reinterpret_cast<const unsigned char*>(body.data()),
                          static_cast<int>(body.size())) == 1 &&
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, k_tag, tag.data()) == 1 &&
        EVP_DecryptFinal_ex(c.ctx, nullptr, &len) == 1;
    if (!ok)
        return base::err(invalid_data());
    return plain;
}

}  // namespace win

namespace win::sim {

void set_protection_user(const std::optional<std::string>& user) {
    std::lock_guard lock(g_user_lock);
    g_user = user;
}

}  // namespace win::sim
