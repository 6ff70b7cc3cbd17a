/*
 * Joins the registrations of the single device modules into one call: register_devices runs the
 * display, brightness and radio ones, then register_owners for media, volume, equaliser, bands and
 * lighting.
 */
#include "shell/devices/owners.h"

#include "shell/devices/bands.h"
#include "shell/devices/brightness.h"
#include "shell/devices/display.h"
#include "shell/devices/eq_apo.h"
#include "shell/devices/media.h"
#include "shell/devices/radios.h"
#include "shell/devices/rgb.h"
#include "shell/devices/volume.h"

namespace shell::devices {

// Stops at the first failure and returns that error, so the groups after it are not registered.
base::Status register_owners() {
    if (auto r = register_media_owners(); !r)
        return r;
    if (auto r = register_volume_owners(); !r)
        return r;
    if (auto r = register_eq_owners(); !r)
        return r;
    if (auto r = register_bands_owners(); !r)
        return r;
    return register_rgb_owners();
}

base::Status register_devices() {
    if (auto r = register_display_owners(); !r)
        return r;
    if (auto r = register_brightness_owners(); !r)
        return r;
    if (auto r = register_radio_owners(); !r)
        return r;
    return register_owners();
}

}  // namespace shell::devices
