#include <gtest/gtest.h>

#include "base/file.h"
#include "shell/settings/look.h"
#include "shell/settings/tests/random_records.h"

using namespace shell::settings;
using base::Json;

namespace {

Json card_json() {
    return Json{{"id", "1"},
                {"source", "unsplash"},
                {"thumb", "t"},
                {"fullUrl", "f"},
                {"pageUrl", "p"},
                {"author", "a"},
                {"authorUrl", "au"},
                {"resolution", "1x1"},
                {"score", 12},
                {"colors", Json::array({"#000000"})},
                {"downloadLocation", "d"}};
}

std::string look_error(const Json& v) {
    auto r = decode_look_value(v);
    return r ? std::string("(decoded)") : r.error();
}

std::string card_error(const Json& v) {
    auto r = decode_card_value(v);
    return r ? std::string("(decoded)") : r.error();
}

void file_form_of(Look& l) {
    if (l.shell && !l.shell->bar.showBattery) {
        l.shell->bar.showBattery = true;
    }
}

}  // namespace

TEST(LookRecord, EmptyFormsAreTheDefaultLook) {
    Look want;
    EXPECT_FALSE(want.shell || want.lighting || want.savedWidgets);
    EXPECT_EQ(want.wallpaper.filter.kind, "none");
    EXPECT_EQ(want.wallpaper.filter.strength, 0.6f);
    EXPECT_EQ(*decode_look_value(Json::object()), want);
    EXPECT_EQ(*decode_look_value(Json::array()), want);
    EXPECT_EQ(*parse_look_json("{}"), want);
    auto shell = decode_look_value(Json{{"shell", Json::object()}});
    ASSERT_TRUE(shell.ok());
    EXPECT_EQ(shell->shell, default_look_shell());
    auto widgets = decode_look_value(Json{{"savedWidgets", Json::object()}});
    ASSERT_TRUE(widgets.ok());
    EXPECT_EQ(widgets->savedWidgets->buddy, default_buddy_settings());
    EXPECT_EQ(widgets->savedWidgets->widgetLayout, WidgetLayout{});
}

TEST(LookRecord, WriterMarksAbsentPartsAsTheFormsSay) {
    Look l;
    l.id = "mine";
    std::string text = look_to_json(l);
    EXPECT_NE(text.find("\"shell\":null"), std::string::npos);
    EXPECT_NE(text.find("\"lighting\":null"), std::string::npos);
    EXPECT_NE(text.find("\"card\":null"), std::string::npos);
    EXPECT_NE(text.find("\"filter\":{\"kind\":\"none\",\"strength\":0.6}"), std::string::npos);
    EXPECT_EQ(text.find("savedWidgets"), std::string::npos);
    Json v = look_to_value(l);
    EXPECT_TRUE(v["shell"].is_null());
    EXPECT_TRUE(v["wallpaper"]["card"].is_null());
    EXPECT_FALSE(v.contains("savedWidgets"));
    EXPECT_EQ(v["wallpaper"]["filter"]["strength"].get<double>(), static_cast<double>(0.6f));
}

TEST(LookRecord, DecoderErrorsAreExact) {
    Json seven = Json::array({"id", "name", "", false, Json::object(), Json::object(), nullptr});
    Json nine_null = seven;
    nine_null.push_back("");
    nine_null.push_back(nullptr);
    Json twelve = Json::array();
    for (int k = 0; k < 12; ++k) {
        twelve.push_back(k < 3 ? Json("") : Json());
    }
    twelve[3] = false;
    twelve[4] = Json::object();
    twelve[5] = Json::object();
    twelve[7] = "";
    twelve[8] = "";
    struct Case {
        Json value;
        std::string error;
    } cases[] = {
        {Json{{"wallpaper", {{"filter", nullptr}}}},
         "invalid type: null, expected struct WallFilter"},
        {Json{{"wallpaper", {{"keywords", Json::array({"a"})}}}},
         "invalid type: sequence, expected a string"},
        {Json{{"wallpaper", {{"filter", {{"strength", "1"}}}}}},
         "invalid type: string \"1\", expected f32"},
        {Json{{"builtin", 1}}, "invalid type: integer `1`, expected a boolean"},
        {seven, "(decoded)"},
        {nine_null, "invalid type: null, expected a string"},
        {twelve, "invalid length 12, expected fewer elements in array"},
        {Json{{"shell", 5}, {"theme", 5}}, "invalid type: integer `5`, expected struct LookShell"},
        {Json{{"lighting", {{"params", nullptr}}}}, "invalid type: null, expected a map"},
        {Json{{"lighting", {{"params", {{"a", 3}}}}}},
         "invalid type: integer `3`, expected a string"},
        {Json{{"wallpaper", {{"card", Json::object()}}}}, "missing field `id`"},
        {Json(nullptr), "invalid type: null, expected struct Look"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(look_error(c.value), c.error) << c.value.dump();
    }
    auto short_look = decode_look_value(seven);
    EXPECT_EQ(short_look->name, "name");
    EXPECT_FALSE(short_look->shell.has_value());
}

TEST(CardRecord, EveryMemberIsRequired) {
    Json no_download = card_json();
    no_download.erase("downloadLocation");
    Json no_score_author = card_json();
    no_score_author.erase("score");
    no_score_author.erase("author");
    Json bad_id = card_json();
    bad_id["id"] = 5;
    bad_id.erase("source");
    Json ten = Json::array({"", "", "", "", "", "", "", "", 1, Json::array()});
    Json eleven = ten;
    eleven.push_back("");
    Json twelve = eleven;
    twelve.push_back(0);
    struct Case {
        Json value;
        std::string error;
    } cases[] = {
        {Json::object(), "missing field `id`"},
        {no_download, "missing field `downloadLocation`"},
        {no_score_author, "missing field `author`"},
        {bad_id, "invalid type: integer `5`, expected a string"},
        {Json::array(), "invalid length 0, expected struct Card with 11 elements"},
        {ten, "invalid length 10, expected struct Card with 11 elements"},
        {eleven, "(decoded)"},
        {twelve, "invalid length 12, expected fewer elements in array"},
        {Json(nullptr), "invalid type: null, expected struct Card"},
        {Json{{"score", "4.5"}}, "invalid type: string \"4.5\", expected f32"},
        {Json{{"colors", "#fff"}}, "invalid type: string \"#fff\", expected a sequence"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(card_error(c.value), c.error) << c.value.dump();
    }
    auto card = decode_card_value(card_json());
    ASSERT_TRUE(card.ok());
    EXPECT_EQ(card->score, 12.0f);
    auto from_text = parse_look_json("{\"wallpaper\": {\"card\": {\"id\": \"1\"}}}");
    ASSERT_FALSE(from_text.ok());
    EXPECT_EQ(from_text.error().rfind("missing field `source`", 0), 0u);
}

TEST(LookRecord, LookTextIsStrictAndMapsKeepTheLastValue) {
    auto dup = parse_look_json("{\"id\": \"a\", \"id\": \"b\"}");
    ASSERT_FALSE(dup.ok());
    EXPECT_EQ(dup.error().rfind("duplicate field `id`", 0), 0u);
    EXPECT_FALSE(parse_look_json("{} {}").ok());
    EXPECT_FALSE(parse_look_json("{\"theme\": null}").ok());
    auto params = parse_look_json("{\"lighting\": {\"params\": {\"a\": \"1\", \"a\": \"2\"}}}");
    ASSERT_TRUE(params.ok()) << params.error();
    EXPECT_EQ(params->lighting->params.at("a"), "2");
}

TEST(LookRecord, RandomLooksAndCardsSurviveEveryForm) {
    settings_test::RandomFiller fill(7);
    for (int k = 0; k < 200; ++k) {
        SCOPED_TRACE(k);
        Look l = fill.make<Look>();
        Look file_expect = l;
        file_form_of(file_expect);
        auto from_file = parse_look_json(write_look_json(l));
        ASSERT_TRUE(from_file.ok()) << from_file.error();
        EXPECT_EQ(*from_file, file_expect);
        auto from_page = decode_look_value(Json::parse(look_to_json(l)));
        ASSERT_TRUE(from_page.ok()) << from_page.error();
        EXPECT_EQ(*from_page, l);
        auto from_value = decode_look_value(look_to_value(l));
        ASSERT_TRUE(from_value.ok()) << from_value.error();
        EXPECT_EQ(*from_value, l);

        Card c = fill.make<Card>();
        auto card_back =
            decode_card_value(Json::parse(base::codec::write_text(c, base::codec::Layout::Pretty)));
        ASSERT_TRUE(card_back.ok()) << card_back.error();
        EXPECT_EQ(*card_back, c);
    }
}

TEST(LookRecord, LookFilesAreOwnLooksWithoutBuiltInVideos) {
    auto dir = std::filesystem::temp_directory_path() / "vyre-look-file-test";
    std::filesystem::create_directories(dir);
    auto write = [&](const std::string& name, const std::string& bytes) {
        ASSERT_TRUE(base::write_file_atomic(dir / name, bytes).ok());
    };
    write("own.json",
          "\xEF\xBB\xBF\xEF\xBB\xBF{\"id\": \"own\", \"builtin\": true, \"live\": \"vyre:rain\"}");
    auto own = read_look_file(dir / "own.json");
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->id, "own");
    EXPECT_FALSE(own->builtin);
    EXPECT_EQ(own->live, "");
    write("kept.json", "{\"live\": \"C:/v/vyre:rain.mp4\"}");
    EXPECT_EQ(read_look_file(dir / "kept.json")->live, "C:/v/vyre:rain.mp4");
    write("two.json", "{} {}");
    EXPECT_FALSE(read_look_file(dir / "two.json").has_value());
    write("bad.json", "{\"id\": \"\xff\"}");
    EXPECT_FALSE(read_look_file(dir / "bad.json").has_value());
    EXPECT_FALSE(read_look_file(dir / "missing.json").has_value());
    std::filesystem::remove_all(dir);
}

TEST(BackdropTheme, TakesThreeTextsOfTheTheme) {
    Json whole =
        Json::parse(base::codec::write_text(default_theme(), base::codec::Layout::Compact));
    whole["backdrop"] = "ocean";
    auto r = theme_from_value("settings_backdrop", Json{{"theme", whole}});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, (BackdropLook{"ocean", "#1793d1", "#0f1014"}));
    EXPECT_EQ(*theme_from_value("backdrop_list", Json{{"theme", Json::array({"a", "b", "c"})}}),
              (BackdropLook{"a", "b", "c"}));
    struct Case {
        Json args;
        std::string error;
    } cases[] = {
        {Json::object(), "command settings_backdrop missing required key theme"},
        {Json{{"theme", nullptr}},
         "invalid args `theme` for command `settings_backdrop`: invalid type: null, expected "
         "struct Look"},
        {Json{{"theme", Json::array({"a", "b", "c", "d"})}},
         "invalid args `theme` for command `settings_backdrop`: invalid length 4, expected fewer "
         "elements in array"},
        {Json{{"theme", {{"accent", 5}}}},
         "invalid args `theme` for command `settings_backdrop`: invalid type: integer `5`, "
         "expected a string"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(theme_from_value("settings_backdrop", c.args).error(), c.error);
    }
}

TEST(StringMap, PageParametersAreTextsInKeyOrder) {
    auto m = base::codec::decode_str_map_value(Json{{"b", "3"}, {"A", "1"}});
    ASSERT_TRUE(m.ok());
    EXPECT_EQ(m->begin()->first, "A");
    EXPECT_EQ(base::codec::decode_str_map_value(Json{{"a", 3}}).error(),
              "invalid type: integer `3`, expected a string");
    EXPECT_EQ(base::codec::decode_str_map_value(Json::array()).error(),
              "invalid type: sequence, expected a map");
    EXPECT_EQ(base::codec::field_id(base::codec::table_of<Settings>(), "builtinLayouts"), 34u);
    EXPECT_EQ(base::codec::field_id(base::codec::table_of<Settings>(), "Bar"), 35u);
}
