#include <gtest/gtest.h>

#include "shell/wallpaper/video.h"

using shell::wallpaper::decode_video_value;
using shell::wallpaper::Video;

namespace {

base::Json full_object() {
    return base::Json::parse(R"({"id":"7","source":"pexels","title":"waves","tags":["a"],
        "thumb":"","videoUrl":"https://v.test/7.mp4","width":1920,"height":1080,"duration":12,
        "author":"Ann","authorUrl":"https://v.test/@ann","pageUrl":"https://v.test/7"})");
}

}  // namespace

TEST(VideoRecord, DecodesBothFormsAndRefusesIncompleteOnes) {
    struct Case {
        std::string name;
        base::Json value;
        bool ok;
        std::string error_part;
    };
    auto with = [](const char* key, base::Json v) {
        base::Json o = full_object();
        o[key] = std::move(v);
        return o;
    };
    base::Json no_title = full_object();
    no_title.erase("title");
    const base::Json eleven = base::Json::array({"7",
                                                 "pexels",
                                                 "waves",
                                                 {"a"},
                                                 "",
                                                 "https://v.test/7.mp4",
                                                 1920,
                                                 1080,
                                                 12,
                                                 "Ann",
                                                 "https://v.test/@ann"});
    const Case cases[] = {
        {"complete", full_object(), true, ""},
        {"extra key", with("extra", 1), true, ""},
        {"width 0", with("width", 0), true, ""},
        {"no title", no_title, false, "title"},
        {"fractional width", with("width", 1920.0), false, "floating point `1920.0`, expected u32"},
        {"negative width", with("width", -1), false, "integer `-1`, expected u32"},
        {"null title", with("title", nullptr), false, "null, expected a string"},
        {"eleven elements", eleven, false, "struct Video with 12 elements"},
        {"a number", 5, false, "struct Video"},
    };
    for (const Case& c : cases) {
        auto v = decode_video_value(c.value);
        EXPECT_EQ(v.ok(), c.ok) << c.name;
        if (!c.ok && !v.ok()) {
            EXPECT_NE(v.error().find(c.error_part), std::string::npos)
                << c.name << ": " << v.error();
        }
    }
}

TEST(VideoRecord, WritesTwelveKeysInOrderAndReadsThemBack) {
    Video v;
    v.id = "1";
    v.source = "pixabay";
    v.videoUrl = "https://v.test/1.mp4";
    const std::string json = shell::wallpaper::video_json(v);
    EXPECT_EQ(
        json,
        R"({"id":"1","source":"pixabay","title":"","tags":[],"thumb":"","videoUrl":"https://v.test/1.mp4","width":0,"height":0,"duration":0,"author":"","authorUrl":"","pageUrl":""})");
    EXPECT_EQ(*decode_video_value(base::Json::parse(json)), v);

    base::Json array = base::Json::array({"7",
                                          "pexels",
                                          "waves",
                                          {"a"},
                                          "",
                                          "https://v.test/7.mp4",
                                          1920,
                                          1080,
                                          12,
                                          "Ann",
                                          "https://v.test/@ann",
                                          "https://v.test/7"});
    EXPECT_EQ(*decode_video_value(array), *decode_video_value(full_object()));
    array.push_back("thirteenth");
    EXPECT_FALSE(decode_video_value(array));
}
