// What a look does with a big wallpaper (its palette, then its 480 × 300 JPEG preview, as the
// look editor and the save ask for them) on a 7680 × 4320 photograph, against libjpeg-turbo
// decoding the same file whole, in the same run; and the size of the picture buffer the reduced
// decode hands out against the whole RGBA.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// jpeglib.h needs the standard types declared first.
#include <jpeglib.h>

#include "base/file.h"
#include "base/image.h"
#include "bench/photo.h"
#include "bench/sample.h"
#include "shell/looks/palette.h"

namespace {

constexpr uint32_t k_width = 7680, k_height = 4320;
constexpr double k_time_target = 0.35;
constexpr double k_buffer_target = 1.0 / 16;

enum class Picture { photograph, noise };

// The same bytes on every run. The photograph has what a wallpaper has: smooth light, soft
// texture, hard edges and a little sensor noise. The noise picture carries five bits of white
// noise in every pixel, the most a decoder must read per pixel; it shows the floor that entropy
// decoding sets, which no reduced decode can go under.
std::string picture(Picture kind) {
    std::vector<uint8_t> row(k_width * 3);
    std::vector<float> wave_x(k_width), wave_y(k_height);
    for (uint32_t x = 0; x < k_width; ++x)
        wave_x[x] = std::sin(static_cast<float>(x) / 300.0f);
    for (uint32_t y = 0; y < k_height; ++y)
        wave_y[y] = std::cos(static_cast<float>(y) / 200.0f);
    jpeg_compress_struct c{};
    jpeg_error_mgr e{};
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buf, &size);
    c.image_width = k_width;
    c.image_height = k_height;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    uint32_t seed = 12345;
    while (c.next_scanline < k_height) {
        const uint32_t y = c.next_scanline;
        for (uint32_t x = 0; x < k_width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            uint8_t* p = &row[x * 3];
            if (kind == Picture::noise) {
                const uint8_t noise = static_cast<uint8_t>(seed >> 27);
                p[0] = static_cast<uint8_t>((x * 255 / k_width) ^ noise);
                p[1] = static_cast<uint8_t>((y * 255 / k_height) + noise);
                p[2] = static_cast<uint8_t>(((x + y) / 16) & 0xFF);
                continue;
            }
            const int noise = static_cast<int>(seed >> 30);
            const int light = static_cast<int>(110.0f + 90.0f * wave_x[x] * wave_y[y]);
            const int texture = static_cast<int>((x * 7 + y * 5) % 23);
            const bool edge = ((x / 480) + (y / 360)) % 2 == 0;
            p[0] = static_cast<uint8_t>(std::clamp(light + texture + noise, 0, 255));
            p[1] = static_cast<uint8_t>(
                std::clamp(light / 2 + static_cast<int>(y * 120 / k_height) + noise, 0, 255));
            p[2] =
                static_cast<uint8_t>(std::clamp((edge ? 170 : 60) + texture / 2 + noise, 0, 255));
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    std::string out(reinterpret_cast<char*>(buf), size);
    jpeg_destroy_compress(&c);
    std::free(buf);
    return out;
}

base::image::DecodeOptions preview_options() {
    base::image::DecodeOptions o;
    o.max_pixels = base::image::k_max_decoded_pixels;
    o.fit_width = 480;
    o.fit_height = 300;
    return o;
}

// The look's preview, as saving a look makes it (a reduced decode, area averaging into
// 480 × 300, JPEG at 84); it shares its decode with the palette of the same picture.
size_t preview(const std::filesystem::path& path) {
    auto picture = shell::looks::look_picture(path);
    return picture ? picture->preview_jpeg.size() : 0;
}

size_t palette(const std::filesystem::path& path) {
    auto p = shell::looks::image_palette(path);
    return p ? p->clusters.size() : 0;
}

// libjpeg-turbo on its own: the file read and decoded whole to RGBA.
size_t full_decode(const std::filesystem::path& path) {
    auto bytes = base::read_file(path);
    if (!bytes)
        return 0;
    jpeg_decompress_struct d{};
    jpeg_error_mgr e{};
    d.err = jpeg_std_error(&e);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(bytes->data()),
                 static_cast<unsigned long>(bytes->size()));
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&d);
    // Left unfilled: the decoder writes every byte, as a decoder of its own would.
    const size_t bytes_out = static_cast<size_t>(d.output_width) * d.output_height * 4;
    const auto pixels = std::make_unique_for_overwrite<uint8_t[]>(bytes_out);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = pixels.get() + static_cast<size_t>(d.output_scanline) * d.output_width * 4;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return bytes_out;
}

// Two files of the same picture whose bytes differ (one carries a byte past the image's end,
// which decoders skip), taken in turn: a round never finds the picture the round before kept.
int figure(const char* name, const std::filesystem::path& path, const std::filesystem::path& other,
           bool judged) {
    if (!preview(path) || !palette(path) || !full_decode(path) || !preview(other)) {
        std::fprintf(stderr, "the benchmark's photograph does not go through\n");
        return 1;
    }
    const int rounds = bench::short_run() ? 1 : 30;
    std::vector<double> previews, palettes, ours, anchor;
    for (int r = 0; r < rounds; ++r) {
        const auto& file = r % 2 == 0 ? path : other;
        const auto look_side = [&] {
            const auto start = std::chrono::steady_clock::now();
            bench::time_call([&] { return palette(file); }, palettes);
            bench::time_call([&] { return preview(file); }, previews);
            ours.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() *
                1e3);
        };
        if (r % 2 == 0) {
            look_side();
            bench::time_call([&] { return full_decode(file); }, anchor);
        } else {
            bench::time_call([&] { return full_decode(file); }, anchor);
            look_side();
        }
    }
    const auto reduced = base::image::decode_file(path, preview_options());
    const double buffer =
        static_cast<double>(reduced->pixels.size()) / (static_cast<double>(k_width) * k_height * 4);
    std::printf("a look's preview and palette of a %u x %u JPEG (%s, %.1f MB), %d rounds (ms)\n",
                k_width, k_height, name,
                static_cast<double>(std::filesystem::file_size(path)) / 1e6, rounds);
    std::printf("  %-40s median %8.2f   p99 %8.2f\n", "palette (the one decode, 96 sample)",
                bench::median(palettes), bench::p99(palettes));
    std::printf("  %-40s median %8.2f   p99 %8.2f\n", "preview (480 x 300, JPEG 84)",
                bench::median(previews), bench::p99(previews));
    std::printf("  %-40s median %8.2f   p99 %8.2f\n", "preview and palette", bench::median(ours),
                bench::p99(ours));
    std::printf("  %-40s median %8.2f   p99 %8.2f\n", "libjpeg-turbo full decode, same file",
                bench::median(anchor), bench::p99(anchor));
    const double ratio = bench::median(ours) / std::max(bench::median(anchor), 1e-9);
    std::printf("  ratio %.3fx median, %.3fx p99", ratio,
                bench::p99(ours) / std::max(bench::p99(anchor), 1e-9));
    if (judged)
        std::printf(" (target < %.2fx): %s", k_time_target,
                    ratio < k_time_target ? "met" : "NOT met");
    std::printf("\n");
    std::printf("  decoded buffer %u x %u, %.4f of the full RGBA (target < %.4f): %s\n",
                reduced->width, reduced->height, buffer, k_buffer_target,
                buffer < k_buffer_target ? "met" : "NOT met");
    return 0;
}

}  // namespace

int main() {
    int status = 0;
    struct Run {
        Picture kind;
        const char* name;
        bool judged;
    };
    for (const Run& run : {Run{Picture::photograph, "photograph", true},
                           Run{Picture::noise, "white noise: the entropy decoding floor", false}}) {
        const auto stem = std::filesystem::temp_directory_path() /
                          ("vyre-bench-look-" + std::to_string(getpid()));
        const auto path = stem.string() + "-a.jpg";
        const auto other = stem.string() + "-b.jpg";
        const std::string bytes = picture(run.kind);
        for (const auto& [file, text] : {std::pair{path, bytes}, std::pair{other, bytes + '\0'}}) {
            if (auto written = base::write_file_atomic(file, text); !written) {
                std::fprintf(stderr, "%s\n", written.error().c_str());
                return 1;
            }
        }
        status |= figure(run.name, path, other, run.judged);
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        std::filesystem::remove(other, ignored);
    }
    return status;
}
