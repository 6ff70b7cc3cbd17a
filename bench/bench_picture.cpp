// The account picture's pipeline (decode, Lanczos fill to 256 x 256, cut, PNG) on a 6000 x 4000
// photograph against decoding the same file alone.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

// jpeglib.h needs the standard types declared first.
#include <jpeglib.h>

#include "base/image.h"
#include "bench/sample.h"
#include "shell/account/account_commands.h"

namespace {

// A camera-sized JPEG with detail everywhere, so neither side meets flat areas only.
std::string photo() {
    const uint32_t w = 6000, h = 4000;
    std::vector<uint8_t> row(w * 3);
    // Both structs start zeroed, and the error manager is attached before jpeg_create_compress
    // because creation can already report an error. The standard manager prints its message and
    // exits the process on a fatal error, so the calls below have no results to check.
    jpeg_compress_struct c{};
    jpeg_error_mgr e{};
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    // The library allocates and grows this buffer itself; buf and size hold their final values
    // only after jpeg_finish_compress.
    jpeg_mem_dest(&c, &buf, &size);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; the quality comes afterwards
    // because the defaults would overwrite it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    uint32_t seed = 12345;
    while (c.next_scanline < h) {
        const uint32_t y = c.next_scanline;
        for (uint32_t x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The top five bits give noise from 0 to 31. In red it flips low bits only: x = 3000
            // gives 127, which becomes 96 to 127. In green it is added and may wrap past 255.
            const uint8_t noise = static_cast<uint8_t>(seed >> 27);
            row[x * 3] = static_cast<uint8_t>((x * 255 / w) ^ noise);
            row[x * 3 + 1] = static_cast<uint8_t>((y * 255 / h) + noise);
            row[x * 3 + 2] = static_cast<uint8_t>(((x + y) / 16) & 0xFF);
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    std::string out(reinterpret_cast<char*>(buf), size);
    // Destroying the compressor does not release the memory destination's buffer, hence the copy
    // above and the free below.
    jpeg_destroy_compress(&c);
    std::free(buf);
    return out;
}

const std::string& photo_bytes() {
    static const std::string bytes = photo();
    return bytes;
}

constexpr int k_calls = 15;

void BM_AvatarPipeline(benchmark::State& state) {
    bench::each_call(state, [&] {
        auto png = shell::account::avatar_png(photo_bytes());
        benchmark::DoNotOptimize(png);
    });
}
BENCHMARK(BM_AvatarPipeline)->Apply([](auto* b) { bench::per_call(b, k_calls); });

void BM_AvatarPipeline_Anchor_DecodeOnly(benchmark::State& state) {
    bench::each_call(state, [&] {
        auto img = base::image::decode(photo_bytes());
        benchmark::DoNotOptimize(img);
    });
}
BENCHMARK(BM_AvatarPipeline_Anchor_DecodeOnly)->Apply([](auto* b) { bench::per_call(b, k_calls); });

}  // namespace

int main(int argc, char** argv) {
    // Encodes the photograph before any timing and proves that both sides succeed, as a failed
    // decode would otherwise be timed as a quick one.
    if (!shell::account::avatar_png(photo_bytes()) || !base::image::decode(photo_bytes())) {
        std::fprintf(stderr, "the benchmark's photograph does not decode\n");
        return 1;
    }
    return bench::run(argc, argv,
                      {{"BM_AvatarPipeline", "BM_AvatarPipeline_Anchor_DecodeOnly", 3.0}});
}
