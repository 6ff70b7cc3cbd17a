#include "base/codec.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace base::codec {
namespace {

// ---------------------------------------------------------------------------------------------
// Messages. Every refusal names what was found and what was expected; the texts are fixed
// because pages show them to the user.

struct Found {
    enum Type { Null, Bool, UInt, Int, Float, Str, Seq, Map, Bytes } type = Null;
    bool b = false;
    uint64_t u = 0;
    int64_t i = 0;
    double d = 0;
    std::string_view s;
};

void append_escaped_debug(std::string& out, std::string_view s) {
    static const char* hex = "0123456789abcdef";
    for (size_t k = 0; k < s.size(); ++k) {
        unsigned char c = static_cast<unsigned char>(s[k]);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case 0:
                out += "\\0";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += "\\u{";
                    if (c >= 0x10) {
                        out += hex[c >> 4];
                    }
                    out += hex[c & 15];
                    out += '}';
                } else if (c == 0xc2 && k + 1 < s.size() &&
                           static_cast<unsigned char>(s[k + 1]) < 0xa0) {
                    // U+0080..U+009F, the C1 controls
                    unsigned cp = static_cast<unsigned char>(s[k + 1]);
                    out += "\\u{";
                    out += hex[cp >> 4];
                    out += hex[cp & 15];
                    out += '}';
                    ++k;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
}

std::string found_text(const Found& f) {
    switch (f.type) {
        case Found::Null:
            return "null";
        case Found::Bool:
            return f.b ? "boolean `true`" : "boolean `false`";
        case Found::UInt:
            return "integer `" + std::to_string(f.u) + "`";
        case Found::Int:
            return "integer `" + std::to_string(f.i) + "`";
        case Found::Float:
            return "floating point `" + found_float_text(f.d) + "`";
        case Found::Str: {
            std::string out = "string \"";
            append_escaped_debug(out, f.s);
            out += '"';
            return out;
        }
        case Found::Seq:
            return "sequence";
        case Found::Map:
            return "map";
        case Found::Bytes:
            return "byte array";
    }
    return "value";
}

std::string invalid_type(const Found& f, std::string_view expected) {
    std::string out = "invalid type: " + found_text(f) + ", expected ";
    out += expected;
    return out;
}

std::string invalid_value(const Found& f, std::string_view expected) {
    std::string out = "invalid value: " + found_text(f) + ", expected ";
    out += expected;
    return out;
}

std::string struct_name(const Table& t) {
    return "struct " + std::string(t.name);
}

std::string duplicate_field(std::string_view key) {
    return "duplicate field `" + std::string(key) + "`";
}

// The number rules shared by every form; false with the message on refusal.
bool number_to_u32(const Found& f, uint32_t& out, std::string& err) {
    if (f.type == Found::UInt) {
        if (f.u <= 0xffffffffu) {
            out = static_cast<uint32_t>(f.u);
            return true;
        }
        err = invalid_value(f, "u32");
        return false;
    }
    if (f.type == Found::Int) {
        err = invalid_value(f, "u32");
        return false;
    }
    err = invalid_type(f, "u32");
    return false;
}

bool number_to_i32(const Found& f, int32_t& out, std::string& err) {
    if (f.type == Found::UInt) {
        if (f.u <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
            out = static_cast<int32_t>(f.u);
            return true;
        }
        err = invalid_value(f, "i32");
        return false;
    }
    if (f.type == Found::Int) {
        if (f.i >= std::numeric_limits<int32_t>::min() &&
            f.i <= std::numeric_limits<int32_t>::max()) {
            out = static_cast<int32_t>(f.i);
            return true;
        }
        err = invalid_value(f, "i32");
        return false;
    }
    err = invalid_type(f, "i32");
    return false;
}

// A float member must stay finite: the writers turn a non-finite float into null, which no reader
// accepts for such a member.
bool number_to_f32(const Found& f, float& out, std::string& err) {
    float v;
    if (f.type == Found::UInt) {
        v = static_cast<float>(f.u);
    } else if (f.type == Found::Int) {
        v = static_cast<float>(f.i);
    } else if (f.type == Found::Float) {
        v = static_cast<float>(f.d);
    } else {
        err = invalid_type(f, "f32");
        return false;
    }
    if (!std::isfinite(v)) {
        err = invalid_value(f, "f32");
        return false;
    }
    out = v;
    return true;
}

bool number_to_f64(const Found& f, double& out, std::string& err) {
    double v;
    if (f.type == Found::UInt) {
        v = static_cast<double>(f.u);
    } else if (f.type == Found::Int) {
        v = static_cast<double>(f.i);
    } else if (f.type == Found::Float) {
        v = f.d;
    } else {
        err = invalid_type(f, "f64");
        return false;
    }
    if (!std::isfinite(v)) {
        err = invalid_value(f, "f64");
        return false;
    }
    out = v;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Shortest round-trip digits of a float, as (digits, exponent of the first digit).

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

// The writers' form: a whole number keeps ".0", and magnitudes outside the plain window take an
// exponent without a plus sign (1e-7, 1.5e20).
template <class F>
std::string format_float(F v, int max_plain, int min_plain) {
    if (!std::isfinite(v)) {
        return "null";
    }
    std::string out;
    if (std::signbit(v)) {
        out += '-';
        v = -v;
    }
    if (v == 0) {
        out += "0.0";
        return out;
    }
    char d[40];
    int n = 0;
    int x = 0;
    shortest_digits(v, d, n, x);
    int k = x - (n - 1);  // value = digits * 10^k
    int kk = n + k;       // 10^(kk-1) <= value < 10^kk
    if (k >= 0 && kk <= max_plain) {
        out.append(d, n);
        out.append(k, '0');
        out += ".0";
    } else if (kk > 0 && kk <= max_plain) {
        out.append(d, kk);
        out += '.';
        out.append(d + kk, n - kk);
    } else if (kk > min_plain && kk <= 0) {
        out += "0.";
        out.append(-kk, '0');
        out.append(d, n);
    } else {
        out += d[0];
        if (n > 1) {
            out += '.';
            out.append(d + 1, n - 1);
        }
        out += 'e';
        out += std::to_string(kk - 1);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// The strict text reader: a pull parser positioned at a value, with one shared nesting counter.

class TextReader {
  public:
    TextReader(std::string_view text, int max_depth)
        : begin_(text.data()),
          p_(text.data()),
          end_(text.data() + text.size()),
          remaining_(max_depth) {}

    std::string error;

    bool fail(std::string_view msg) {
        if (error.empty()) {
            size_t line = 1;
            const char* line_start = begin_;
            for (const char* q = begin_; q < p_; ++q) {
                if (*q == '\n') {
                    ++line;
                    line_start = q + 1;
                }
            }
            size_t col = static_cast<size_t>(p_ - line_start);
            error = std::string(msg) + " at line " + std::to_string(line) + " column " +
                    std::to_string(col);
        }
        return false;
    }

    void skip_ws() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) {
            ++p_;
        }
    }
    bool at_end() const { return p_ >= end_; }
    char peek() const { return *p_; }
    void bump() { ++p_; }

    bool enter() {
        if (--remaining_ == 0) {
            ++remaining_;
            return fail("recursion limit exceeded");
        }
        return true;
    }
    void leave() { ++remaining_; }

    bool literal(const char* lit) {
        size_t n = std::strlen(lit);
        for (size_t k = 0; k < n; ++k) {
            if (p_ >= end_) {
                return fail("EOF while parsing a value");
            }
            if (*p_ != lit[k]) {
                return fail("expected ident");
            }
            ++p_;
        }
        return true;
    }

    static int hex_val(char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    bool hex4(unsigned& out) {
        out = 0;
        for (int k = 0; k < 4; ++k) {
            if (p_ >= end_) {
                return fail("EOF while parsing a string");
            }
            int h = hex_val(*p_);
            if (h < 0) {
                return fail("invalid escape");
            }
            out = out * 16 + static_cast<unsigned>(h);
            ++p_;
        }
        return true;
    }

    static void put_utf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xc0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3f));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xe0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (cp & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (cp & 0x3f));
        }
    }

    // At the opening quote.
    bool string(std::string& out) {
        out.clear();
        ++p_;
        for (;;) {
            const char* start = p_;
            while (p_ < end_ && *p_ != '"' && *p_ != '\\' &&
                   static_cast<unsigned char>(*p_) >= 0x20) {
                ++p_;
            }
            out.append(start, p_);
            if (p_ >= end_) {
                return fail("EOF while parsing a string");
            }
            char c = *p_;
            if (c == '"') {
                ++p_;
                return true;
            }
            if (c != '\\') {
                return fail("control character (\\u0000-\\u001F) found while parsing a string");
            }
            ++p_;
            if (p_ >= end_) {
                return fail("EOF while parsing a string");
            }
            char e = *p_++;
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    unsigned cp;
                    if (!hex4(cp)) {
                        return false;
                    }
                    if (cp >= 0xdc00 && cp <= 0xdfff) {
                        return fail("lone trailing surrogate in hex escape");
                    }
                    if (cp >= 0xd800 && cp <= 0xdbff) {
                        if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') {
                            return fail("lone leading surrogate in hex escape");
                        }
                        p_ += 2;
                        unsigned lo;
                        if (!hex4(lo)) {
                            return false;
                        }
                        if (lo < 0xdc00 || lo > 0xdfff) {
                            return fail("lone leading surrogate in hex escape");
                        }
                        cp = 0x10000 + ((cp - 0xd800) << 10) + (lo - 0xdc00);
                    }
                    put_utf8(out, cp);
                    break;
                }
                default:
                    --p_;
                    return fail("invalid escape");
            }
        }
    }

    // At '-' or a digit.
    bool number(Found& f) {
        const char* start = p_;
        bool neg = false;
        if (*p_ == '-') {
            neg = true;
            ++p_;
        }
        if (p_ >= end_) {
            return fail("EOF while parsing a value");
        }
        if (*p_ < '0' || *p_ > '9') {
            return fail("invalid number");
        }
        const char* int_start = p_;
        if (*p_ == '0') {
            ++p_;
        } else {
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
                ++p_;
            }
        }
        const char* int_end = p_;
        bool is_float = false;
        if (p_ < end_ && *p_ == '.') {
            is_float = true;
            ++p_;
            if (p_ >= end_ || *p_ < '0' || *p_ > '9') {
                return fail("invalid number");
            }
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
                ++p_;
            }
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            is_float = true;
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-')) {
                ++p_;
            }
            if (p_ >= end_ || *p_ < '0' || *p_ > '9') {
                return fail("invalid number");
            }
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
                ++p_;
            }
        }
        if (!is_float) {
            uint64_t mag = 0;
            auto r = std::from_chars(int_start, int_end, mag);
            if (r.ec == std::errc()) {
                if (!neg) {
                    f.type = Found::UInt;
                    f.u = mag;
                    return true;
                }
                if (mag == 0) {  // -0 is the integer 0
                    f.type = Found::UInt;
                    f.u = 0;
                    return true;
                }
                if (mag <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1) {
                    f.type = Found::Int;
                    f.i = static_cast<int64_t>(0 - mag);
                    return true;
                }
            }
            // too large for 64 bits: a float, as every reader here treats it
        }
        double d = 0;
        auto r = std::from_chars(start, p_, d);
        if (r.ec == std::errc::result_out_of_range) {
            if (!tiny_magnitude(int_start, p_)) {
                return fail("number out of range");
            }
            d = neg ? -0.0 : 0.0;
        } else if (r.ec != std::errc()) {
            return fail("invalid number");
        }
        f.type = Found::Float;
        f.d = d;
        return true;
    }

    // Whether an out-of-range number lies below the smallest float rather than above the largest.
    static bool tiny_magnitude(const char* p, const char* end) {
        long exp = 0;
        const char* e = p;
        while (e < end && *e != 'e' && *e != 'E') {
            ++e;
        }
        if (e < end) {
            long v = 0;
            bool neg = false;
            const char* q = e + 1;
            if (q < end && (*q == '+' || *q == '-')) {
                neg = *q == '-';
                ++q;
            }
            for (; q < end; ++q) {
                if (v < 100000000) {
                    v = v * 10 + (*q - '0');
                }
            }
            exp = neg ? -v : v;
        }
        // position of the first significant digit relative to the point
        long lead = 0;
        bool seen_point = false;
        bool found = false;
        for (const char* q = p; q < e; ++q) {
            if (*q == '.') {
                seen_point = true;
                continue;
            }
            if (*q != '0') {
                found = true;
                break;
            }
            if (seen_point) {
                --lead;
            }
        }
        if (!found) {
            return true;
        }
        long int_digits = 0;
        for (const char* q = p; q < e && *q != '.'; ++q) {
            ++int_digits;
        }
        long magnitude = exp + (lead < 0 ? lead : int_digits);
        return magnitude <= 0;
    }

    // The value at the cursor, read only far enough to name it in an error.
    bool found(Found& f, std::string& scratch) {
        skip_ws();
        if (p_ >= end_) {
            return fail("EOF while parsing a value");
        }
        switch (*p_) {
            case '"':
                if (!string(scratch)) {
                    return false;
                }
                f.type = Found::Str;
                f.s = scratch;
                return true;
            case 't':
                f.type = Found::Bool;
                f.b = true;
                return literal("true");
            case 'f':
                f.type = Found::Bool;
                f.b = false;
                return literal("false");
            case 'n':
                f.type = Found::Null;
                return literal("null");
            case '[':
                f.type = Found::Seq;
                return true;
            case '{':
                f.type = Found::Map;
                return true;
            default:
                if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) {
                    return number(f);
                }
                return fail("expected value");
        }
    }

    bool skip_value() {
        skip_ws();
        if (p_ >= end_) {
            return fail("EOF while parsing a value");
        }
        char c = *p_;
        if (c == '{') {
            ++p_;
            if (!enter()) {
                return false;
            }
            skip_ws();
            if (p_ < end_ && *p_ == '}') {
                ++p_;
                leave();
                return true;
            }
            for (;;) {
                skip_ws();
                if (p_ >= end_) {
                    return fail("EOF while parsing an object");
                }
                if (*p_ != '"') {
                    return fail("key must be a string");
                }
                if (!string(scratch_)) {
                    return false;
                }
                if (!colon() || !skip_value()) {
                    return false;
                }
                int r = next_member('}');
                if (r < 0) {
                    return false;
                }
                if (r == 0) {
                    break;
                }
            }
            leave();
            return true;
        }
        if (c == '[') {
            ++p_;
            if (!enter()) {
                return false;
            }
            skip_ws();
            if (p_ < end_ && *p_ == ']') {
                ++p_;
                leave();
                return true;
            }
            for (;;) {
                if (!skip_value()) {
                    return false;
                }
                int r = next_member(']');
                if (r < 0) {
                    return false;
                }
                if (r == 0) {
                    break;
                }
            }
            leave();
            return true;
        }
        Found f;
        return found(f, scratch_);
    }

    bool colon() {
        skip_ws();
        if (p_ >= end_) {
            return fail("EOF while parsing an object");
        }
        if (*p_ != ':') {
            return fail("expected `:`");
        }
        ++p_;
        return true;
    }

    // After a member or element: 1 another follows, 0 the container closed, -1 an error.
    int next_member(char close) {
        skip_ws();
        if (p_ >= end_) {
            fail(close == '}' ? "EOF while parsing an object" : "EOF while parsing a list");
            return -1;
        }
        if (*p_ == ',') {
            ++p_;
            skip_ws();
            if (p_ < end_ && *p_ == close) {
                fail("trailing comma");
                return -1;
            }
            return 1;
        }
        if (*p_ == close) {
            ++p_;
            return 0;
        }
        fail(close == '}' ? "expected `,` or `}`" : "expected `,` or `]`");
        return -1;
    }

    // Reads an object key (the cursor at whitespace before it).
    bool key(std::string& out) {
        skip_ws();
        if (p_ >= end_) {
            return fail("EOF while parsing an object");
        }
        if (*p_ != '"') {
            return fail("key must be a string");
        }
        return string(out);
    }

  private:
    const char* begin_;
    const char* p_;
    const char* end_;
    int remaining_;
    std::string scratch_;
};

size_t field_index(const Table& t, std::string_view key) {
    return field_id(t, key);
}

class TextDecoder {
  public:
    TextDecoder(std::string_view text, int max_depth) : r(text, max_depth) {}
    TextReader r;

    bool mismatch(std::string_view expected) {
        Found f;
        std::string scratch;
        if (!r.found(f, scratch)) {
            return false;
        }
        return r.fail(invalid_type(f, expected));
    }

    bool number_at(Found& f, std::string_view expected) {
        r.skip_ws();
        if (r.at_end()) {
            return r.fail("EOF while parsing a value");
        }
        char c = r.peek();
        if (c == '-' || (c >= '0' && c <= '9')) {
            return r.number(f);
        }
        return mismatch(expected);
    }

    bool boolean(bool& out) {
        r.skip_ws();
        if (!r.at_end() && r.peek() == 't') {
            out = true;
            return r.literal("true");
        }
        if (!r.at_end() && r.peek() == 'f') {
            out = false;
            return r.literal("false");
        }
        return mismatch("a boolean");
    }

    bool str(std::string& out) {
        r.skip_ws();
        if (!r.at_end() && r.peek() == '"') {
            return r.string(out);
        }
        return mismatch("a string");
    }

    bool is_null() {
        r.skip_ws();
        return !r.at_end() && r.peek() == 'n';
    }

    // A JSON array, each element read by fn; the cursor at whitespace before the value.
    template <class Fn>
    bool array(Fn&& fn) {
        r.skip_ws();
        if (r.at_end() || r.peek() != '[') {
            return mismatch("a sequence");
        }
        r.bump();
        if (!r.enter()) {
            return false;
        }
        r.skip_ws();
        if (!r.at_end() && r.peek() == ']') {
            r.bump();
            r.leave();
            return true;
        }
        for (;;) {
            if (!fn()) {
                return false;
            }
            int n = r.next_member(']');
            if (n < 0) {
                return false;
            }
            if (n == 0) {
                break;
            }
        }
        r.leave();
        return true;
    }

    bool value(const Field& f, void* m) {
        switch (f.kind) {
            case Kind::Bool:
                return boolean(*static_cast<bool*>(m));
            case Kind::Str:
                return str(*static_cast<std::string*>(m));
            case Kind::U32: {
                Found n;
                std::string e;
                if (!number_at(n, "u32")) {
                    return false;
                }
                return number_to_u32(n, *static_cast<uint32_t*>(m), e) || r.fail(e);
            }
            case Kind::I32: {
                Found n;
                std::string e;
                if (!number_at(n, "i32")) {
                    return false;
                }
                return number_to_i32(n, *static_cast<int32_t*>(m), e) || r.fail(e);
            }
            case Kind::F32: {
                Found n;
                std::string e;
                if (!number_at(n, "f32")) {
                    return false;
                }
                return number_to_f32(n, *static_cast<float*>(m), e) || r.fail(e);
            }
            case Kind::F64: {
                Found n;
                std::string e;
                if (!number_at(n, "f64")) {
                    return false;
                }
                return number_to_f64(n, *static_cast<double*>(m), e) || r.fail(e);
            }
            case Kind::StrList: {
                auto& list = *static_cast<std::vector<std::string>*>(m);
                list.clear();
                return array([&] { return str(list.emplace_back()); });
            }
            case Kind::F32List: {
                auto& list = *static_cast<std::vector<float>*>(m);
                list.clear();
                return array([&] {
                    Found n;
                    std::string e;
                    if (!number_at(n, "f32")) {
                        return false;
                    }
                    return number_to_f32(n, list.emplace_back(), e) || r.fail(e);
                });
            }
            case Kind::StrMap:
                return str_map(*static_cast<std::map<std::string, std::string>*>(m));
            case Kind::Record:
                return record(*f.nested(), m);
            case Kind::RecordList: {
                f.list->clear(m);
                const Table& t = *f.nested();
                return array([&] { return record(t, f.list->push(m)); });
            }
            case Kind::OptRecord:
                if (is_null()) {
                    f.opt->reset(m);
                    return r.literal("null");
                }
                return record(*f.nested(), f.opt->emplace(m));
            case Kind::OptBool: {
                auto& o = *static_cast<std::optional<bool>*>(m);
                if (is_null()) {
                    o.reset();
                    return r.literal("null");
                }
                bool b = false;
                if (!boolean(b)) {
                    return false;
                }
                o = b;
                return true;
            }
        }
        return false;
    }

    // A repeated name keeps its last value, as an ordered map does.
    bool str_map(std::map<std::string, std::string>& out) {
        out.clear();
        r.skip_ws();
        if (r.at_end() || r.peek() != '{') {
            return mismatch("a map");
        }
        r.bump();
        if (!r.enter()) {
            return false;
        }
        r.skip_ws();
        if (!r.at_end() && r.peek() == '}') {
            r.bump();
            r.leave();
            return true;
        }
        std::string k;
        for (;;) {
            if (!r.key(k) || !r.colon()) {
                return false;
            }
            if (!str(out[k])) {
                return false;
            }
            int n = r.next_member('}');
            if (n < 0) {
                return false;
            }
            if (n == 0) {
                break;
            }
        }
        r.leave();
        return true;
    }

    bool record(const Table& t, void* rec) {
        r.skip_ws();
        if (r.at_end()) {
            return r.fail("EOF while parsing a value");
        }
        char c = r.peek();
        if (c == '{') {
            return object_form(t, rec);
        }
        if (c == '[') {
            return array_form(t, rec);
        }
        return mismatch(struct_name(t));
    }

    bool object_form(const Table& t, void* rec) {
        r.bump();
        if (!r.enter()) {
            return false;
        }
        t.reset(rec);
        uint64_t seen = 0;
        r.skip_ws();
        if (!r.at_end() && r.peek() == '}') {
            r.bump();
        } else {
            std::string k;
            for (;;) {
                if (!r.key(k) || !r.colon()) {
                    return false;
                }
                size_t idx = field_index(t, k);
                if (idx == t.fields.size()) {
                    if (!r.skip_value()) {
                        return false;
                    }
                } else {
                    if (seen & (uint64_t{1} << idx)) {
                        return r.fail(duplicate_field(k));
                    }
                    seen |= uint64_t{1} << idx;
                    const Field& f = t.fields[idx];
                    if (!value(f, f.member(rec))) {
                        return false;
                    }
                }
                int n = r.next_member('}');
                if (n < 0) {
                    return false;
                }
                if (n == 0) {
                    break;
                }
            }
        }
        r.leave();
        if (t.all_required) {
            for (size_t k = 0; k < t.fields.size(); ++k) {
                if (!(seen & (uint64_t{1} << k))) {
                    return r.fail("missing field `" + std::string(t.fields[k].key) + "`");
                }
            }
        }
        return true;
    }

    bool array_form(const Table& t, void* rec) {
        r.bump();
        if (!r.enter()) {
            return false;
        }
        t.reset(rec);
        size_t i = 0;
        r.skip_ws();
        if (!r.at_end() && r.peek() == ']') {
            r.bump();
        } else {
            for (;;) {
                if (i == t.fields.size()) {
                    return r.fail("trailing characters");
                }
                const Field& f = t.fields[i++];
                if (!value(f, f.member(rec))) {
                    return false;
                }
                int n = r.next_member(']');
                if (n < 0) {
                    return false;
                }
                if (n == 0) {
                    break;
                }
            }
        }
        r.leave();
        if (t.all_required && i < t.fields.size()) {
            return r.fail("invalid length " + std::to_string(i) + ", expected struct " +
                          std::string(t.name) + " with " + std::to_string(t.fields.size()) +
                          " elements");
        }
        return true;
    }
};

// ---------------------------------------------------------------------------------------------
// Decoding parsed values. Objects are walked in their stored order (ascending bytes of the keys),
// so of two bad members the one whose key sorts first is reported.

Found found_of(const Json& v) {
    Found f;
    switch (v.type()) {
        case Json::value_t::null:
            f.type = Found::Null;
            break;
        case Json::value_t::boolean:
            f.type = Found::Bool;
            f.b = v.get<bool>();
            break;
        case Json::value_t::number_unsigned:
            f.type = Found::UInt;
            f.u = v.get<uint64_t>();
            break;
        case Json::value_t::number_integer: {
            int64_t i = v.get<int64_t>();
            if (i >= 0) {
                f.type = Found::UInt;
                f.u = static_cast<uint64_t>(i);
            } else {
                f.type = Found::Int;
                f.i = i;
            }
            break;
        }
        case Json::value_t::number_float:
            f.type = Found::Float;
            f.d = v.get<double>();
            break;
        case Json::value_t::string:
            f.type = Found::Str;
            f.s = v.get_ref<const std::string&>();
            break;
        case Json::value_t::array:
            f.type = Found::Seq;
            break;
        case Json::value_t::object:
            f.type = Found::Map;
            break;
        default:
            f.type = Found::Bytes;
            break;
    }
    return f;
}

class ValueDecoder {
  public:
    explicit ValueDecoder(ValueMode mode) : mode_(mode) {}
    std::string error;

    bool fail(std::string msg) {
        error = std::move(msg);
        return false;
    }

    bool f32(const Json& v, float& out) {
        if (v.is_null() && mode_ == ValueMode::Backup) {
            return true;  // the member keeps its default
        }
        return number_to_f32(found_of(v), out, error);
    }

    bool value(const Json& v, const Field& f, void* m) {
        switch (f.kind) {
            case Kind::Bool:
                if (!v.is_boolean()) {
                    return fail(invalid_type(found_of(v), "a boolean"));
                }
                *static_cast<bool*>(m) = v.get<bool>();
                return true;
            case Kind::Str:
                if (!v.is_string()) {
                    return fail(invalid_type(found_of(v), "a string"));
                }
                *static_cast<std::string*>(m) = v.get_ref<const std::string&>();
                return true;
            case Kind::U32:
                return number_to_u32(found_of(v), *static_cast<uint32_t*>(m), error);
            case Kind::I32:
                return number_to_i32(found_of(v), *static_cast<int32_t*>(m), error);
            case Kind::F32:
                return f32(v, *static_cast<float*>(m));
            case Kind::F64:
                if (v.is_null() && mode_ == ValueMode::Backup) {
                    return true;
                }
                return number_to_f64(found_of(v), *static_cast<double*>(m), error);
            case Kind::StrList: {
                if (!v.is_array()) {
                    return fail(invalid_type(found_of(v), "a sequence"));
                }
                auto& list = *static_cast<std::vector<std::string>*>(m);
                list.clear();
                list.reserve(v.size());
                for (const Json& e : v) {
                    if (!e.is_string()) {
                        return fail(invalid_type(found_of(e), "a string"));
                    }
                    list.push_back(e.get_ref<const std::string&>());
                }
                return true;
            }
            case Kind::F32List:
                return f32_list(v, *static_cast<std::vector<float>*>(m));
            case Kind::StrMap: {
                if (!v.is_object()) {
                    return fail(invalid_type(found_of(v), "a map"));
                }
                auto& map = *static_cast<std::map<std::string, std::string>*>(m);
                map.clear();
                for (const auto& [k, e] : v.get_ref<const Json::object_t&>()) {
                    if (!e.is_string()) {
                        return fail(invalid_type(found_of(e), "a string"));
                    }
                    map.emplace_hint(map.end(), k, e.get_ref<const std::string&>());
                }
                return true;
            }
            case Kind::Record:
                return record(v, *f.nested(), m);
            case Kind::RecordList:
                return record_list(v, *f.nested(), *f.list, m);
            case Kind::OptRecord:
                if (v.is_null()) {
                    f.opt->reset(m);
                    return true;
                }
                return record(v, *f.nested(), f.opt->emplace(m));
            case Kind::OptBool: {
                auto& o = *static_cast<std::optional<bool>*>(m);
                if (v.is_null()) {
                    o.reset();
                    return true;
                }
                if (!v.is_boolean()) {
                    return fail(invalid_type(found_of(v), "a boolean"));
                }
                o = v.get<bool>();
                return true;
            }
        }
        return false;
    }

    // Room is reserved for at most 1 MiB of elements up front; an array's length is not trusted.
    static size_t reserve_count(size_t n, size_t elem_size) {
        size_t cap = (size_t{1} << 20) / (elem_size ? elem_size : 1);
        return n < cap ? n : cap;
    }

    bool f32_list(const Json& v, std::vector<float>& out) {
        if (!v.is_array()) {
            return fail(invalid_type(found_of(v), "a sequence"));
        }
        out.clear();
        out.reserve(reserve_count(v.size(), sizeof(float)));
        for (const Json& e : v) {
            float x = 0.0f;
            if (!f32(e, x)) {
                return false;
            }
            out.push_back(x);
        }
        return true;
    }

    bool record_list(const Json& v, const Table& t, const ListOps& ops, void* m) {
        if (!v.is_array()) {
            return fail(invalid_type(found_of(v), "a sequence"));
        }
        ops.clear(m);
        ops.reserve(m, reserve_count(v.size(), 256));
        for (const Json& e : v) {
            if (!record(e, t, ops.push(m))) {
                return false;
            }
        }
        return true;
    }

    bool record(const Json& v, const Table& t, void* rec) {
        if (v.is_object()) {
            t.reset(rec);
            uint64_t seen = 0;
            for (const auto& [k, e] : v.get_ref<const Json::object_t&>()) {
                size_t idx = field_index(t, k);
                if (idx == t.fields.size()) {
                    continue;
                }
                if (seen & (uint64_t{1} << idx)) {
                    return fail(duplicate_field(k));
                }
                seen |= uint64_t{1} << idx;
                const Field& f = t.fields[idx];
                if (!value(e, f, f.member(rec))) {
                    return false;
                }
            }
            for (size_t k = 0; k < t.fields.size(); ++k) {
                if (seen & (uint64_t{1} << k)) {
                    continue;
                }
                if (t.all_required) {
                    return fail("missing field `" + std::string(t.fields[k].key) + "`");
                }
                clear_if_absent(t.fields[k], rec);
            }
            return true;
        }
        if (v.is_array()) {
            t.reset(rec);
            size_t n = v.size();
            size_t take = n < t.fields.size() ? n : t.fields.size();
            for (size_t k = 0; k < take; ++k) {
                const Field& f = t.fields[k];
                if (!value(v[k], f, f.member(rec))) {
                    return false;
                }
            }
            if (t.all_required && n < t.fields.size()) {
                return fail("invalid length " + std::to_string(n) + ", expected struct " +
                            std::string(t.name) + " with " + std::to_string(t.fields.size()) +
                            " elements");
            }
            if (n > t.fields.size()) {
                return fail("invalid length " + std::to_string(n) +
                            ", expected fewer elements in array");
            }
            for (size_t k = take; k < t.fields.size(); ++k) {
                clear_if_absent(t.fields[k], rec);
            }
            return true;
        }
        return fail(invalid_type(found_of(v), struct_name(t)));
    }

  private:
    static void clear_if_absent(const Field& f, void* rec) {
        if (!f.value_missing_is_absent) {
            return;
        }
        void* m = f.member(rec);
        if (f.kind == Kind::OptBool) {
            static_cast<std::optional<bool>*>(m)->reset();
        } else if (f.kind == Kind::OptRecord) {
            f.opt->reset(m);
        }
    }

    ValueMode mode_;
};

// ---------------------------------------------------------------------------------------------
// Writing text straight from the record, without a value tree.

class Writer {
  public:
    Writer(std::string& out, Layout layout) : out_(out), pretty_(layout == Layout::Pretty) {}

    void newline(int depth) {
        if (pretty_) {
            out_ += '\n';
            out_.append(static_cast<size_t>(depth) * 2, ' ');
        }
    }

    void open_item(bool& first, int depth) {
        if (!first) {
            out_ += ',';
        }
        first = false;
        newline(depth);
    }

    void close(bool first, int depth, char c) {
        if (!first) {
            newline(depth);
        }
        out_ += c;
    }

    void key(std::string_view k) {
        append_json_string(out_, k);
        out_ += pretty_ ? ": " : ":";
    }

    void value(const Field& f, const void* m, int depth) {
        switch (f.kind) {
            case Kind::Bool:
                out_ += *static_cast<const bool*>(m) ? "true" : "false";
                break;
            case Kind::Str:
                append_json_string(out_, *static_cast<const std::string*>(m));
                break;
            case Kind::U32:
                number(*static_cast<const uint32_t*>(m));
                break;
            case Kind::I32:
                number(*static_cast<const int32_t*>(m));
                break;
            case Kind::F32:
                out_ += format_f32(*static_cast<const float*>(m));
                break;
            case Kind::F64:
                out_ += format_f64(*static_cast<const double*>(m));
                break;
            case Kind::StrList: {
                bool first = true;
                out_ += '[';
                for (const auto& s : *static_cast<const std::vector<std::string>*>(m)) {
                    open_item(first, depth + 1);
                    append_json_string(out_, s);
                }
                close(first, depth, ']');
                break;
            }
            case Kind::F32List: {
                bool first = true;
                out_ += '[';
                for (float x : *static_cast<const std::vector<float>*>(m)) {
                    open_item(first, depth + 1);
                    out_ += format_f32(x);
                }
                close(first, depth, ']');
                break;
            }
            case Kind::StrMap: {
                bool first = true;
                out_ += '{';
                for (const auto& [k, s] :
                     *static_cast<const std::map<std::string, std::string>*>(m)) {
                    open_item(first, depth + 1);
                    key(k);
                    append_json_string(out_, s);
                }
                close(first, depth, '}');
                break;
            }
            case Kind::Record:
                record(*f.nested(), m, depth);
                break;
            case Kind::RecordList: {
                bool first = true;
                out_ += '[';
                const Table& t = *f.nested();
                size_t n = f.list->size(m);
                for (size_t k = 0; k < n; ++k) {
                    open_item(first, depth + 1);
                    record(t, f.list->at(m, k), depth + 1);
                }
                close(first, depth, ']');
                break;
            }
            case Kind::OptRecord: {
                const void* inner = f.opt->get(m);
                if (inner) {
                    record(*f.nested(), inner, depth);
                } else {
                    out_ += "null";
                }
                break;
            }
            case Kind::OptBool: {
                const auto& o = *static_cast<const std::optional<bool>*>(m);
                out_ += !o ? "null" : (*o ? "true" : "false");
                break;
            }
        }
    }

    void record(const Table& t, const void* rec, int depth) {
        bool first = true;
        out_ += '{';
        void* r = const_cast<void*>(rec);
        for (const Field& f : t.fields) {
            const void* m = f.member(r);
            if (f.absent == Absent::Omit && is_absent(f, m)) {
                continue;
            }
            open_item(first, depth + 1);
            key(f.key);
            value(f, m, depth + 1);
        }
        close(first, depth, '}');
    }

    static bool is_absent(const Field& f, const void* m) {
        if (f.kind == Kind::OptBool) {
            return !static_cast<const std::optional<bool>*>(m)->has_value();
        }
        if (f.kind == Kind::OptRecord) {
            return f.opt->get(m) == nullptr;
        }
        return false;
    }

  private:
    template <class I>
    void number(I v) {
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        out_.append(buf, r.ptr);
    }

    std::string& out_;
    bool pretty_;
};

// ---------------------------------------------------------------------------------------------
// The backup value form: objects of the document tree, floats widened to f64.

Json float_value(float v) {
    if (!std::isfinite(v)) {
        return nullptr;
    }
    return static_cast<double>(v);
}

Json encode_field(const Field& f, const void* m) {
    switch (f.kind) {
        case Kind::Bool:
            return *static_cast<const bool*>(m);
        case Kind::Str:
            return *static_cast<const std::string*>(m);
        case Kind::U32:
            return static_cast<uint64_t>(*static_cast<const uint32_t*>(m));
        case Kind::I32: {
            int32_t v = *static_cast<const int32_t*>(m);
            if (v >= 0) {
                return static_cast<uint64_t>(v);
            }
            return static_cast<int64_t>(v);
        }
        case Kind::F32:
            return float_value(*static_cast<const float*>(m));
        case Kind::F64: {
            double v = *static_cast<const double*>(m);
            if (!std::isfinite(v)) {
                return nullptr;
            }
            return v;
        }
        case Kind::StrList: {
            Json a = Json::array();
            for (const auto& s : *static_cast<const std::vector<std::string>*>(m)) {
                a.push_back(s);
            }
            return a;
        }
        case Kind::F32List: {
            Json a = Json::array();
            for (float x : *static_cast<const std::vector<float>*>(m)) {
                a.push_back(float_value(x));
            }
            return a;
        }
        case Kind::StrMap: {
            Json o = Json::object();
            for (const auto& [k, s] : *static_cast<const std::map<std::string, std::string>*>(m)) {
                o[k] = s;
            }
            return o;
        }
        case Kind::Record:
            return encode_value(*f.nested(), m);
        case Kind::RecordList: {
            Json a = Json::array();
            const Table& t = *f.nested();
            size_t n = f.list->size(m);
            for (size_t k = 0; k < n; ++k) {
                a.push_back(encode_value(t, f.list->at(m, k)));
            }
            return a;
        }
        case Kind::OptRecord: {
            const void* inner = f.opt->get(m);
            return inner ? encode_value(*f.nested(), inner) : Json(nullptr);
        }
        case Kind::OptBool: {
            const auto& o = *static_cast<const std::optional<bool>*>(m);
            return o ? Json(*o) : Json(nullptr);
        }
    }
    return nullptr;
}

}  // namespace

// ---- public functions ----

size_t field_id(const Table& table, std::string_view key) {
    for (size_t k = 0; k < table.fields.size(); ++k) {
        if (table.fields[k].key == key) {
            return k;
        }
    }
    return table.fields.size();
}

Result<std::map<std::string, std::string>> decode_str_map_value(const Json& value) {
    std::map<std::string, std::string> out;
    Field f;
    f.kind = Kind::StrMap;
    ValueDecoder d(ValueMode::Page);
    if (!d.value(value, f, &out)) {
        return err(d.error);
    }
    return out;
}

std::string format_f32(float v) {
    return format_float(v, 13, -6);
}
std::string format_f64(double v) {
    return format_float(v, 16, -5);
}

std::string found_float_text(double v) {
    if (std::isnan(v)) {
        return "NaN";
    }
    if (std::isinf(v)) {
        return v < 0 ? "-inf" : "inf";
    }
    std::string out;
    if (std::signbit(v)) {
        out += '-';
        v = -v;
    }
    if (v == 0) {
        return out + "0.0";
    }
    char d[40];
    int n = 0;
    int x = 0;
    shortest_digits(v, d, n, x);
    if (v >= 1e-5 && v < 1e16) {
        if (x >= 0) {
            if (n <= x + 1) {
                out.append(d, n);
                out.append(static_cast<size_t>(x + 1 - n), '0');
                out += ".0";
            } else {
                out.append(d, x + 1);
                out += '.';
                out.append(d + x + 1, n - x - 1);
            }
        } else {
            out += "0.";
            out.append(static_cast<size_t>(-x - 1), '0');
            out.append(d, n);
        }
        return out;
    }
    out += d[0];
    if (n > 1) {
        out += '.';
        out.append(d + 1, n - 1);
    }
    out += 'e';
    out += x < 0 ? '-' : '+';
    out += std::to_string(x < 0 ? -x : x);
    return out;
}

void append_json_string(std::string& out, std::string_view s) {
    static const char* hex = "0123456789abcdef";
    out += '"';
    const char* p = s.data();
    const char* end = p + s.size();
    while (p < end) {
        const char* start = p;
        while (p < end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20) {
            ++p;
        }
        out.append(start, p);
        if (p == end) {
            break;
        }
        unsigned char c = static_cast<unsigned char>(*p++);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
        }
    }
    out += '"';
}

Status read_text(std::string_view text, const Table& table, void* out, int max_depth) {
    TextDecoder d(text, max_depth);
    if (!d.record(table, out)) {
        return err(d.r.error);
    }
    d.r.skip_ws();
    if (!d.r.at_end()) {
        d.r.fail("trailing characters");
        return err(d.r.error);
    }
    return {};
}

Status decode_value(const Json& value, const Table& table, void* out, ValueMode mode) {
    ValueDecoder d(mode);
    if (!d.record(value, table, out)) {
        return err(d.error);
    }
    return {};
}

Status decode_value_list(const Json& value, const Table& element, const ListOps& ops, void* out,
                         ValueMode mode) {
    ValueDecoder d(mode);
    if (!d.record_list(value, element, ops, out)) {
        return err(d.error);
    }
    return {};
}

Result<std::vector<float>> decode_f32_list_value(const Json& value) {
    ValueDecoder d(ValueMode::Page);
    std::vector<float> out;
    if (!d.f32_list(value, out)) {
        return err(d.error);
    }
    return out;
}

Result<float> decode_f32_value(const Json& value) {
    float v = 0.0f;
    std::string e;
    if (!number_to_f32(found_of(value), v, e)) {
        return err(e);
    }
    return v;
}

void write_text(std::string& out, const Table& table, const void* record, Layout layout,
                int depth) {
    Writer w(out, layout);
    w.record(table, record, depth);
}

Json encode_value(const Table& table, const void* record) {
    Json o = Json::object();
    void* r = const_cast<void*>(record);
    for (const Field& f : table.fields) {
        const void* m = f.member(r);
        if (f.absent == Absent::Omit && Writer::is_absent(f, m)) {
            continue;
        }
        o[std::string(f.key)] = encode_field(f, m);
    }
    return o;
}

}  // namespace base::codec
