/*
 * Runs the local login: it stores one profile with an optional password hash, checks unlock
 * attempts and limits how fast they can be repeated. Changes load the record, alter it and write
 * it back under g_profile_lock, mostly through update_profile. Slow work such as hashing a new
 * password is done before that lock is taken, and what it relied on is checked again once the lock
 * is held. profile_view builds the snapshot for display and, once per run, also writes the file to
 * alternate the greeting. There g_greeting_lock is taken before g_profile_lock, and that order
 * must be kept.
 */
#include "shell/account/profile.h"

#include <mutex>

#include "base/codec.h"
#include "base/file.h"
#include "base/json.h"
#include "base/phc.h"
#include "base/utf.h"
#include "shell/account/account_session.h"
#include "shell/settings/data_dir.h"
#include "win/hello.h"

namespace shell::account {

namespace {

// Every read-change-write of profile.json in this process.
std::mutex g_profile_lock;
// The greeting of this run, computed once.
std::mutex g_greeting_lock;
// Stays empty until a profile could be loaded, so a profile created later in the run still gets
// its greeting.
std::optional<std::string> g_greeting;

constexpr std::string_view k_no_profile = "no profile yet";
constexpr std::string_view k_hello_missing =
    "Windows Hello (PIN, face or fingerprint) isn't set up, so Vyreshell can't confirm it's you. "
    "Fallback: quit Vyreshell and delete %LOCALAPPDATA%\\Vyreshell\\profile.json.";

int64_t now_secs() {
    return static_cast<int64_t>(unix_time_secs());
}

// The caller holds g_profile_lock.
base::Status save_profile_locked(const Profile& profile) {
    return base::write_file_atomic(profile_path(), profile_json(profile), ".tmp");
}

// A missing file, one over 1 MiB and one that doesn't parse all give nullopt, which callers treat
// as no profile. It takes no lock itself, so it can be used while g_profile_lock is held.
std::optional<Profile> load_profile_value() {
    auto text = base::read_regular_file(profile_path(), 1u << 20);
    if (!text)
        return std::nullopt;
    return parse_profile_json(*text);
}

}  // namespace

std::filesystem::path profile_path() {
    return settings::data_dir() / "profile.json";
}

base::Result<std::optional<Profile>> load_profile() {
    return load_profile_value();
}

base::Status save_profile(const Profile& profile) {
    std::lock_guard lock(g_profile_lock);
    return save_profile_locked(profile);
}

// An error from change is passed on and nothing is written. change runs under a lock that isn't
// recursive, so it must not call save_profile or update_profile.
base::Status update_profile(const std::function<base::Status(Profile&)>& change) {
    std::lock_guard lock(g_profile_lock);
    auto profile = load_profile_value();
    if (!profile)
        return base::err(std::string(k_no_profile));
    if (auto changed = change(*profile); !changed)
        return changed;
    return save_profile_locked(*profile);
}

ProfileView profile_view() {
    auto profile = load_profile_value();
    ProfileView view;
    if (!profile)
        return view;
    {
        std::lock_guard lock(g_greeting_lock);
        if (!g_greeting) {
            // The profile is read again under its lock, because the copy loaded above may be out
            // of date and writing that back would undo a change made in between.
            std::lock_guard file_lock(g_profile_lock);
            if (auto again = load_profile_value()) {
                // Flips between two greetings from run to run: a stored 0 becomes 1 and gives
                // "Greetings", any other value becomes 0 and gives "Hello". A failed save is
                // ignored; the greeting is still shown, but the next run may repeat it.
                again->lastGreeting = again->lastGreeting == 0 ? 1 : 0;
                (void)save_profile_locked(*again);
                g_greeting = std::string(again->lastGreeting == 1 ? "Greetings" : "Hello") + ", " +
                             again->name;
            }
        }
        view.greeting = g_greeting.value_or(std::string());
    }
    view.exists = true;
    view.name = profile->name;
    view.mode = profile->mode;
    view.showLogin = profile->showLogin;
    view.looksShown = profile->looksShown;
    const int64_t now = now_secs();
    // Seconds left to wait: lockedUntil 1030 at time 1000 gives 30. A moment already past gives 0,
    // and the comparison keeps the unsigned cast from seeing a negative number.
    view.cooldown =
        profile->lockedUntil > now ? static_cast<uint64_t>(profile->lockedUntil - now) : 0;
    return view;
}

std::string profile_view_json(const ProfileView& v) {
    std::string out = "{\"exists\":";
    out += v.exists ? "true" : "false";
    // Text goes through dump_compact, which adds the quotes and escapes what the name may contain;
    // the flags and the number are written bare.
    out += ",\"name\":" + base::dump_compact(v.name);
    out += ",\"mode\":" + base::dump_compact(v.mode);
    out += ",\"greeting\":" + base::dump_compact(v.greeting);
    out += ",\"showLogin\":";
    out += v.showLogin ? "true" : "false";
    out += ",\"looksShown\":";
    out += v.looksShown ? "true" : "false";
    out += ",\"cooldown\":" + std::to_string(v.cooldown) + "}";
    return out;
}

// The length is checked after trimming, so surrounding white space doesn't count towards the 32,
// and the trimmed name is what gets returned.
base::Result<std::string> validate_profile_name(std::string_view name) {
    const std::string_view t = trim_space(name);
    if (t.empty())
        return base::err("Please enter your name.");
    if (base::utf8_length(t) > 32)
        return base::err("Names can be up to 32 characters.");
    return std::string(t);
}

// Unlike a name, the password isn't trimmed, so spaces at either end are part of it.
base::Result<std::string> hash_login_password(std::string_view password) {
    if (base::utf8_length(password) < 4)
        return base::err("Passwords need at least 4 characters.");
    return base::phc_hash(password);
}

base::Status profile_setup(std::string_view name, const std::optional<std::string>& password) {
    // An early answer that avoids hashing for nothing. The same test below, made under the lock,
    // is the one that keeps two overlapping setups from overwriting each other.
    if (load_profile_value())
        return base::err("A profile already exists.");
    auto valid = validate_profile_name(name);
    if (!valid)
        return base::err(valid.error());
    Profile p = default_profile();
    p.name = *valid;
    if (password) {
        auto hash = hash_login_password(*password);
        if (!hash)
            return base::err(hash.error());
        // Mode and hash are set together, since login_unlock checks the hash only when the mode is
        // "password".
        p.mode = "password";
        p.hash = *hash;
    }
    std::lock_guard lock(g_profile_lock);
    if (load_profile_value())
        return base::err("A profile already exists.");
    return save_profile_locked(p);
}

base::Status profile_set_name(std::string_view name) {
    auto valid = validate_profile_name(name);
    if (!valid)
        return base::err(valid.error());
    return update_profile([&](Profile& p) -> base::Status {
        p.name = *valid;
        return {};
    });
}

base::Status profile_set_password(const std::optional<std::string>& current,
                                  const std::optional<std::string>& next) {
    auto profile = load_profile_value();
    if (!profile)
        return base::err(std::string(k_no_profile));
    // The current password is asked for only when one is in force; leaving it out then counts as
    // wrong.
    if (profile->mode == "password" && !(current && base::verify_phc(profile->hash, *current)))
        return base::err("The current password is wrong.");
    // Without a next password these values stay as they are, which removes the login password.
    std::string mode = "none";
    std::string hash;
    if (next) {
        auto made = hash_login_password(*next);
        if (!made)
            return base::err(made.error());
        mode = "password";
        hash = *made;
    }
    // Verifying and hashing ran without the lock, so this hash is remembered and compared again
    // inside the update.
    const std::string checked_hash = profile->hash;
    return update_profile([&](Profile& p) -> base::Status {
        // A password changed meanwhile was not the one the user confirmed.
        if (p.hash != checked_hash)
            return base::err("The current password is wrong.");
        p.mode = mode;
        p.hash = hash;
        p.failed = 0;
        p.lockedUntil = 0;
        return {};
    });
}

// The three outcomes differ: true unlocks, false is a wrong password, and an error means no
// profile, a wait still running or a failed save.
base::Result<bool> login_unlock(const std::optional<std::string>& password) {
    // The whole check is one read-change-write, so overlapping guesses each count.
    std::lock_guard lock(g_profile_lock);
    auto p = load_profile_value();
    if (!p)
        return base::err(std::string(k_no_profile));
    if (p->mode != "password")
        return true;
    const int64_t now = now_secs();
    // Tries made during the wait are neither verified nor counted, so they don't lengthen it.
    if (p->lockedUntil > now)
        return base::err("Too many tries. Wait " + std::to_string(p->lockedUntil - now) + " s.");
    bool right = false;
    if (password && base::verify_phc(p->hash, *password)) {
        p->failed = 0;
        right = true;
    } else {
        // A missing password counts as a wrong try. The fifth failure at time 1000 sets
        // lockedUntil to 1030 and the count back to 0, so five more tries are allowed after the
        // wait.
        p->failed += 1;
        if (p->failed >= 5) {
            p->failed = 0;
            p->lockedUntil = now + 30;
        }
    }
    // A right password is saved too, to clear the count. If the save fails the unlock is refused,
    // so no try goes unrecorded.
    if (auto saved = save_profile_locked(*p); !saved)
        return base::err(saved.error());
    return right;
}

base::Result<bool> login_forgot(win::Hwnd login_window) {
    win::ro_initialize_multithreaded();
    auto factory = win::consent_verifier_factory();
    if (factory && *factory == win::FactoryState::NotInitialised) {
        // Keeps a multithreaded apartment alive in the process, then asks for the factory a second
        // time; only this one state is retried.
        win::co_increment_mta_usage();
        factory = win::consent_verifier_factory();
    }
    if (!factory)
        return base::err(factory.error());
    if (*factory != win::FactoryState::Ready)
        return base::err("CoInitialize has not been called. (0x800401F0)");
    auto available = win::check_consent_availability();
    if (!available)
        return base::err(available.error());
    if (*available != win::ConsentAvailability::Available)
        return base::err(std::string(k_hello_missing));
    auto result = win::request_consent_verification(
        login_window, "Confirm it's you to reset your Vyreshell password");
    if (!result)
        return base::err(result.error());
    // Any other outcome is a plain false, not an error, and the profile stays untouched.
    if (*result != win::ConsentResult::Verified)
        return false;
    // Reached only after verification. The count and the wait are cleared along with the password,
    // so a password set later starts with no tries against it.
    auto saved = update_profile([](Profile& p) -> base::Status {
        p.mode = "none";
        p.hash.clear();
        p.failed = 0;
        p.lockedUntil = 0;
        return {};
    });
    if (!saved)
        return base::err(saved.error());
    return true;
}

namespace test_hooks {
// The next profile_view then picks a greeting again and flips the stored value once more.
void reset_greeting() {
    std::lock_guard lock(g_greeting_lock);
    g_greeting.reset();
}
}  // namespace test_hooks

}  // namespace shell::account
