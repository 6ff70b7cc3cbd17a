/*
 * Lists the pictures of a folder and keeps small JPEG copies of them in a cache folder on disk. A
 * listing only hands out thumbnails that already exist; the missing ones are made one picture at a
 * time by wall_thumb. Both find the cache file through thumb_cache_file, whose name depends on the
 * picture's path, size and time of writing, so a changed picture gets a new file and no entry has
 * to be updated. The command functions wrap the public ones and turn their results into replies.
 */
#include "shell/wallpaper_web/thumbs.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/file.h"
#include "base/image.h"
#include "base/siphash.h"
#include "base/utf.h"
#include "shell/commands/commands.h"
#include "shell/platform/platform.h"
#include "shell/services/folder_size.h"
#include "shell/wallpaper/setter.h"

namespace shell::wallpaper {

namespace fs = std::filesystem;

namespace {

// Thumbnails are fitted into this box with their proportions kept: 4000 by 3000 is bounded by the
// height, 250 / 3000, and comes out near 333 by 250.
constexpr uint32_t k_box_width = 400;
constexpr uint32_t k_box_height = 250;
constexpr int k_thumb_quality = 82;

bool is_image_extension(std::string_view name) {
    const size_t dot = name.rfind('.');
    // A leading dot doesn't start an extension, so a file named just .jpg is refused.
    if (dot == std::string_view::npos || dot == 0)
        return false;
    const std::string ext = base::to_lower(name.substr(dot + 1));
    for (std::string_view e : {"jpg", "jpeg", "png", "webp", "bmp"})
        if (ext == e)
            return true;
    return false;
}

std::string file_name_of(std::string_view path) {
    const size_t cut = path.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// Decoding a big picture takes its whole size in memory for a moment; as many at once as there
// are cores keeps a folder of large photos scrolling into view from taking the machine.
class DecodeSlots {
  public:
    // hardware_concurrency may answer 0 when the count is unknown; without the max no caller would
    // ever get a slot.
    DecodeSlots() : free_(std::max(1u, std::thread::hardware_concurrency())) {}
    void take() {
        std::unique_lock lock(m_);
        cv_.wait(lock, [this] { return free_ > 0; });
        --free_;
    }
    void give() {
        {
            std::lock_guard lock(m_);
            ++free_;
        }
        cv_.notify_one();
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    unsigned free_;
};

DecodeSlots& decode_slots() {
    // Never deleted, so threads still decoding while the process ends find it intact.
    static DecodeSlots* slots = new DecodeSlots;
    return *slots;
}

void append_u64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xff);
}

std::string hex16(uint64_t v) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, v >>= 4)
        out[i] = digits[v & 0xf];
    return out;
}

base::Json listing_json(const FolderListing& listing) {
    base::Json images = base::Json::array();
    for (const FolderImage& i : listing.images)
        images.push_back(
            base::Json::object({{"path", i.path}, {"name", i.name}, {"thumb", i.thumb}}));
    return base::Json::object({{"images", std::move(images)}, {"current", listing.current}});
}

commands::Reply wall_folder(const commands::Call& call) {
    auto listing = list_wall_folder(call.args.text("path"));
    if (!listing)
        return commands::Reply::error(listing.error());
    return listing_json(*listing);
}

commands::Reply wall_thumb(const commands::Call& call) {
    auto thumb = make_folder_thumb(call.args.text("path"));
    if (!thumb)
        return commands::Reply::error(thumb.error());
    return base::Json(*thumb);
}

commands::Reply wb_cache_size(const commands::Call&) {
    return base::Json(thumb_cache_size());
}

commands::Reply wb_clear_cache(const commands::Call&) {
    auto size = clear_thumb_cache();
    if (!size)
        return commands::Reply::error(size.error());
    return base::Json(*size);
}

}  // namespace

fs::path thumb_cache_folder() {
    return platform::data_subdir("cache\\thumbs");
}

std::optional<fs::path> thumb_cache_file(std::string_view path) {
    std::error_code ec;
    const fs::path p{std::string(path)};
    const uint64_t size = fs::file_size(p, ec);
    if (ec)
        return std::nullopt;
    const auto written = fs::last_write_time(p, ec);
    if (ec)
        return std::nullopt;
    const auto since_epoch = std::chrono::file_clock::to_sys(written).time_since_epoch();
    // A time before 1970 would turn into a huge number in the cast below, so such a file gets no
    // cache name.
    if (since_epoch.count() < 0)
        return std::nullopt;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
    std::string message(path);
    // The byte 0xff can't occur in UTF-8, so it marks where the path ends and the two numbers
    // begin.
    message += '\xff';
    append_u64(message, size);
    append_u64(message, static_cast<uint64_t>(seconds));
    return thumb_cache_folder() / ("local-" + hex16(base::siphash13(message)) + ".jpg");
}

base::Result<std::string> make_folder_thumb(std::string_view path) {
    if (!is_image_extension(file_name_of(path)))
        return base::err("not an image");
    const auto thumb = thumb_cache_file(path);
    if (!thumb)
        return base::err(base::file_absent(std::string(path)) ? "file not found"
                                                              : "not a regular file");
    std::error_code ec;
    // A file already there is returned without opening the picture, since its name stands for this
    // path, size and second.
    const fs::file_status status = fs::status(*thumb, ec);
    if (!ec && fs::exists(status))
        return thumb->string();

    base::image::DecodeOptions options;
    options.max_pixels = base::image::k_max_decoded_pixels;
    options.fit_width = k_box_width;
    options.fit_height = k_box_height;
    // The slot covers the decoding alone. There is no guard object, so a return placed between
    // take and give would keep the slot for good.
    decode_slots().take();
    auto decoded = base::image::decode_file(fs::path(std::string(path)), options);
    decode_slots().give();
    if (!decoded)
        return base::err("could not read the image: " + decoded.error());
    const base::image::Size size =
        base::image::fit_size(decoded->width, decoded->height, k_box_width, k_box_height);
    auto jpeg = base::image::encode_jpeg(
        base::image::resize_area(*decoded, size.width, size.height), k_thumb_quality);
    if (!jpeg)
        return base::err(jpeg.error());
    if (auto written = base::write_file_atomic(*thumb, *jpeg); !written)
        return base::err(written.error());
    return thumb->string();
}

base::Result<FolderListing> list_wall_folder(std::string_view folder) {
    std::error_code ec;
    const fs::path dir{std::string(folder)};
    fs::directory_iterator it(dir, ec);
    if (ec)
        return base::err("can't open that folder: " + ec.message());
    FolderListing listing;
    // An error in increment makes the iterator the end one, so the loop stops and the entries read
    // so far are still returned.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        std::error_code e;
        // The link test comes first because is_regular_file follows links. An entry that can't be
        // examined is skipped, not reported.
        if (it->is_symlink(e) || e || !it->is_regular_file(e) || e)
            continue;
        const std::string name = it->path().filename().string();
        if (!is_image_extension(name))
            continue;
        FolderImage image;
        image.path = (dir / name).string();
        image.name = name;
        if (auto thumb = thumb_cache_file(image.path); thumb && fs::exists(*thumb, e))
            image.thumb = thumb->string();
        listing.images.push_back(std::move(image));
    }
    // Each name is lowered once, before sorting, and kept with its index. With equal keys, such as
    // A.jpg and a.jpg, the stable sort keeps the order of the directory.
    std::vector<std::pair<std::string, size_t>> keys;
    for (size_t i = 0; i < listing.images.size(); ++i)
        keys.emplace_back(base::to_lower(listing.images[i].name), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<FolderImage> sorted;
    // The limit applies after sorting, so the first names in order are kept and not whichever the
    // directory gave first. Each index occurs once, so no image is moved from twice.
    for (size_t i = 0; i < keys.size() && i < k_folder_listing_limit; ++i)
        sorted.push_back(std::move(listing.images[keys[i].second]));
    listing.images = std::move(sorted);

    listing.current = current_wallpaper().path;
    return listing;
}

uint64_t thumb_cache_size() {
    return services::dir_files_size(thumb_cache_folder());
}

base::Result<uint64_t> clear_thumb_cache() {
    const fs::path dir = thumb_cache_folder();
    // Taken before anything is removed: the answer is the size found, even if some files could not
    // be deleted.
    const uint64_t before = thumb_cache_size();
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec)
        return base::err(ec.message());
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        std::error_code e;
        // Folders inside the cache are left, and a file that can't be removed doesn't stop the
        // rest.
        if (fs::is_regular_file(it->path(), e))
            fs::remove(it->path(), e);
    }
    return before;
}

base::Status register_thumb_owners() {
    // Static storage keeps the table valid after this function returns.
    static constexpr commands::OwnerEntry k_owners[] = {
        {"wall_folder", wall_folder},
        {"wall_thumb", wall_thumb},
        {"wb_cache_size", wb_cache_size},
        {"wb_clear_cache", wb_clear_cache},
    };
    return commands::register_owners(k_owners);
}

}  // namespace shell::wallpaper
