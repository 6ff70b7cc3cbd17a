#pragma once
// Shared pieces of the record codec's readers and writers; not for use outside base/codec*.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/codec.h"

namespace base::codec::internal {

struct Found {
    enum Type { Null, Bool, UInt, Int, Float, Str, Seq, Map, Bytes } type = Null;
    bool b = false;
    uint64_t u = 0;
    int64_t i = 0;
    double d = 0;
    std::string_view s;
};

Found found_of(const Json& v);
std::string found_text(const Found& f);
std::string invalid_type(const Found& f, std::string_view expected);
std::string invalid_value(const Found& f, std::string_view expected);
std::string struct_name(const Table& t);

// The number rules shared by every form; false with the message on refusal. A float member must
// stay finite: the writers turn a non-finite float into null, which no reader accepts for it.
bool number_to_u32(const Found& f, uint32_t& out, std::string& err);
bool number_to_i32(const Found& f, int32_t& out, std::string& err);
bool number_to_i64(const Found& f, int64_t& out, std::string& err);
bool number_to_u64(const Found& f, uint64_t& out, std::string& err);
bool number_to_f32(const Found& f, float& out, std::string& err);
bool number_to_f64(const Found& f, double& out, std::string& err);

// Whether an optional member holds nothing.
bool is_absent(const Field& f, const void* m);

template <class F>
void shortest_digits(F v, char* digits, int& n, int& exp10) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const char* p = buf;
    const char* end = res.ptr;
    n = 0;
    while (p < end && *p != 'e') {
        if (*p >= '0' && *p <= '9') {
            digits[n++] = *p;
        }
        ++p;
    }
    // to_chars writes the exponent with a sign and at least two digits
    int e = 0;
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, e);
    exp10 = e;
    while (n > 1 && digits[n - 1] == '0') {
        --n;
    }
}

}  // namespace base::codec::internal
