/*
 * Checks that hex colours may be short, padded or end in two extra digits, which are dropped, and
 * that unparsable text counts as not light.
 */
#include <gtest/gtest.h>

#include "shell/core/colour.h"

using namespace shell::core;

TEST(WindowHelpers, HexColours) {
    EXPECT_EQ(parse_hex_color("#abc"), (Rgb{0xaa, 0xbb, 0xcc}));
    EXPECT_EQ(parse_hex_color(" ##112233ff "), (Rgb{0x11, 0x22, 0x33}));
    EXPECT_FALSE(parse_hex_color("#1234").has_value());
    EXPECT_FALSE(parse_hex_color("#12345g").has_value());
    EXPECT_TRUE(is_light_background("#f5f5f5"));
    EXPECT_FALSE(is_light_background("#808080"));
    EXPECT_FALSE(is_light_background("nonsense"));
}

