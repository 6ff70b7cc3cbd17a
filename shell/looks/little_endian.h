#pragma once
// Little-endian numbers appended to a byte string, as .cur and .wav files hold them.
#include <cstdint>
#include <string>

namespace shell::looks {

inline void put_u16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

inline void put_u32(std::string& out, uint32_t v) {
    put_u16(out, v & 0xFFFF);
    put_u16(out, v >> 16);
}

}  // namespace shell::looks
