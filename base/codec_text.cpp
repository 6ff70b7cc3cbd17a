// The strict text reader: a pull parser positioned at a value, with one shared nesting counter,
// and the record walk over it.
#include <charconv>
#include <cstring>
#include <limits>

#include "base/codec.h"
#include "base/codec_bytes.h"
#include "base/codec_internal.h"

namespace base::codec {
namespace {

using namespace internal;

// Holds the cursor p_ between begin_ and end_. Methods that read return false once something is
// wrong, with the message in error, and callers pass that false straight up. After a failure
// neither the cursor nor the nesting counter is restored, so a reader is finished after its first
// error.
class TextReader {
  public:
    // Only pointers into the text are kept, so the text must outlive the reader.
    TextReader(std::string_view text, int max_depth)
        : begin_(text.data()),
          p_(text.data()),
          end_(text.data() + text.size()),
          remaining_(max_depth) {}

    std::string error;

    // The first error wins: a later call while callers unwind does not replace it. The false it
    // returns lets a caller write return fail(...).
    bool fail(std::string_view msg) {
        if (error.empty()) {
            size_t line = 1;
            const char* line_start = begin_;
            // Lines are counted only when an error is built, so normal reading pays nothing for
            // them. The column is the number of bytes between the line's start and the cursor, so
            // it is 0 when the cursor stands on the first byte of a line.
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
    // Neither peek nor bump checks for the end; callers test at_end first.
    char peek() const { return *p_; }
    void bump() { ++p_; }

    bool enter() {
        // The counter must stay above zero, so with max_depth 128 up to 127 containers can be open
        // and the 128th is refused. This bounds the recursion of skip_value and of the record
        // walk, and so the stack they use.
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
            // A text that stops inside the word, such as "tru", is reported as ended, while "trux"
            // is a wrong word. What follows the word is left to the caller's next step.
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

    bool hex4(unsigned& out) {
        out = 0;
        for (int k = 0; k < 4; ++k) {
            if (p_ >= end_) {
                return fail("EOF while parsing a string");
            }
            int h = base::hex_digit(*p_);
            if (h < 0) {
                return fail("invalid escape");
            }
            // Digits arrive highest first: "00e9" builds up to 0xe9, which is 233.
            out = out * 16 + static_cast<unsigned>(h);
            ++p_;
        }
        return true;
    }

    static void put_utf8(std::string& out, unsigned cp) {
        // The code point's size picks one to four bytes; the first byte marks the length and the
        // others carry six bits each. U+00E9 gives c3 a9 and U+1F600 gives f0 9f 98 80.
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
        // The old content of out is dropped first, which lets callers reuse one buffer for many
        // keys.
        out.clear();
        ++p_;
        for (;;) {
            const char* start = p_;
            // Plain runs are appended in one piece. The cast keeps bytes from 0x80 up out of the
            // control range where char is signed.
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
            // The run stopped neither at the end nor at a quote, so what is not a backslash here
            // is a raw control character. JSON allows those only as escapes.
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
                    // The low half of a pair is valid only right after a high half, which the
                    // branch below reads together with it. One met here stands alone.
                    if (cp >= 0xdc00 && cp <= 0xdfff) {
                        return fail("lone trailing surrogate in hex escape");
                    }
                    if (cp >= 0xd800 && cp <= 0xdbff) {
                        // The length is tested before p_[0] and p_[1] are read, so a text ending
                        // after the first half is not read past its end.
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
                    // Steps back onto the unknown letter so that the reported column does not
                    // count it.
                    --p_;
                    return fail("invalid escape");
            }
        }
    }

    // At '-' or a digit.
    bool number(Found& f) {
        // First checks the JSON grammar by moving the cursor, then converts the span. An integer
        // that fits 64 bits becomes UInt or Int; numbers with a point or an exponent, and integers
        // too large, become Float.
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
        // A leading 0 ends the integer part. In "01" the number is 0, and the 1 left behind is
        // refused by whatever reads on after the value.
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
            // JSON wants a digit on both sides of the point, so "1." is refused here and ".5" is
            // never taken for a number.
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
            // Parses the digits without the sign, so one unsigned parse covers both the u64 range
            // and the negative i64 range.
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
                // The negative range reaches one further than the positive one:
                // -9223372036854775808 is still an Int, and -9223372036854775809 goes on to the
                // float path.
                if (mag <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1) {
                    f.type = Found::Int;
                    // Subtracting in unsigned arithmetic avoids overflow for the lowest value,
                    // whose magnitude has no positive int64_t.
                    f.i = static_cast<int64_t>(0 - mag);
                    return true;
                }
            }
            // too large for 64 bits: a float, as every reader here treats it
        }
        double d = 0;
        // Starts at the sign, unlike the integer parse, so d comes out already signed.
        auto r = std::from_chars(start, p_, d);
        if (r.ec == std::errc::result_out_of_range) {
            // from_chars reports too large and too small with the same code. 1e-400 is rounded to
            // zero with its sign kept, while 1e400 is refused.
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
        // Works on the digits alone, without the sign. It estimates the power of ten just above
        // the number from the exponent and the place of the first significant digit; a result of
        // zero or less means tiny.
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
                // Stops adding digits once v reaches 100000000, so an exponent of any length
                // cannot overflow. By then the number is far outside the range of a double.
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
            // Counts the zeros between the point and the first significant digit: 0.001e-400 has
            // lead = -2, which gives -402.
            if (seen_point) {
                --lead;
            }
        }
        // With no digit other than 0 the number is zero, whatever its exponent says.
        if (!found) {
            return true;
        }
        long int_digits = 0;
        for (const char* q = p; q < e && *q != '.'; ++q) {
            ++int_digits;
        }
        // Without such zeros the count of integer digits is used: 123e400 gives 400 + 3 = 403,
        // which is too large rather than tiny.
        long magnitude = exp + (lead < 0 ? lead : int_digits);
        return magnitude <= 0;
    }

    // The value at the cursor, read only far enough to name it in an error.
    bool found(Found& f, std::string& scratch) {
        // Scalars are read whole, but for an array or object the cursor stays on the bracket. For
        // a string, f.s is a view into scratch, so f is valid only while scratch is alive and
        // unchanged.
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
        // Used for unknown members and by check_text. The skipped value must still be well formed,
        // so a bad escape or an out-of-range number inside it is an error. Names given twice
        // inside it are not looked for.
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
            return members('}', [&] {
                skip_ws();
                if (p_ >= end_) {
                    return fail("EOF while parsing an object");
                }
                if (*p_ != '"') {
                    return fail("key must be a string");
                }
                // The key shares scratch_ with the values that follow; that works because neither
                // is used after it has been read.
                return string(scratch_) && colon() && skip_value();
            });
        }
        if (c == '[') {
            ++p_;
            if (!enter()) {
                return false;
            }
            return members(']', [&] { return skip_value(); });
        }
        Found f;
        // Scalars, the end of the text and stray characters are all left to found; the Found it
        // fills is dropped.
        return found(f, scratch_);
    }

    // The members of a container whose opening bracket was read and entered, each read by fn,
    // through the closing bracket; leaves the container when it closed.
    template <class Fn>
    bool members(char close, Fn&& fn) {
        skip_ws();
        // An empty container is handled before the loop, because fn expects a member. At the end
        // of the text this test fails and fn reports the error.
        if (p_ < end_ && *p_ == close) {
            ++p_;
            leave();
            return true;
        }
        for (;;) {
            if (!fn()) {
                return false;
            }
            int r = next_member(close);
            if (r < 0) {
                return false;
            }
            if (r == 0) {
                break;
            }
        }
        // Gives back the level that the caller's enter took. The early error returns skip this,
        // since reading stops there.
        leave();
        return true;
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
            // Looking past the comma gives [1,] a message of its own. If the text ends after the
            // comma, 1 is returned and the next read reports the end.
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

// Walks a record's table over a TextReader: record picks the object or array form, both call value
// for their members, and value calls record again for nested records. The reader r carries the
// cursor, the depth and the error through that recursion.
class TextDecoder {
  public:
    TextDecoder(std::string_view text, int max_depth) : r(text, max_depth) {}
    TextReader r;

    // Reads the value to name it in the message. If that value is itself malformed, its syntax
    // error is reported instead of the type error, and the end of the text is caught the same way.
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
        // Looks at the first character so that only a number reaches r.number, which relies on
        // standing at '-' or a digit.
        char c = r.peek();
        if (c == '-' || (c >= '0' && c <= '9')) {
            return r.number(f);
        }
        return mismatch(expected);
    }

    // A number of the member's type, named `type` in refusals.
    template <class T>
    bool number(T& out, std::string_view type, bool (*convert)(const Found&, T&, std::string&)) {
        Found n;
        std::string e;
        if (!number_at(n, type)) {
            return false;
        }
        // convert applies the range rules and writes its message to e without a position; r.fail
        // adds the line and column, with the cursor already behind the number.
        return convert(n, out, e) || r.fail(e);
    }

    bool boolean(bool& out) {
        r.skip_ws();
        if (!r.at_end() && r.peek() == 't') {
            // out is set before the word is checked, so its value counts only when true is
            // returned.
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
        // Only peeks at the first letter. Callers then run literal("null"), which consumes the
        // word and reports a misspelt one.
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
        return r.members(']', fn);
    }

    // m must point at a member of the type that f.kind names, since the casts below are unchecked.
    // field() keeps the two in step by deriving the kind from the member's type.
    bool value(const Field& f, void* m) {
        switch (f.kind) {
            case Kind::Bool:
                return boolean(*static_cast<bool*>(m));
            case Kind::Str:
                return str(*static_cast<std::string*>(m));
            case Kind::U32:
                return number(*static_cast<uint32_t*>(m), "u32", number_to_u32);
            case Kind::I32:
                return number(*static_cast<int32_t*>(m), "i32", number_to_i32);
            case Kind::I64:
                return number(*static_cast<int64_t*>(m), "i64", number_to_i64);
            case Kind::U64:
                return number(*static_cast<uint64_t*>(m), "u64", number_to_u64);
            case Kind::F32:
                return number(*static_cast<float*>(m), "f32", number_to_f32);
            case Kind::F64:
                return number(*static_cast<double*>(m), "f64", number_to_f64);
            case Kind::StrList: {
                auto& list = *static_cast<std::vector<std::string>*>(m);
                // The record's default may already hold elements; clearing makes the given list
                // replace them instead of adding to them.
                list.clear();
                return array([&] { return str(list.emplace_back()); });
            }
            case Kind::F32List: {
                auto& list = *static_cast<std::vector<float>*>(m);
                list.clear();
                return array([&] {
                    float v = 0;
                    if (!number(v, "f32", number_to_f32)) {
                        return false;
                    }
                    list.push_back(v);
                    return true;
                });
            }
            case Kind::I64List: {
                auto& list = *static_cast<std::vector<int64_t>*>(m);
                list.clear();
                return array([&] {
                    int64_t v = 0;
                    if (!number(v, "i64", number_to_i64)) {
                        return false;
                    }
                    list.push_back(v);
                    return true;
                });
            }
            case Kind::StrMap:
                return str_map(*static_cast<std::map<std::string, std::string>*>(m));
            case Kind::Record:
                return record(*f.nested(), m);
            case Kind::RecordList: {
                // Each record is read in place in the list's storage. A later push may move the
                // elements, but by then the pointer to the previous one is no longer in use.
                f.list->clear(m);
                const Table& t = *f.nested();
                return array([&] { return record(t, f.list->push(m)); });
            }
            case Kind::OptRecord:
                // null makes the member absent. Any other value goes into a newly made record,
                // which is reset to its table's default before its members are read.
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
                // Read into a local first, so the optional is filled only once a valid value has
                // been read.
                bool b = false;
                if (!boolean(b)) {
                    return false;
                }
                o = b;
                return true;
            }
            case Kind::OptU32: {
                auto& o = *static_cast<std::optional<uint32_t>*>(m);
                if (is_null()) {
                    o.reset();
                    return r.literal("null");
                }
                uint32_t v = 0;
                if (!number(v, "u32", number_to_u32)) {
                    return false;
                }
                o = v;
                return true;
            }
            case Kind::OptStr: {
                auto& o = *static_cast<std::optional<std::string>*>(m);
                if (is_null()) {
                    o.reset();
                    return r.literal("null");
                }
                return str(o.emplace());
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
        std::string k;
        // The steps run left to right and stop at the first failure, so k is complete before
        // out[k] is looked up. For a repeated name out[k] finds the existing entry and str clears
        // it.
        return r.members('}', [&] { return r.key(k) && r.colon() && str(out[k]); });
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
        // With objects_only set, an array falls through to the mismatch and is refused as "invalid
        // type: sequence, expected struct" and the record's name.
        if (c == '[' && !t.objects_only) {
            return array_form(t, rec);
        }
        return mismatch(struct_name(t));
    }

    bool object_form(const Table& t, void* rec) {
        r.bump();
        if (!r.enter()) {
            return false;
        }
        // The default goes in before any member is read, so members that are not given keep it.
        // This comes after enter, so a refusal for depth leaves the record untouched.
        t.reset(rec);
        uint64_t seen = 0;
        std::string k;
        bool read = r.members('}', [&] {
            if (!r.key(k) || !r.colon()) {
                return false;
            }
            size_t idx = field_id(t, k);
            // Unknown names are skipped, not refused. This must precede the shifts below, because
            // with 64 members the index for an unknown name would be 64, too far for a 64-bit
            // shift.
            if (idx == t.fields.size()) {
                return r.skip_value();
            }
            // Bit idx of seen marks a member already given. Checking before value runs means the
            // second copy is refused unread.
            if (seen & (uint64_t{1} << idx)) {
                return r.fail(duplicate_field(k));
            }
            seen |= uint64_t{1} << idx;
            const Field& f = t.fields[idx];
            return value(f, f.member(rec));
        });
        if (!read) {
            return false;
        }
        // Reports the first missing member in declaration order, with the cursor behind the
        // closing brace.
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
        // Elements are matched to members by position in the table. A shorter array is accepted
        // unless all_required is set, and the members it does not reach keep the default assigned
        // here.
        t.reset(rec);
        size_t i = 0;
        bool read = r.members(']', [&] {
            // An element beyond the last member is refused before it is read, which also keeps the
            // index below within the table.
            if (i == t.fields.size()) {
                return r.fail("trailing characters");
            }
            const Field& f = t.fields[i++];
            return value(f, f.member(rec));
        });
        if (!read) {
            return false;
        }
        if (t.all_required && i < t.fields.size()) {
            return r.fail("invalid length " + std::to_string(i) + ", expected struct " +
                          std::string(t.name) + " with " + std::to_string(t.fields.size()) +
                          " elements");
        }
        return true;
    }
};

}  // namespace

Status read_text(std::string_view text, const Table& table, void* out, int max_depth) {
    // On an error out may already hold the default and some of the members read, so its content
    // counts only on success.
    TextDecoder d(text, max_depth);
    if (!d.record(table, out)) {
        return err(d.r.error);
    }
    // record stops right behind the closing bracket, so text left over after the value has to be
    // looked for here.
    d.r.skip_ws();
    if (!d.r.at_end()) {
        d.r.fail("trailing characters");
        return err(d.r.error);
    }
    return {};
}

Status check_text(std::string_view text, int max_depth) {
    // Uses the reader without a table: the value is walked and dropped, and a bare scalar passes
    // as well as an object or array.
    TextReader r(text, max_depth);
    if (!r.skip_value()) {
        return err(r.error);
    }
    r.skip_ws();
    if (!r.at_end()) {
        r.fail("trailing characters");
        return err(r.error);
    }
    return {};
}

Status read_list_text(std::string_view text, const Table& element, const ListOps& ops, void* out,
                      int max_depth) {
    TextDecoder d(text, max_depth);
    // Cleared before the text is looked at, so the old content is gone even when reading fails,
    // and elements read before an error remain in the list.
    ops.clear(out);
    // The array takes one nesting level of its own, so records in a list have one level less to
    // use than with read_text.
    if (!d.array([&] { return d.record(element, ops.push(out)); })) {
        return err(d.r.error);
    }
    d.r.skip_ws();
    if (!d.r.at_end()) {
        d.r.fail("trailing characters");
        return err(d.r.error);
    }
    return {};
}

}  // namespace base::codec
