/*
 * Checks how records are read from and written to JSON, both as text and as already parsed values,
 * with small sample records. Each record type has a table listing its fields, and the templates
 * under test are called with the type alone, so the tests never name a table. Decoding yields
 * either a record or an error whose exact wording is compared, including line and column when the
 * input was text. The nesting test also holds a separate bracket scan to the same limit and
 * messages as the reader.
 */
#include <gtest/gtest.h>

#include "base/codec.h"
#include "base/nesting.h"

namespace demo {

struct Inner {
    // The default of 7 lets the tests tell a key that was left out from one that was read: `{}`
    // decodes to 7.
    uint32_t n = 7;
    bool operator==(const Inner&) const = default;
};

struct Outer {
    std::string name = "x";
    Inner inner;
    std::vector<Inner> list;
    std::optional<Inner> maybe;
    std::map<std::string, std::string> map;
    bool operator==(const Outer&) const = default;
};

// The 64-bit and optional scalar kinds, in a record read only in its object form.
struct Scalars {
    int64_t big = 0;
    std::vector<int64_t> handles;
    std::optional<uint32_t> state;
    std::optional<std::string> tag;
    bool operator==(const Scalars&) const = default;
};

// The pointer parameter is unnamed in the definitions and only carries a type, so overload
// resolution picks the table for a record.
const base::codec::Table& codec_table(const Inner*);
const base::codec::Table& codec_table(const Outer*);
const base::codec::Table& codec_table(const Scalars*);

// Supplies the record that decoding starts from, so fields missing in the input keep their member
// defaults.
static Inner make_inner() {
    return Inner{};
}
static Outer make_outer() {
    return Outer{};
}

const base::codec::Table& codec_table(const Inner*) {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const base::codec::Table t =
        base::codec::table<Inner>("Inner", &make_inner, {base::codec::field<&Inner::n>("n")});
    return t;
}

const base::codec::Table& codec_table(const Outer*) {
    // The order of this list is the order of keys in written text. An empty `maybe` is written as
    // `null` because of its `Absent::Null` option; without that option the key is left out, as
    // `tag` of Scalars shows.
    static const base::codec::Table t = base::codec::table<Outer>(
        "Outer", &make_outer,
        {
            base::codec::field<&Outer::name>("name"),
            base::codec::field<&Outer::inner>("inner"),
            base::codec::field<&Outer::list>("list"),
            base::codec::field<&Outer::maybe>("maybe", {.absent = base::codec::Absent::Null}),
            base::codec::field<&Outer::map>("map"),
        });
    return t;
}

static Scalars make_scalars() {
    return Scalars{};
}

const base::codec::Table& codec_table(const Scalars*) {
    // With `objects_only` the positional array form is refused: `[1, []]` is an error here, while
    // Inner, which lacks the option, accepts `[2]` as n = 2.
    static const base::codec::Table t = base::codec::table<Scalars>(
        "Scalars", &make_scalars,
        {
            base::codec::field<&Scalars::big>("big"),
            base::codec::field<&Scalars::handles>("handles"),
            base::codec::field<&Scalars::state>("state", {.absent = base::codec::Absent::Null}),
            base::codec::field<&Scalars::tag>("tag"),
        },
        {.objects_only = true});
    return t;
}

}  // namespace demo

using base::Json;
using demo::Outer;

// The column equals the number of characters before the offending one: in `{name: 1}` only the
// brace precedes the `n`, giving column 1, and empty text gives column 0. Outer has no field `x`,
// so those cases show that the value of an unknown key must still be well formed and in range.
TEST(CodecText, SyntaxFaultsAreNamed) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"{\"name\": \"a\",}", "trailing comma at line 1 column 13"},
        {"{\"list\": [{},]}", "trailing comma at line 1 column 13"},
        {"{\"name\": \"a\"", "EOF while parsing an object at line 1 column 12"},
        {"{\"name\" \"a\"}", "expected `:` at line 1 column 8"},
        {"{name: 1}", "key must be a string at line 1 column 1"},
        {"{\"name\": \"a\\q\"}", "invalid escape at line 1 column 12"},
        {"{\"x\": tru}", "expected ident at line 1 column 9"},
        {"{\"x\": 01}", "expected `,` or `}` at line 1 column 7"},
        {"{\"x\": 1e999}", "number out of range at line 1 column 11"},
        {"", "EOF while parsing a value at line 1 column 0"},
    };
    for (const auto& c : cases) {
        auto r = base::codec::read_text<Outer>(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error(), c.error) << c.text;
    }
}

TEST(CodecText, KeysRepeatOnlyWithinOneObjectAndEscapesDecodeFirst) {
    auto ok = base::codec::read_text<Outer>(
        "{\"list\": [{\"n\": 1}, {\"n\": 2}], \"inner\": {\"n\": 3}, \"m\\u0061p\": {\"k\": \"v\"},"
        " \"maybe\": null, \"x\": 1e-999}");
    ASSERT_TRUE(ok.ok()) << ok.error();
    EXPECT_EQ(ok->list.size(), 2u);
    EXPECT_EQ(ok->inner.n, 3u);
    EXPECT_EQ(ok->map.at("k"), "v");
    auto dup = base::codec::read_text<Outer>("{\"m\\u0061p\": {}, \"map\": {}}");
    ASSERT_FALSE(dup.ok());
    // Searching backwards from position 0 makes this a prefix test, so the position at the end of
    // the message isn't pinned down.
    EXPECT_EQ(dup.error().rfind("duplicate field `map`", 0), 0u);
    // The two escapes are a surrogate pair that must join into one code point: 0x10000 + (0x3d <<
    // 10) + 0x200 = 0x1f600.
    auto pair = base::codec::read_text<Outer>("{\"name\": \"\\ud83d\\ude00\"}");
    ASSERT_TRUE(pair.ok());
    EXPECT_EQ(pair->name, "😀");
}

TEST(CodecText, NestingLimitCountsEveryLevel) {
    // Two levels deep, counting the outer object. The depth must stay below the limit passed in,
    // so 3 accepts this text and 2 refuses it.
    std::string two = "{\"inner\": {}}";
    EXPECT_TRUE(base::codec::read_text<Outer>(two, 3).ok());
    EXPECT_FALSE(base::codec::read_text<Outer>(two, 2).ok());
}

// The scan that guards every command's arguments takes exactly what the record reader takes and
// refuses the rest in the reader's words, brackets inside strings not counted.
TEST(CodecText, NestingScanAgreesWithTheReader) {
    // The outer brace is one level, hence `levels - 1` square brackets: 127 levels are one brace
    // and 126 brackets. `levels` must be at least 1, or the unsigned subtraction wraps. The key is
    // unknown to Outer, so the reader's path for skipped values is what counts the depth.
    const auto in_unknown_key = [](const std::string& prefix, size_t levels) {
        return "{" + prefix + "\"skipped\": " + std::string(levels - 1, '[') +
               std::string(levels - 1, ']') + "}";
    };
    // Brackets sit in a key and in a value, one of them after an escaped quote. A scan that took
    // that quote for the end of the string would count the bracket behind it and lose step with
    // the reader.
    const std::string quoted_brackets = "\"k[[\": \"{[\\\"[\", ";
    for (const std::string& prefix : {std::string(), quoted_brackets, std::string("\n  ")}) {
        for (size_t levels : {size_t{126}, base::k_max_nesting, base::k_max_nesting + 1}) {
            const std::string text = in_unknown_key(prefix, levels);
            SCOPED_TRACE(text.substr(0, 40) + " levels " + std::to_string(levels));
            const auto read = base::codec::read_text<Outer>(text);
            const auto scanned = base::check_nesting(text);
            // When the two disagree exactly one of them holds an error, and the conditional prints
            // that one.
            ASSERT_EQ(read.ok(), scanned.ok()) << (read.ok() ? scanned.error() : read.error());
            ASSERT_EQ(scanned.ok(), levels <= base::k_max_nesting);
            if (!scanned.ok()) {
                EXPECT_EQ(scanned.error(), read.error());
            }
        }
    }
    // The scan judges depth alone: stray closing brackets and unclosed braces pass, and 127 open
    // levels are still allowed. The next check shows the 128th opening bracket being refused.
    EXPECT_TRUE(base::check_nesting("]]]" + std::string(127, '{')).ok());
    EXPECT_EQ(base::check_nesting(std::string(100000, '[')).error(),
              "recursion limit exceeded at line 1 column 128");
}

TEST(CodecWrite, PrettyLayoutAndNullForAbsentWhenAsked) {
    Outer o;
    o.list.push_back({});
    std::string pretty = base::codec::write_text(o, base::codec::Layout::Pretty);
    EXPECT_EQ(pretty,
              "{\n  \"name\": \"x\",\n  \"inner\": {\n    \"n\": 7\n  },\n  \"list\": [\n    {\n"
              "      \"n\": 7\n    }\n  ],\n  \"maybe\": null,\n  \"map\": {}\n}");
    // Only the lengths are compared, so this checks that indentation and spacing match the JSON
    // library's own layout but says nothing about key order.
    EXPECT_EQ(base::dump_pretty(Json::parse(pretty)).size(), pretty.size());
}

TEST(CodecValue, F32RuleRoundsToNearestAndRefusesNonNumbers) {
    EXPECT_EQ(*base::codec::decode_f32_value(Json(1)), 1.0f);
    EXPECT_EQ(*base::codec::decode_f32_value(Json(-3)), -3.0f);
    // 16777217 is 2^24 + 1, which a float can't hold. It lies halfway between 16777216 and
    // 16777218, and the tie goes to the even significand, 16777216.
    EXPECT_EQ(*base::codec::decode_f32_value(Json(16777217)), 16777216.0f);
    EXPECT_EQ(base::codec::decode_f32_value(Json("1")).error(),
              "invalid type: string \"1\", expected f32");
    EXPECT_EQ(base::codec::decode_f32_value(Json(true)).error(),
              "invalid type: boolean `true`, expected f32");
    EXPECT_EQ(base::codec::decode_f32_value(Json()).error(), "invalid type: null, expected f32");
    // Larger than the greatest finite float, so it is refused instead of becoming infinity.
    EXPECT_EQ(base::codec::decode_f32_value(Json(1e300)).error(),
              "invalid value: floating point `1e+300`, expected f32");
    auto gains = base::codec::decode_f32_list_value(Json::array({1, 2.5, -3}));
    ASSERT_TRUE(gains.ok());
    EXPECT_EQ(*gains, (std::vector<float>{1.0f, 2.5f, -3.0f}));
    EXPECT_EQ(base::codec::decode_f32_list_value(Json::object()).error(),
              "invalid type: map, expected a sequence");
}

TEST(CodecValue, ListsOfRecordsDecodeInOrderAndStopAtTheFirstFault) {
    // One list mixes the object form, the positional form and an empty object, which keeps the
    // default 7.
    auto ok = base::codec::decode_value_list<demo::Inner>(Json::parse("[{\"n\": 1}, [2], {}]"));
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(*ok, (std::vector<demo::Inner>{{1}, {2}, {7}}));
    // Both elements are unfit, and the error names the first. A parsed value carries no line or
    // column, so the message ends without them.
    auto bad = base::codec::decode_value_list<demo::Inner>(Json::parse("[{\"n\": -1}, 7]"));
    EXPECT_EQ(bad.error(), "invalid value: integer `-1`, expected u32");
    EXPECT_EQ(base::codec::decode_value_list<demo::Inner>(Json()).error(),
              "invalid type: null, expected a sequence");
}

TEST(CodecMessages, DebugTextSpellsOutEveryControlCharacter) {
    struct Case {
        std::string in;
        std::string out;
    };
    // NUL has its own short form, and other control characters use hex without leading zeros. The
    // third input is given its length, 4, because the leading NUL would otherwise end the string
    // at once. The last two rows mark the edge of the C1 range: U+009F is escaped and U+00A0
    // isn't.
    const Case cases[] = {
        {"say \"hi\"\\", "say \\\"hi\\\"\\\\"},
        {"a\tb\r\n", "a\\tb\\r\\n"},
        {std::string("\0\x01\x1f\x7f", 4), "\\0\\u{1}\\u{1f}\\u{7f}"},
        {"\xc2\x80\xc2\x9f", "\\u{80}\\u{9f}"},    // C1 controls
        {"\xc2\xa0\xc3\xa9", "\xc2\xa0\xc3\xa9"},  // no-break space and é stay
    };
    for (const auto& c : cases) {
        // Starting with a character already in place shows that the function appends and adds no
        // quotes of its own.
        std::string out = "<";
        base::codec::append_debug_text(out, c.in);
        EXPECT_EQ(out, "<" + c.out) << c.out;
    }
    EXPECT_EQ(base::codec::found_value_text(Json("x\x01")), "string \"x\\u{1}\"");
    EXPECT_EQ(base::codec::found_value_text(Json(-5)), "integer `-5`");
    EXPECT_EQ(base::codec::found_value_text(Json::array()), "sequence");
}

TEST(CodecKinds, SixtyFourBitIntegersAndOptionalScalarsRoundTripInEveryForm) {
    using demo::Scalars;
    Scalars s;
    s.big = INT64_MIN;
    // 9007199254740993 is 2^53 + 1, the first whole number a double can't represent. Any detour
    // through floating point would turn it into 9007199254740992.
    s.handles = {-5, 0, 9007199254740993, INT64_MAX};
    // Both optionals are empty here: `state` is written as `null`, while `tag` disappears from the
    // text.
    EXPECT_EQ(base::codec::write_text(s, base::codec::Layout::Compact),
              "{\"big\":-9223372036854775808,\"handles\":[-5,0,9007199254740993,"
              "9223372036854775807],\"state\":null}");
    s.state = 4294967295u;
    s.tag = "b\"1";
    std::string text = base::codec::write_text(s, base::codec::Layout::Compact);
    EXPECT_EQ(text,
              "{\"big\":-9223372036854775808,\"handles\":[-5,0,9007199254740993,"
              "9223372036854775807],\"state\":4294967295,\"tag\":\"b\\\"1\"}");
    EXPECT_EQ(base::codec::read_text<Scalars>(text).value(), s);
    Json value = base::codec::encode_value(s);
    EXPECT_EQ(value["handles"][2].get<int64_t>(), 9007199254740993);
    EXPECT_EQ(base::codec::decode_value<Scalars>(value).value(), s);

    // An explicit `null` is accepted for both optionals, even for `tag`, which is not written that
    // way.
    auto nulls = base::codec::read_text<Scalars>("{\"state\": null, \"tag\": null}");
    ASSERT_TRUE(nulls.ok()) << nulls.error();
    EXPECT_FALSE(nulls->state.has_value());
    EXPECT_FALSE(nulls->tag.has_value());
}

TEST(CodecKinds, SixtyFourBitAndOptionalRefusalsAreNamed) {
    using demo::Scalars;
    // 2^63 still fits an unsigned 64-bit integer, so it is reported as an integer of invalid
    // value; 2^64 fits neither kind and is read as floating point, an invalid type. For a scalar
    // the column is that of its last character: the 19 digits of the first case occupy columns 9
    // to 27. The array is refused at column 0, before its elements are looked at.
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"{\"big\": 9223372036854775808}",
         "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 27"},
        {"{\"big\": 18446744073709551616}",
         "invalid type: floating point `1.8446744073709552e+19`, expected i64 at line 1 column 28"},
        {"{\"handles\": [1.5]}",
         "invalid type: floating point `1.5`, expected i64 at line 1 column 16"},
        {"{\"handles\": [\"1\"]}", "invalid type: string \"1\", expected i64 at line 1 column 16"},
        {"{\"state\": -1}", "invalid value: integer `-1`, expected u32 at line 1 column 12"},
        {"{\"state\": 4294967296}",
         "invalid value: integer `4294967296`, expected u32 at line 1 column 20"},
        {"{\"tag\": 1}", "invalid type: integer `1`, expected a string at line 1 column 9"},
        {"[1, []]", "invalid type: sequence, expected struct Scalars at line 1 column 0"},
    };
    for (const auto& c : cases) {
        auto r = base::codec::read_text<Scalars>(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error(), c.error) << c.text;
    }
    EXPECT_EQ(base::codec::decode_value<Scalars>(Json::array()).error(),
              "invalid type: sequence, expected struct Scalars");
    // -1 is a valid i64, so the fault reported is the second element.
    EXPECT_EQ(base::codec::decode_value<Scalars>(Json::parse("{\"handles\": [-1, true]}")).error(),
              "invalid type: boolean `true`, expected i64");
}
