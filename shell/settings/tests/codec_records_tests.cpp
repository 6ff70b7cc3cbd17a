/*
 * Checks the written forms of a settings record and the three readers that take them back.
 * parse_settings reads the text of config.json strictly and gives the position of an error.
 * decode_settings takes an already parsed value as pages send it, and decode_settings_backup_value
 * takes the value made for a backup, where a float may be null. The readers also differ in what a
 * missing showBattery becomes. The round trip at the end sends the same random records through all
 * of them.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "shell/settings/settings.h"
#include "shell/settings/tests/random_records.h"

using namespace shell::settings;
using base::Json;

namespace {

// Opened in binary mode so that line ends are compared as they are in the file. A file that cannot
// be opened gives an empty text, and the comparison in the test then fails.
std::string golden(const char* name) {
    std::ifstream in(std::string(SETTINGS_TEST_DATA) + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A config.json text with one member replaced, to test one reading rule at a time.
std::string with_member(const std::string& key, const std::string& value) {
    // value is pasted in as raw JSON text, not quoted or escaped, so a caller can pass malformed
    // text and must quote strings itself.
    return "{\"note\": \"kept\", \"" + key + "\": " + value + "}";
}

// The 35 default members in declaration order as an array, and one member more.
std::string thirty_six_elements() {
    // ordered_json keeps the members in the order of the text. A sorted object would put the
    // values in the wrong places, since the array form goes by position.
    auto ordered = nlohmann::ordered_json::parse(settings_to_json(default_settings()));
    std::string out = "[";
    for (const auto& [k, v] : ordered.items()) {
        out += v.dump() + ",";
    }
    // Each value above leaves a comma behind it, so the extra element 0 closes the list without
    // one of its own.
    return out + "0]";
}

// The text must be well-formed JSON, because it is parsed before the decoder sees it; only types,
// ranges and lengths can be tested this way.
Json page(const std::string& text) {
    return Json::parse(text);
}

// Success gives the marker "(decoded)", so that accepted values can stand in the same tables as
// errors.
std::string page_error(const std::string& text) {
    auto r = decode_settings(page(text));
    return r ? std::string("(decoded)") : r.error();
}

}  // namespace

TEST(SettingsJson, DefaultsWriteTheFixedConfigFile) {
    std::string pretty = settings_to_pretty_json(default_settings());
    EXPECT_EQ(pretty, golden("default_config.json"));
    // The file ends at the closing brace, with no newline after it.
    EXPECT_EQ(pretty.back(), '}');
    EXPECT_EQ(pretty.find('\r'), std::string::npos);
    // The compact form carries the same members with no whitespace at all.
    std::string compact = settings_to_json(default_settings());
    EXPECT_EQ(Json::parse(compact), Json::parse(pretty));
    EXPECT_EQ(compact.find('\n'), std::string::npos);
    EXPECT_EQ(compact.find(": "), std::string::npos);
    // rfind with position 0 looks only at the start of the text, so this is a prefix test.
    EXPECT_EQ(compact.rfind("{\"theme\":{\"name\":\"Arch\"", 0), 0u);
}

TEST(SettingsJson, OptionalMembersAreLeftOutAndFloatsUseTheShortestText) {
    Settings s = default_settings();
    // An empty optional is left out with its key; it is not written as null.
    s.bar.showBattery.reset();
    s.theme.surfaces.widgets.reset();
    Widget w;
    w.kind = "clock";
    s.widgets.push_back(w);
    // JSON has no NaN, so the float is written as null.
    s.wm.masterRatio = std::nanf("");
    s.home.starsSpeed = 1.0f;
    // Given out of order on purpose: they are written in byte order, where the capital of "Color"
    // comes before "b" and "speed".
    s.rgbParams = {{"speed", "1"}, {"Color", "#fff"}, {"b", "x"}};
    s.note = "q\"b\\t\tn\nu\x01 é😀";
    std::string compact = settings_to_json(s);
    EXPECT_EQ(compact.find("showBattery"), std::string::npos);
    // place is the last member of a widget, so the brace straight after lines shows that it was
    // left out.
    EXPECT_NE(compact.find("\"lines\":[]}"), std::string::npos);
    // The two braces close popups and then surfaces, so no widgets member follows popups. Once it
    // is set again below, it is written there.
    EXPECT_NE(compact.find("\"glow\":false}},\"shape\""), std::string::npos);
    EXPECT_NE(compact.find("\"masterRatio\":null"), std::string::npos);
    EXPECT_NE(compact.find("\"starsSpeed\":1.0"), std::string::npos);
    EXPECT_NE(compact.find("\"rgbParams\":{\"Color\":\"#fff\",\"b\":\"x\",\"speed\":\"1\"}"),
              std::string::npos);
    EXPECT_NE(compact.find(R"("note":"q\"b\\t\tn\nu\u0001 é😀")"), std::string::npos);
    s.theme.surfaces.widgets = default_surface_style(0.5f);
    std::string with_widgets = settings_to_json(s);
    EXPECT_NE(with_widgets.find("\"popups\":{\"style\":\"glass\",\"tint\":\"\",\"opacity\":0.9,"
                                "\"blur\":18,\"glow\":false},\"widgets\":{"),
              std::string::npos);
}

// The text is the shortest that reads back as the same float, and a whole number keeps ".0". Very
// large and very small values change to an exponent: 1e-6f is still written out, 1e-7f is not.
TEST(SettingsJson, FloatTextsAreShortestForTheirWidth) {
    struct Case {
        float v;
        const char* text;
    } cases[] = {
        {8.0f, "8.0"},
        {0.55f, "0.55"},
        {0.6f, "0.6"},
        {1e-7f, "1e-7"},
        {1e-6f, "0.000001"},
        {-2.5f, "-2.5"},
        {0.0f, "0.0"},
        {1e20f, "1e20"},
        {1.5e13f, "1.5e13"},
        {123456.0f, "123456.0"},
        {3.4028235e38f, "3.4028235e38"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::codec::format_f32(c.v), c.text) << c.text;
    }
    EXPECT_EQ(base::codec::format_f64(51.0), "51.0");
    EXPECT_EQ(base::codec::format_f64(0.1), "0.1");
    // The switch to an exponent depends on the width: the same 1e-6 is written as 0.000001 for a
    // float.
    EXPECT_EQ(base::codec::format_f64(1e-6), "1e-6");
    // Widening 0.6f first brings out the float's rounding, so a float must be formatted at its own
    // width to give "0.6".
    EXPECT_EQ(base::codec::format_f64(static_cast<double>(0.6f)), "0.6000000238418579");
}

// Every rule of config.json's reader; each bad case discards the whole text.
TEST(SettingsFileReader, StrictRulesRefuseTheWholeText) {
    // The top-level object is the first level: 126 arrays inside it make 127.
    std::string deep_ok = std::string(126, '[') + std::string(126, ']');
    // One array more makes 128 levels with the top-level object, one beyond the limit.
    std::string deep_bad = "[" + deep_ok + "]";
    // The range rows lie just outside: 4294967296 is one more than a u32 holds, 2147483648 one
    // more than an i32. A whole number written as 1.0 is still refused for a u32. An unknown
    // member is ignored, but its value must still be well-formed and within the nesting limit.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"null startWithWindows", with_member("startWithWindows", "null")},
        {"wrong type", with_member("startWithWindows", "1")},
        {"note twice", "{\"note\": \"a\", \"note\": \"a\"}"},
        {"u32 negative", with_member("builtinLayouts", "-1")},
        {"u32 too large", with_member("builtinLayouts", "4294967296")},
        {"u32 fraction", with_member("builtinLayouts", "1.0")},
        {"i32 too large", with_member("wm", "{\"gapInner\": 2147483648}")},
        {"f32 beyond range", with_member("home", "{\"starsSpeed\": 1e39}")},
        {"trailing object", "{} {}"},
        {"trailing text", "{}x"},
        {"nesting 128", with_member("unknown", deep_bad)},
        {"null theme", with_member("theme", "null")},
        {"array of 36", thirty_six_elements()},
        {"surplus record array", with_member("start", "[true, \"a\", \"b\", \"c\"]")},
        {"repeated key deep", with_member("launcher", "{\"hotkey\": \"a\", \"hotkey\": \"b\"}")},
        {"null in list", with_member("starredLooks", "[\"a\", null]")},
        {"showBattery wrong", with_member("bar", "{\"showBattery\": 1}")},
        {"place wrong", with_member("widgets", "[{\"place\": 1}]")},
        {"malformed unknown", with_member("unknown", "[1,]")},
        {"top-level string", "\"x\""},
        {"empty text", ""},
        {"lone surrogate", with_member("note", "\"\\ud800\"")},
        {"raw control character", with_member("note", "\"a\x01\"")},
        {"games as an object", with_member("games", "{}")},
    };
    for (const auto& [name, text] : bad) {
        EXPECT_FALSE(parse_settings(text).ok()) << name;
    }
    auto ok = parse_settings(with_member("unknown", deep_ok));
    ASSERT_TRUE(ok.ok()) << ok.error();
    // The deepest nesting allowed sits in an unknown member; it is skipped and the rest of the
    // record is read.
    EXPECT_EQ(ok->note, "kept");
}

TEST(SettingsFileReader, MissingAndUnknownKeysAndBothForms) {
    // Keys are matched by case: "Note" is an unknown key, so its 5 is no type error beside "note".
    // The builtinLayouts value is the largest u32, and white space after the closing brace is
    // accepted.
    auto r = parse_settings(
        "{\"note\": \"n\", \"Note\": 5, \"x\": [{\"a\": null}, [null]], \"builtinLayouts\": "
        "4294967295, \"bar\": {}, \"theme\": {\"surfaces\": {\"bar\": {\"style\": \"solid\"}}},"
        " \"wallpaper\": [\"\", [], true], \"sounds\": [false]}  \n\t\r ");
    ASSERT_TRUE(r.ok()) << r.error();
    Settings want = default_settings();
    want.note = "n";
    want.builtinLayouts = 4294967295u;
    // A surface that is given in part takes its missing members from default_surface_style(0.85f).
    want.theme.surfaces.bar = default_surface_style(0.85f);
    want.theme.surfaces.bar.style = "solid";
    // From the array form of wallpaper: the third element is rotate, and the first two equal the
    // defaults.
    want.wallpaper.rotate = true;
    want.sounds.enabled = false;
    EXPECT_EQ(*r, want);
    // A missing showBattery in the file reads as the default record's true.
    EXPECT_EQ(r->bar.showBattery, std::optional<bool>(true));

    // An array shorter than the record fills the members from the front, and the others keep their
    // defaults.
    auto theme_array = parse_settings("{\"theme\": [\"Nord\"]}");
    ASSERT_TRUE(theme_array.ok());
    EXPECT_EQ(theme_array->theme.name, "Nord");
    EXPECT_EQ(theme_array->theme.accent, default_theme().accent);

    // The second element is the bar, as in the declaration order; the empty object before it
    // stands for the theme.
    auto top_array = parse_settings("[{}, {\"enabled\": false}]");
    ASSERT_TRUE(top_array.ok());
    EXPECT_FALSE(top_array->bar.enabled);
}

TEST(SettingsFileReader, ErrorsNameTheRuleAndThePosition) {
    // For a wrong value the column is that of its last character: 30.5 fills columns 20 to 23 and
    // 23 is reported. For surplus text it is the number of characters before it: four in "{}  {".
    // Columns start again after a newline, so the 5 on the second line is at column 9.
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"{\"wallpaper\": {\"rotate\": true, \"rotate\": true}}",
         "duplicate field `rotate` at line 1 column 40"},
        {"{\"theme\": null}", "invalid type: null, expected struct Theme at line 1 column 14"},
        {"{\n\"note\": 5}", "invalid type: integer `5`, expected a string at line 2 column 9"},
        {"{\"bar\": {\"height\": 30.5}}",
         "invalid type: floating point `30.5`, expected u32 at line 1 column 23"},
        {"{\"bar\": {\"height\": -2}}",
         "invalid value: integer `-2`, expected u32 at line 1 column 21"},
        {"{}  {", "trailing characters at line 1 column 4"},
        {"{\"start\": [true, \"a\", \"b\", 1]}", "trailing characters at line 1 column 27"},
    };
    for (const auto& c : cases) {
        auto r = parse_settings(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error(), c.error) << c.text;
    }
    std::string deep = "{\"x\": " + std::string(127, '[') + std::string(127, ']') + "}";
    auto r = parse_settings(deep);
    ASSERT_FALSE(r.ok());
    // Only the rule is looked for here, not the position in the message.
    EXPECT_NE(r.error().find("recursion limit exceeded"), std::string::npos);
}

// These messages carry no position, since the value was parsed before and its text is gone.
TEST(SettingsPageDecoder, ErrorTextsAreExact) {
    // The order of keys in the text does not decide which of two errors is reported: with wm
    // written before bar the error is the bar's, and with radius before accent it is the accent's.
    // In a list the first wrong element is named.
    struct Case {
        std::string value;
        std::string error;
    } cases[] = {
        {"null", "invalid type: null, expected struct Settings"},
        {"\"a\\\"b\\\\\\t\"", "invalid type: string \"a\\\"b\\\\\\t\", expected struct Settings"},
        {"{\"theme\": 5}", "invalid type: integer `5`, expected struct Theme"},
        {"{\"builtinLayouts\": -1}", "invalid value: integer `-1`, expected u32"},
        {"{\"builtinLayouts\": 1.5}", "invalid type: floating point `1.5`, expected u32"},
        {"{\"builtinLayouts\": 3.0}", "invalid type: floating point `3.0`, expected u32"},
        {"{\"builtinLayouts\": 4294967296}", "invalid value: integer `4294967296`, expected u32"},
        {"{\"startWithWindows\": 1}", "invalid type: integer `1`, expected a boolean"},
        {"{\"startWithWindows\": null}", "invalid type: null, expected a boolean"},
        {"{\"startWithWindows\": true, \"note\": false}",
         "invalid type: boolean `false`, expected a string"},
        {"{\"starredLooks\": [\"a\", 2]}", "invalid type: integer `2`, expected a string"},
        {"{\"starredLooks\": {}}", "invalid type: map, expected a sequence"},
        {"{\"rgbParams\": {\"a\": 3}}", "invalid type: integer `3`, expected a string"},
        {"{\"rgbParams\": []}", "invalid type: sequence, expected a map"},
        {"{\"wm\": 1, \"bar\": 1}", "invalid type: integer `1`, expected struct BarSettings"},
        {"[1]", "invalid type: integer `1`, expected struct Theme"},
        {"{\"theme\": {\"surfaces\": {\"login\": {\"opacity\": \"0.5\"}}}}",
         "invalid type: string \"0.5\", expected f32"},
        {"{\"theme\": {\"radius\": -1, \"accent\": 5}}",
         "invalid type: integer `5`, expected a string"},
        {"{\"theme\": {\"surfaces\": {\"bar\": null}}}",
         "invalid type: null, expected struct SurfaceStyle"},
        {"{\"wm\": {\"gapInner\": 2.0}}", "invalid type: floating point `2.0`, expected i32"},
        {"{\"wm\": {\"gapOuter\": 2147483648}}",
         "invalid value: integer `2147483648`, expected i32"},
        {"{\"widgets\": [{\"kind\": 5, \"place\": {\"fx\": \"a\"}}]}",
         "invalid type: integer `5`, expected a string"},
        {"{\"widgets\": [{\"kind\": \"a\"}, {\"w\": -1}, 7]}",
         "invalid value: integer `-1`, expected u32"},
        {"{\"widgets\": [1]}", "invalid type: integer `1`, expected struct Widget"},
        {"{\"widgets\": [[\"a\",true,1,2,3,4,\"s\",[],null,9]]}",
         "invalid length 10, expected fewer elements in array"},
        {"{\"dock\": {\"pinned\": [[\"a\",\"b\",\"c\"]]}}",
         "invalid length 3, expected fewer elements in array"},
        {"{\"dock\": {\"pinned\": null}}", "invalid type: null, expected a sequence"},
        {"{\"eq\": {\"gains\": [true]}}", "invalid type: boolean `true`, expected f32"},
        {"{\"autoLook\": {\"sun\": 1, \"lat\": \"x\"}}",
         "invalid type: string \"x\", expected f64"},
        {"{\"home\": {\"starsSpeed\": 1e39}}",
         "invalid value: floating point `1e+39`, expected f32"},
        {"{\"home\": {\"starsSpeed\": 0.00000025}}", "(decoded)"},
        {"{\"bar\": {\"showBattery\": \"yes\"}}",
         "invalid type: string \"yes\", expected a boolean"},
        {"{\"note\": \"tab\\there\\u0001\"}", "(decoded)"},
        {"{\"termsAccepted\": [\"\\u0007\"]}", "invalid type: sequence, expected a string"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(page_error(c.value), c.error) << c.value;
    }
    Json too_long = Json::array();
    // One element more than the record has members, but the error expected is not the length:
    // elements are decoded before the length is checked, so the null in second place is met first.
    for (int k = 0; k < 36; ++k) {
        too_long.push_back(nullptr);
    }
    // Makes the theme decode, so that the error comes from the bar; otherwise the first null would
    // be reported.
    too_long[0] = Json::object();
    EXPECT_EQ(decode_settings(too_long).error(), "invalid type: null, expected struct BarSettings");
    Json thirty_six = Json::parse(settings_to_json(default_settings()));
    Json as_array = Json::array();
    // The order matters, as an array gives its values by position: these are the first three
    // members as declared. Leaving out the rest is no error.
    for (const char* k : {"theme", "bar", "launcher"}) {
        as_array.push_back(thirty_six[k]);
    }
    EXPECT_TRUE(decode_settings(as_array).ok());
}

// Unlike format_f32, which writes 1e20, this form puts a plus sign before a positive exponent:
// 1e+16.
TEST(SettingsPageDecoder, FoundFloatsAndStringsAreWrittenAsTheMessagesSay) {
    using base::codec::found_float_text;
    EXPECT_EQ(found_float_text(1.5), "1.5");
    EXPECT_EQ(found_float_text(5.0), "5.0");
    EXPECT_EQ(found_float_text(0.001), "0.001");
    EXPECT_EQ(found_float_text(0.00001), "0.00001");
    EXPECT_EQ(found_float_text(1e16), "1e+16");
    EXPECT_EQ(found_float_text(2.5e-7), "2.5e-7");
    EXPECT_EQ(found_float_text(123456789.25), "123456789.25");
    // The same characters are accepted where a string is expected. In the message below, the zero
    // character, the escape character and the carriage return are written as visible escapes.
    EXPECT_EQ(page_error("{\"note\": \"a\\u0000b\\u001b\\r\"}"), "(decoded)");
    EXPECT_EQ(page_error("{\"bar\": \"a\\u0000b\\u001b\\r\"}"),
              "invalid type: string \"a\\0b\\u{1b}\\r\", expected struct BarSettings");
}

TEST(SettingsPageDecoder, DefaultsComeFromTheRightLevel) {
    auto r = decode_settings(page(
        "{\"theme\": {\"surfaces\": {\"login\": {}, \"widgets\": {}}}, \"bar\": {},"
        " \"eq\": {\"gains\": []}, \"wm\": {\"floatRules\": []}, \"games\": [{\"exe\": \"a\"}],"
        " \"widgets\": [{\"place\": {}}, [\"clock\", true]]}"));
    ASSERT_TRUE(r.ok()) << r.error();
    // An empty object is not the same as a missing surface: login gets the 0.85 style, while bar,
    // which is not named, keeps its own entry from default_surfaces().
    EXPECT_EQ(r->theme.surfaces.login, default_surface_style(0.85f));
    EXPECT_EQ(r->theme.surfaces.bar, default_surfaces().bar);
    EXPECT_EQ(r->theme.surfaces.widgets, default_surface_style(0.85f));
    // Values sent by pages leave a missing showBattery absent.
    EXPECT_FALSE(r->bar.showBattery.has_value());
    // An empty list that is given replaces the default list; it does not count as missing.
    EXPECT_TRUE(r->eq.gains.empty());
    EXPECT_TRUE(r->wm.floatRules.empty());
    ASSERT_EQ(r->games.size(), 1u);
    EXPECT_EQ(r->games[0].scaling, "stretch");
    EXPECT_TRUE(r->games[0].enabled);
    ASSERT_EQ(r->widgets.size(), 2u);
    // An empty object gives a place that is present with default members. The second widget, whose
    // array ends before place, has none.
    EXPECT_EQ(r->widgets[0].place, Place{});
    EXPECT_EQ(r->widgets[1].kind, "clock");
    EXPECT_TRUE(r->widgets[1].enabled);
    EXPECT_EQ(r->widgets[1].w, 420u);
    EXPECT_FALSE(r->widgets[1].place.has_value());
    // With bar missing altogether the whole default bar is taken, showBattery included. It stays
    // absent only when a bar object is given without it.
    EXPECT_EQ(*decode_settings(Json::object()), default_settings());
    EXPECT_EQ(*decode_settings(Json::array()), default_settings());
}

TEST(SettingsBackupValue, MembersInByteOrderFloatsWidenedNullFloatsDefault) {
    Settings s = default_settings();
    s.wm.gapInner = -4;
    // Infinity here and NaN below have no JSON number, so both become null in the backup value.
    s.theme.barOpacity = std::numeric_limits<float>::infinity();
    s.eq.gains[2] = std::nanf("");
    s.bar.showBattery.reset();
    Json v = settings_to_value(s);
    EXPECT_EQ(v.begin().key(), "activeLook");
    EXPECT_TRUE(v["theme"]["barOpacity"].is_null());
    EXPECT_TRUE(v["eq"]["gains"][2].is_null());
    // The null keeps its place in the list, so the other gains do not move.
    EXPECT_EQ(v["eq"]["gains"].size(), 10u);
    EXPECT_EQ(v["wm"]["gapInner"].get<int64_t>(), -4);
    // Integers keep an integer type in the value; only floats are widened to double.
    EXPECT_TRUE(v["bar"]["height"].is_number_unsigned());
    EXPECT_FALSE(v["bar"].contains("showBattery"));
    // The double nearest to the float 0.55f, which is not the double 0.55.
    EXPECT_EQ(v["wm"]["masterRatio"].get<double>(), static_cast<double>(0.55f));
    // A backup always imports: a null float reads as that member's default.
    auto back = decode_settings_backup_value(v);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->theme.barOpacity, default_theme().barOpacity);
    EXPECT_EQ(back->eq.gains[2], 0.0f);
    EXPECT_EQ(back->wm.gapInner, -4);
    // The page decoder refuses the same value because of its null floats, so a backup has to go
    // through its own reader.
    EXPECT_FALSE(decode_settings(v).ok());
    // null stands for a default only where a float is expected; as the whole record it is an
    // error.
    EXPECT_EQ(decode_settings_backup_value(Json()).error(),
              "invalid type: null, expected struct Settings");
}

TEST(SettingsRoundTrip, RandomRecordsSurviveEveryForm) {
    // The seed is fixed, and the trace below names the round, so that a failing record can be
    // found again.
    settings_test::RandomFiller fill(20261215);
    for (int k = 0; k < 300; ++k) {
        // The comparisons need records without NaN, which would not equal itself even after a
        // perfect round trip.
        Settings s = fill.make<Settings>();
        SCOPED_TRACE(k);

        auto from_file = parse_settings(settings_to_pretty_json(s));
        ASSERT_TRUE(from_file.ok()) << from_file.error();
        // What the file reader should give back, which can differ from s in showBattery; both text
        // forms are compared with it.
        Settings file_expect = s;
        // An absent showBattery is not written, and the file reader takes the default for it.
        if (!file_expect.bar.showBattery) {
            file_expect.bar.showBattery = true;
        }
        EXPECT_EQ(*from_file, file_expect);

        auto from_compact = parse_settings(settings_to_json(s));
        ASSERT_TRUE(from_compact.ok()) << from_compact.error();
        EXPECT_EQ(*from_compact, file_expect);

        // The same compact text, but read by the page decoder, which leaves a missing showBattery
        // absent; the result must equal s itself.
        auto from_page = decode_settings(Json::parse(settings_to_json(s)));
        ASSERT_TRUE(from_page.ok()) << from_page.error();
        EXPECT_EQ(*from_page, s);

        // The value is written to text and parsed again, so the widened floats must survive as
        // decimal text and narrow back to the same float.
        auto from_backup =
            decode_settings_backup_value(Json::parse(base::dump_compact(settings_to_value(s))));
        ASSERT_TRUE(from_backup.ok()) << from_backup.error();
        EXPECT_EQ(*from_backup, s);
    }
}
