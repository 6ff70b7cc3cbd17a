/*
 * Makes small pictures in a temporary root and checks how thumbnails are sized, named and cached,
 * and how a wallpaper folder is listed. make_folder_thumb writes into the cache folder under a
 * name worked out from the picture's path, size and time. list_wall_folder only shows a thumbnail
 * that has been made before, so the order of the two calls matters. The size and clearing
 * functions work on that same cache folder, which also holds thumbnails of web photos.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/file.h"
#include "base/image.h"
#include "shell/wallpaper_web/thumbs.h"
#include "win/sim/sim.h"
#include "win/wallpaper.h"

namespace fs = std::filesystem;
using namespace shell::wallpaper;

namespace {

base::image::Rgba picture(uint32_t w, uint32_t h, uint8_t alpha = 255) {
    base::image::Rgba img{w, h, {}};
    // Widening to size_t first keeps the byte count from overflowing 32 bits. The 4000x3000
    // picture takes 48 million bytes.
    img.pixels.reserve(size_t{w} * h * 4);
    for (uint32_t i = 0; i < w * h; ++i)
        img.pixels.insert(img.pixels.end(), {0x20, 0x90, 0xd0, alpha});
    return img;
}

void write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    // The temporary stream closes at the end of the statement, so the file is complete when the
    // next call reads it.
    std::ofstream(p, std::ios::binary) << bytes;
}

struct Thumbs : ::testing::Test {
    win::sim::TestRoot root;
    // Depends on root, so it must stay below it. The folder isn't created until something is
    // written into it.
    fs::path dir = root.path() / "walls";
};

}  // namespace

TEST_F(Thumbs, FitTheBoxWithTheAspectKept) {
    struct Case {
        uint32_t w, h;
        bool png;
        uint8_t alpha;
        uint32_t tw, th;
    };
    // The box is 400 by 250 and the smaller scale wins. 4000x3000 scales by 250/3000 to 333x250,
    // and 100x50 is enlarged four times to 400x200. 1x5000 would come out 0.05 wide and is held at
    // 1.
    const Case cases[] = {
        {4000, 3000, false, 255, 333, 250},
        {100, 50, true, 255, 400, 200},
        {1, 5000, true, 255, 1, 250},
        {64, 40, true, 0, 400, 250},  // transparent: an RGB thumbnail all the same
    };
    for (const Case& c : cases) {
        // The width is part of the name and differs in each case, so no case overwrites another's
        // picture.
        const fs::path p = dir / ("p" + std::to_string(c.w) + (c.png ? ".png" : ".jpg"));
        write(p, c.png ? *base::image::encode_png(picture(c.w, c.h, c.alpha))
                       : *base::image::encode_jpeg(picture(c.w, c.h), 90));
        auto thumb = make_folder_thumb(p.string());
        ASSERT_TRUE(thumb) << thumb.error();
        EXPECT_EQ(fs::path(*thumb).parent_path(), thumb_cache_folder());
        auto decoded = base::image::decode_file(*thumb);
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(decoded->width, c.tw) << c.w << "x" << c.h;
        EXPECT_EQ(decoded->height, c.th) << c.w << "x" << c.h;
    }
}

TEST_F(Thumbs, NamedFromThePathTextSizeAndTime) {
    const fs::path p = dir / "sea.jpg";
    write(p, *base::image::encode_jpeg(picture(40, 20), 90));
    auto first = make_folder_thumb(p.string());
    ASSERT_TRUE(first) << first.error();
    // The name is "local-", 16 characters and a four-character ending.
    EXPECT_EQ(fs::path(*first).filename().string().size(), std::string("local-").size() + 16 + 4);
    // The path text counts as written: "walls/./sea.jpg" is the same file but gets a different
    // thumbnail name.
    auto other_text = thumb_cache_file((dir / "." / "sea.jpg").string());
    ASSERT_TRUE(other_text);
    EXPECT_NE(other_text->string(), *first);

    // A later write time gives a new name, so a changed picture isn't shown with its old
    // thumbnail. The old file stays in the cache.
    fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(5));
    auto touched = make_folder_thumb(p.string());
    ASSERT_TRUE(touched) << touched.error();
    EXPECT_NE(*touched, *first);
    EXPECT_TRUE(fs::exists(*first));

    // An existing thumbnail is answered without opening the picture.
    write(*touched, "damaged");
    EXPECT_EQ(*make_folder_thumb(p.string()), *touched);
}

TEST_F(Thumbs, RefusalsNameTheirReason) {
    // JPEG bytes under a png name: the name passes the first check and decoding then fails.
    write(dir / "x.png", *base::image::encode_jpeg(picture(8, 8), 90));
    write(dir / "notes.txt", "text");
    const std::pair<std::string, std::string> cases[] = {
        {(dir / "notes.txt").string(), "not an image"},
        {(dir / ".jpg").string(), "not an image"},
        {(dir / "missing.jpg").string(), "file not found"},
        {(dir / "x.png").string(), "could not read the image: "},
    };
    for (const auto& [path, error] : cases) {
        auto thumb = make_folder_thumb(path);
        ASSERT_FALSE(thumb) << path;
        // Only the start is compared, since the decoder's own text follows the last message.
        EXPECT_EQ(thumb.error().substr(0, error.size()), error) << thumb.error();
    }
    EXPECT_EQ(thumb_cache_size(), 0u);
}

TEST_F(Thumbs, FolderListsImagesByNameWithoutCaseAndCutsAt500) {
    // The files hold just "x", so the listing goes by name and doesn't decode them. The gif,
    // README and .jpg are left out.
    for (const char* name : {"Beach.jpg", "apple.png", "Cat.bmp", "photo.JPG", "photo2.Jpeg",
                             "anim.gif", "README", ".jpg"})
        write(dir / name, "x");
    // A folder and a symbolic link, both with image names, must not be listed either.
    fs::create_directories(dir / "x.png");
    fs::create_symlink(dir / "apple.png", dir / "link.png");
    auto listing = list_wall_folder(dir.string());
    ASSERT_TRUE(listing) << listing.error();
    std::vector<std::string> names;
    for (const auto& i : listing->images)
        names.push_back(i.name);
    EXPECT_EQ(names, (std::vector<std::string>{"apple.png", "Beach.jpg", "Cat.bmp", "photo.JPG",
                                               "photo2.Jpeg"}));
    EXPECT_EQ(listing->images[0].path, (dir / "apple.png").string());
    EXPECT_EQ(listing->images[0].thumb, "");

    const fs::path many = root.path() / "many";
    // Writes 501 files from the highest number down, with the prefix in capitals for odd numbers.
    // Sorted without case and cut at 500, the list ends at IMG499 and loses img500. Sorting by
    // bytes would put all the capitals first.
    for (int i = 500; i >= 0; --i) {
        char name[16];
        std::snprintf(name, sizeof name, "%s%03d.jpg", i % 2 ? "IMG" : "img", i);
        write(many / name, "x");
    }
    auto cut = list_wall_folder(many.string());
    ASSERT_TRUE(cut) << cut.error();
    ASSERT_EQ(cut->images.size(), 500u);
    EXPECT_EQ(cut->images.front().name, "img000.jpg");
    EXPECT_EQ(cut->images.back().name, "IMG499.jpg");

    fs::create_directories(root.path() / "only-folders" / "a");
    // A folder without images is a success with an empty list, while one that can't be opened is
    // an error.
    auto empty = list_wall_folder((root.path() / "only-folders").string());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->images.empty());
    auto missing = list_wall_folder((root.path() / "nowhere").string());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().rfind("can't open that folder: ", 0), 0u) << missing.error();
}

TEST_F(Thumbs, AListedImageShowsItsMadeThumbnailAndTheCurrentWallpaper) {
    write(dir / "a.jpg", *base::image::encode_jpeg(picture(40, 20), 90));
    auto thumb = make_folder_thumb((dir / "a.jpg").string());
    ASSERT_TRUE(thumb);
    win::sim::set_desktop_wallpaper(std::nullopt, "C:\\w\\now.jpg");
    auto listing = list_wall_folder(dir.string());
    ASSERT_TRUE(listing);
    // The listing must work out the same cache name from the folder entry as make_folder_thumb did
    // from the path.
    EXPECT_EQ(listing->images.at(0).thumb, *thumb);
    EXPECT_EQ(listing->current, "C:\\w\\now.jpg");
}

TEST_F(Thumbs, ClearingAnswersTheSizeBeforeAndKeepsSubFolders) {
    const fs::path cache = thumb_cache_folder();
    write(cache / "wallhaven-a.jpg", std::string(2 * 1024 * 1024, 'x'));
    write(cache / "local-0000000000000001.jpg", std::string(1024 * 1024, 'x'));
    // Ten bytes in a sub-folder, which are neither counted nor deleted. The expected size is 2 MiB
    // plus 1 MiB, 3145728 bytes.
    write(cache / "sub" / "kept.jpg", std::string(10, 'x'));
    EXPECT_EQ(thumb_cache_size(), 3145728u);
    auto cleared = clear_thumb_cache();
    ASSERT_TRUE(cleared) << cleared.error();
    EXPECT_EQ(*cleared, 3145728u);
    EXPECT_EQ(thumb_cache_size(), 0u);
    EXPECT_TRUE(fs::exists(cache / "sub" / "kept.jpg"));
}
