#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace base {

std::string base64_encode(std::string_view bytes);
// Standard alphabet with padding; nullopt on any other character or a bad length.
std::optional<std::string> base64_decode(std::string_view text);
// Raw 32-byte digest.
std::string sha256(std::string_view bytes);

// SHA-256 fed piece by piece, for input too large to hold at once.
class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void add(std::string_view bytes);
    // The digest in lower-case hexadecimal; call it once, after the last add.
    std::string hex();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// The lower-case hexadecimal SHA-256 of a file's bytes; none when it cannot be opened or read.
// A thread of its own reads ahead while the caller's thread hashes, so a large file read from the
// page cache costs little more than hashing it.
std::optional<std::string> file_sha256_hex(const std::filesystem::path& path);
std::string hex_lower(std::string_view bytes);
// The value of one hexadecimal digit, either case; -1 for any other character.
constexpr int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace base
