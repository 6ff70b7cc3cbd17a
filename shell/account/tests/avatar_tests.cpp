#include <gtest/gtest.h>

#include <filesystem>

#include "base/file.h"
#include "base/image.h"
#include "service.h"
#include "shell/account/account_commands.h"
#include "shell/account/account_session.h"

using namespace shell::account;
using account_test::Answer;
using account_test::Fixture;
using account_test::json;
using account_test::Seen;

namespace {

// Bands across the longer side: red, then green, then blue.
base::image::Rgba bands(uint32_t w, uint32_t h, uint32_t red_end, uint32_t green_end) {
    // The bytes start at 255, so alpha stays opaque and the loop has to write just the three
    // colour bytes.
    base::image::Rgba img{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4, 255)};
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // A square counts as wide, so its bands run along x.
            const uint32_t along = w >= h ? x : y;
            uint8_t* p = &img.pixels[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = along < red_end ? 255 : 0;
            p[1] = along >= red_end && along < green_end ? 255 : 0;
            p[2] = along >= green_end ? 255 : 0;
        }
    return img;
}

// The id holds a slash so that the upload test can see it escaped in paths and queries. The expiry
// lies an hour ahead, so no token renewal comes before the upload in the recorded requests.
void sign_in() {
    AccountState s;
    s.accessToken = "tok";
    s.refreshToken = "r";
    s.expiresAt = static_cast<int64_t>(unix_time_secs()) + 3600;
    s.uid = "u/1";
    ASSERT_TRUE(save_account(s));
}

}  // namespace

// 1000 x 500 scales to 512 x 256 and is cut at x 128; 100 x 300 scales to 256 x 768 and is cut at
// y 256; 256 x 256 stays. The first rows or columns of the result are green in each case.
TEST(Avatar, FillsAndCutsTheMiddleOut) {
    struct Case {
        base::image::Rgba source;
        uint32_t x, y;  // a pixel that must be green
    };
    // In the wide case the scale is 0.512: green from 200 to 300 lands at about 102 to 154, and
    // the cut at 128 leaves it at 0 to 25, so x 10 is green. Without the cut x 10 would be red.
    const Case cases[] = {
        {bands(1000, 500, 200, 300), 10, 128},
        {bands(100, 300, 80, 120), 128, 20},
        {bands(256, 256, 0, 256), 128, 128},
    };
    for (const auto& c : cases) {
        auto png = avatar_png(*base::image::encode_png(c.source));
        ASSERT_TRUE(png) << png.error();
        auto out = base::image::decode(*png);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->width, 256u);
        EXPECT_EQ(out->height, 256u);
        const uint8_t* p = &out->pixels[(static_cast<size_t>(c.y) * 256 + c.x) * 4];
        // The limits leave room for colours that scaling blends, where exact 0 and 255 could fail.
        EXPECT_LT(p[0], 40) << c.source.width;
        EXPECT_GT(p[1], 215) << c.source.width;
    }
    EXPECT_EQ(avatar_png("GIF89a not really").error(),
              "That file isn't an image Vyreshell can read.");
}

TEST(Avatar, UploadsThePictureAndRecordsItsAddress) {
    Fixture f;
    sign_in();
    const auto file = std::filesystem::temp_directory_path() / "vyre-avatar-test.png";
    ASSERT_TRUE(base::write_file_atomic(file, *base::image::encode_png(bands(64, 32, 10, 20))));
    // Handlers are matched on the decoded path, so the route has a plain slash, while the recorded
    // path below keeps %2F as sent.
    f.service.on("POST /storage/v1/object/avatars/u/1.png", [](const Seen&) {
        return json(200, {{"Key", "k"}});
    });
    f.service.on("PATCH /rest/v1/profiles", [](const Seen&) { return Answer{204, "", ""}; });
    auto url = account_set_avatar(file.string());
    ASSERT_TRUE(url) << url.error();
    EXPECT_TRUE(
        url->starts_with(f.service.url() + "/storage/v1/object/public/avatars/u%2F1.png?v="));
    EXPECT_EQ(load_account().avatarUrl, *url);
    auto up = f.service.seen();
    ASSERT_GE(up.size(), 2u);
    EXPECT_EQ(up[0].path, "/storage/v1/object/avatars/u%2F1.png");
    EXPECT_EQ(up[0].authorization, "Bearer tok");
    EXPECT_TRUE(base::image::decode(up[0].body).ok());
    EXPECT_EQ(up[1].path, "/rest/v1/profiles?id=eq.u%2F1");
    EXPECT_EQ(base::parse_json(up[1].body), base::Json({{"avatar_url", *url}}));

    // A refusal shows the first 200 characters of its page.
    Fixture g;
    sign_in();
    g.service.on("POST /storage/v1/object/avatars/u/1.png", [](const Seen&) {
        return Answer{400, std::string(500, 'x'), "text/html"};
    });
    auto refused = account_set_avatar(file.string());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "Upload failed. Is the public 'avatars' bucket set up? " + std::string(200, 'x'));
    // A search from the end limited to position 0 can match just the start, so this checks the
    // prefix and leaves the system's reason open.
    EXPECT_EQ(
        account_set_avatar("/nowhere/none.png").error().rfind("Couldn't read that image: ", 0), 0u);
    std::filesystem::remove(file);
}
