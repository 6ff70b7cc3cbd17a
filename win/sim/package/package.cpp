/*
 * Joins an installer and its files into one string and takes them apart again. Behind the
 * installer come a file count, three length-prefixed texts per file and a 16-byte trailer: the
 * offset of the count, then the magic. Reading starts from that trailer, so both directions must
 * keep the same field order and widths.
 */
#include "win/sim/package/package.h"

#include <cstdint>
#include <cstring>

namespace win::sim {
namespace {

constexpr std::string_view k_magic = "VYREPKG1";

void put_u64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

bool get_u64(std::string_view in, size_t& at, uint64_t& v) {
    // The size is tested first because in.size() - 8 would wrap round on a shorter input.
    if (in.size() < 8 || at > in.size() - 8) {
        return false;
    }
    v = 0;
    for (int i = 0; i < 8; ++i) {
        // Without the unsigned char step a byte of 0x80 or more could sign-extend and set all the
        // higher bits.
        v |= static_cast<uint64_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    }
    at += 8;
    return true;
}

bool get_text(std::string_view in, size_t& at, size_t end, std::string& out) {
    uint64_t n = 0;
    // Comparing n with the room left avoids at + n, which a huge length could overflow.
    if (!get_u64(in, at, n) || at > end || n > end - at) {
        return false;
    }
    out.assign(in.substr(at, n));
    at += n;
    return true;
}

void put_text(std::string& out, std::string_view s) {
    put_u64(out, s.size());
    out.append(s);
}

}  // namespace

std::string pack_package(std::string_view installer, const std::vector<PackageFile>& files) {
    std::string out(installer);
    const uint64_t start = out.size();
    put_u64(out, files.size());
    for (const auto& f : files) {
        put_text(out, f.name);
        put_text(out, f.product_version);
        put_text(out, f.bytes);
    }
    put_u64(out, start);
    out.append(k_magic);
    return out;
}

std::optional<Unpacked> unpack_package(std::string_view whole) {
    if (whole.size() < 16 || whole.substr(whole.size() - k_magic.size()) != k_magic) {
        return std::nullopt;
    }
    const size_t end = whole.size() - 16;
    size_t at = end;
    uint64_t start = 0;
    if (!get_u64(whole, at, start) || start > end) {
        return std::nullopt;
    }
    Unpacked u;
    // This is a view into whole, so the caller must keep those bytes alive; the files are copied.
    u.installer = whole.substr(0, start);
    at = start;
    uint64_t count = 0;
    if (!get_u64(whole, at, count) || count > end) {
        return std::nullopt;
    }
    for (uint64_t i = 0; i < count; ++i) {
        PackageFile f;
        if (!get_text(whole, at, end, f.name) || !get_text(whole, at, end, f.product_version) ||
            !get_text(whole, at, end, f.bytes)) {
            return std::nullopt;
        }
        u.files.push_back(std::move(f));
    }
    if (at != end) {
        return std::nullopt;
    }
    return u;
}

}  // namespace win::sim
