// The text forms of account.json's record and of profile.json. Both are outside input: a file
// another version, another user or a damaged disk left behind.
#include "shell/account/records.h"
#include "base/codec.h"

namespace shell::account {

// The unnamed pointer only selects the overload for a record type; its value is never read.
const base::codec::Table& codec_table(const AccountState*);
const base::codec::Table& codec_table(const Profile*);

namespace {

// Passed to the table by address, as the function that makes a record with its default values.
AccountState make_account() {
    return AccountState{};
}

}  // namespace

// The table is built on the first call and then shared; being a local static, its initialisation
// is thread-safe and the reference stays valid. The string beside each member is its key in the
// file, so changing one would stop it matching records already saved.
const base::codec::Table& codec_table(const AccountState*) {
    using base::codec::field;
    static const base::codec::Table t =
        base::codec::table<AccountState>("AccountState", &make_account,
                                         {
                                             field<&AccountState::accessToken>("accessToken"),
                                             field<&AccountState::refreshToken>("refreshToken"),
                                             field<&AccountState::expiresAt>("expiresAt"),
                                             field<&AccountState::lastOk>("lastOk"),
                                             field<&AccountState::uid>("uid"),
                                             field<&AccountState::email>("email"),
                                             field<&AccountState::displayName>("displayName"),
                                             field<&AccountState::avatarUrl>("avatarUrl"),
                                             field<&AccountState::pinHash>("pinHash"),
                                             field<&AccountState::pinFails>("pinFails"),
                                         },
                                         {.objects_only = true});
    return t;
}

// Compact, since this text is protected before it is stored and nobody reads it in the file.
std::string account_json(const AccountState& state) {
    return base::codec::write_text(state, base::codec::Layout::Compact);
}

std::optional<AccountState> parse_account_json(std::string_view text) {
    auto s = base::codec::read_text<AccountState>(text);
    // One negative time refuses the whole record, and load_account then reports signed out. That
    // keeps the age and expiry sums elsewhere working on values from 0 up. 0 itself is accepted
    // and simply counts as long past.
    if (!s || s->expiresAt < 0 || s->lastOk < 0)
        return std::nullopt;
    return std::move(*s);
}

// Serves both as the starting point for profile_setup and as the table's maker of default records.
Profile default_profile() {
    return Profile{};
}

// Follows the same pattern as the account's table: built once, with each string being the member's
// key in profile.json.
const base::codec::Table& codec_table(const Profile*) {
    using base::codec::field;
    static const base::codec::Table t =
        base::codec::table<Profile>("Profile", &default_profile,
                                    {
                                        field<&Profile::name>("name"),
                                        field<&Profile::mode>("mode"),
                                        field<&Profile::hash>("hash"),
                                        field<&Profile::lastGreeting>("lastGreeting"),
                                        field<&Profile::showLogin>("showLogin"),
                                        field<&Profile::looksShown>("looksShown"),
                                        field<&Profile::failed>("failed"),
                                        field<&Profile::lockedUntil>("lockedUntil"),
                                    },
                                    {.objects_only = true});
    return t;
}

// Laid out over several lines, as profile.json is stored as plain text.
std::string profile_json(const Profile& profile) {
    return base::codec::write_text(profile, base::codec::Layout::Pretty);
}

std::optional<Profile> parse_profile_json(std::string_view text) {
    // Drops the UTF-8 byte order mark that some editors put in front, which a JSON parser may
    // refuse. The loop also removes repeated marks, three bytes at a time.
    while (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    auto p = base::codec::read_text<Profile>(text);
    // A greeting value of 256 or more, or a negative lockedUntil, refuses the whole record instead
    // of being corrected, and callers then see no profile.
    if (!p || p->lastGreeting > 255 || p->lockedUntil < 0)
        return std::nullopt;
    return std::move(*p);
}

}  // namespace shell::account
