#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "shell/services/colour.h"

using namespace shell::services;

TEST(WindowHelpers, HexColours) {
    EXPECT_EQ(parse_hex_color("#abc"), (Rgb{0xaa, 0xbb, 0xcc}));
    EXPECT_EQ(parse_hex_color(" ##112233ff "), (Rgb{0x11, 0x22, 0x33}));
    EXPECT_FALSE(parse_hex_color("#1234").has_value());
    EXPECT_FALSE(parse_hex_color("#12345g").has_value());
    EXPECT_TRUE(is_light_background("#f5f5f5"));
    EXPECT_FALSE(is_light_background("#808080"));
    EXPECT_FALSE(is_light_background("nonsense"));
}

// A colour pasted from elsewhere may carry any Unicode space at its ends, several bytes long in
// UTF-8; one inside the text, or a character that only looks blank, leaves it unreadable.
TEST(Colour, HexTextsLoseUnicodeSpaceOnlyAtTheirEnds) {
    struct Case {
        std::string_view text;
        std::optional<Rgb> expected;
    };
    const Case cases[] = {
        {"\xC2\xA0#abc\xE3\x80\x80", Rgb{0xaa, 0xbb, 0xcc}},
        {"\t\xE2\x80\xA8 \xC2\x85#0a0B0c\r\n", Rgb{0x0a, 0x0b, 0x0c}},
        {"\xE2\x80\x8A\xE2\x80\xAF#ffffff\xE2\x81\x9F", Rgb{0xff, 0xff, 0xff}},
        {"#\xC2\xA0"
         "abc",
         std::nullopt},
        {"#ab\xE3\x80\x80"
         "cdef",
         std::nullopt},
        {"\xE2\x80\x8B#abc", std::nullopt},  // a zero-width space is no white space
        {"\xC2\xA0\xE3\x80\x80", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_hex_color(c.text), c.expected) << c.text;
    }
}
