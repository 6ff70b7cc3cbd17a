#pragma once
// The shell's colour module: sRGB and CIE L*a*b* (D65), the CIEDE2000 difference, a
// deterministic k-means palette of pixels and the palette of a picture with six theme colours
// suggested from it. Single precision throughout, so the same picture always gives the same
// colours.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "base/codec.h"
#include "base/image.h"
#include "base/result.h"
#include "shell/services/sample.h"

namespace shell::looks {

struct Lab {
    float l = 0;
    float a = 0;
    float b = 0;
};

// Packed colours hold red in bits 0-7, green in 8-15, blue in 16-23.
Lab srgb_to_lab(uint32_t packed);
uint32_t lab_to_srgb(Lab lab);
float delta_e_2000(Lab first, Lab second);
// "#rrggbb", lower case, of a packed colour.
std::string hex_colour(uint32_t packed);

struct PaletteCluster {
    std::string hex;
    float weight = 0;  // share of the pixels, 0 to 1
    // The centre itself, for the shell's own use; pages get only hex and weight.
    float l = 0;
    float a = 0;
    float b = 0;
};

struct SuggestedColours {
    std::string accent;
    std::string background;
    std::string surface;
    std::string foreground;
    std::string muted;
    std::string border;
};

struct Palette {
    std::vector<PaletteCluster> clusters;  // heaviest first
    SuggestedColours suggested;
};

const base::codec::Table& codec_table(const PaletteCluster*);
const base::codec::Table& codec_table(const SuggestedColours*);
const base::codec::Table& codec_table(const Palette*);

// k-means++ seeded from a fixed state, then `iterations` rounds of assignment and means; the
// clusters that kept pixels, heaviest first (stable among equal weights). Empty for no pixels.
std::vector<PaletteCluster> kmeans_palette(std::span<const services::Pixel> pixels, size_t k,
                                           int iterations);
// The six theme colours of a palette's clusters (at least one).
SuggestedColours suggest_colours(const std::vector<PaletteCluster>& clusters);
// Decodes the picture in the format its extension names, samples it at 96 on the longer side and
// clusters it into six; the decoder's text when it can't be read, "empty image" without pixels.
base::Result<Palette> image_palette(const std::filesystem::path& path);

// What a look makes of its wallpaper, both from one decode (in the format the extension names):
// the palette as above and the 480 x 300 preview, a JPEG (empty when it could not be encoded).
// The last picture's are kept by its bytes, so the editor's palette and the preview the save
// makes of its copy of the same file decode it once between them.
struct LookPicture {
    Palette palette;  // no clusters: the picture has no pixels
    std::string preview_jpeg;
};
base::Result<LookPicture> look_picture(const std::filesystem::path& path);
// The preview of a decoded picture: fitted into 480 x 300 by area averaging, JPEG at 84; empty
// when it cannot be encoded.
std::string look_preview_jpeg(const base::image::Rgba& image);
std::string palette_json(const Palette& palette);

// The owner of `palette_of`.
base::Status register_palette_owners();

}  // namespace shell::looks
