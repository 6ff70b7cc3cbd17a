/*
 * Checks how a video entry is read from JSON and written back. Reading takes an object with named
 * keys or an array in field order, and refuses any other value with a text naming the first fault.
 * The written form is fed back to the decoder, so a change to the fields has to be made on both
 * sides.
 */
#include <gtest/gtest.h>

#include "shell/wallpaper/video.h"

using base::Json;
using shell::wallpaper::decode_video_value;
using shell::wallpaper::Video;

namespace {

// A complete, valid entry; the refused objects below differ from it by one key, except for the
// empty one.
Json video_object() {
    return Json::parse(
        R"({"id":"42","source":"pexels","title":"Rain","tags":["rain","city"],"thumb":"/c/t.jpg",)"
        R"("videoUrl":"https://v.example/42.mp4","width":1920,"height":1080,"duration":12,)"
        R"("author":"Ann","authorUrl":"https://p.example/ann","pageUrl":"https://p.example/v/42"})");
}

// Turns success into a text of its own, so that a table row needs only one expected string for
// either outcome.
std::string error_of(const Json& v) {
    auto r = decode_video_value(v);
    return r.ok() ? "(decoded)" : r.error();
}

}  // namespace

TEST(VideoValue, DecodesBothShapesAndRefusesEveryOtherAsAWhole) {
    Json no_title = video_object();
    no_title.erase("title");
    Json extra = video_object();
    extra["score"] = 3;
    Json null_title = video_object();
    null_title["title"] = nullptr;
    // The array form in declaration order.
    const Json as_array = Json::array({"42", "pexels", "Rain", Json::array({"rain", "city"}),
                                       "/c/t.jpg", "https://v.example/42.mp4", 1920, 1080, 12,
                                       "Ann", "https://p.example/ann", "https://p.example/v/42"});
    // The object form names the key it lacks; the array form can only report its length, here 12 -
    // 1 = 11.
    Json eleven = as_array;
    eleven.erase(eleven.end() - 1);
    Json thirteen = as_array;
    thirteen.push_back("");
    // Copies the valid entry and replaces one value, keeping its JSON type: 1920.0 stays a
    // floating-point number.
    auto with = [](const char* key, Json v) {
        Json o = video_object();
        o[key] = std::move(v);
        return o;
    };
    // Unknown keys are ignored, but a null is not taken as an absent or empty string. Numbers must
    // be integers from 0 to 4294967295, so 1920.0 is refused although it is whole, and 4294967296
    // is one too many. The empty object reports `id`, the first key in order.
    const std::pair<Json, std::string> cases[] = {
        {video_object(), "(decoded)"},
        {extra, "(decoded)"},
        {as_array, "(decoded)"},
        {with("width", 0), "(decoded)"},
        {with("duration", 4294967295u), "(decoded)"},
        {no_title, "missing field `title`"},
        {Json::object(), "missing field `id`"},
        {null_title, "invalid type: null, expected a string"},
        {with("width", 1920.0), "invalid type: floating point `1920.0`, expected u32"},
        {with("width", -1), "invalid value: integer `-1`, expected u32"},
        {with("height", 4294967296u), "invalid value: integer `4294967296`, expected u32"},
        {with("tags", "rain"), "invalid type: string \"rain\", expected a sequence"},
        {eleven, "invalid length 11, expected struct Video with 12 elements"},
        {thirteen, "invalid length 13, expected fewer elements in array"},
        {Json("x"), "invalid type: string \"x\", expected struct Video"},
        {Json(nullptr), "invalid type: null, expected struct Video"},
    };
    for (const auto& [value, error] : cases) {
        EXPECT_EQ(error_of(value), error) << value.dump();
    }
    // Both shapes must give the same Video, which catches array positions that were swapped.
    EXPECT_EQ(*decode_video_value(as_array), *decode_video_value(video_object()));
}

TEST(VideoValue, WritesTheTwelveKeysInOrderAndReadsItBack) {
    Video v;
    v.id = "7";
    v.source = "pixabay";
    v.videoUrl = "https://cdn.example/7.mp4";
    const std::string text = shell::wallpaper::video_json(v);
    // Empty strings, empty lists and zeros are written out. The decoder refuses an object that
    // lacks a key, so leaving them out would break reading back.
    EXPECT_EQ(text, R"({"id":"7","source":"pixabay","title":"","tags":[],"thumb":"","videoUrl":)"
                    R"("https://cdn.example/7.mp4","width":0,"height":0,"duration":0,"author":"",)"
                    R"("authorUrl":"","pageUrl":""})");
    auto back = decode_video_value(Json::parse(text));
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, v);
    // The list is the single texts joined by commas without spaces, and no videos still give a
    // valid array.
    EXPECT_EQ(shell::wallpaper::videos_json({v, v}), "[" + text + "," + text + "]");
    EXPECT_EQ(shell::wallpaper::videos_json({}), "[]");
}
