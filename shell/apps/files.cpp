/*
 * Lists and searches the user's Recent, Desktop, Documents and Downloads folders and opens entries
 * from them. Both listings take the same path: user_file_folders names the folders, read_folder
 * walks one level of a folder, user_file_entry turns an entry into a record or drops it, and
 * newest_first sorts before the list is cut to length. Opening builds the folder list again and
 * checks the path against it, whatever listing the path came from. Nothing is kept between calls,
 * so a changed folder shows at the next one.
 */
#include "shell/apps/files.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "base/utf.h"
#include "shell/apps/store.h"
#include "shell/platform/platform.h"
#include "win/paths.h"
#include "win/shell.h"

namespace shell::apps {
namespace {

namespace fs = std::filesystem;
using base::codec::field;

// Also the answer for a path that lies inside the folders but is not there any more.
constexpr std::string_view k_outside =
    "That file isn't in your Recent, Desktop, Documents or Downloads folder.";

UserFile empty_user_file() {
    return {};
}

// The last extension compared with a lower-case one, ASCII letters in any case.
bool ext_is(const fs::path& p, std::string_view ext) {
    // The extension comes with its dot and ext is given without one, hence the one extra
    // character: ".LNK" has 4, "lnk" has 3, and the comparison starts at e[1].
    const std::string e = p.extension().string();
    if (e.size() != ext.size() + 1) {
        return false;
    }
    for (size_t i = 0; i < ext.size(); ++i) {
        char c = e[i + 1];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != ext[i]) {
            return false;
        }
    }
    return true;
}

// Names as the system's UTF-16 gives them: bytes that are no text become U+FFFD.
std::string as_text(std::string s) {
    // Valid text is returned untouched; only a name with broken bytes pays for the round trip
    // through UTF-16.
    return base::is_valid_utf8(s) ? s : base::utf16_to_utf8(base::utf8_to_utf16(s));
}

// Lower case the full Unicode way; names in plain ASCII, the common case, need no tables.
std::string lower_name(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            // One byte outside ASCII sends the whole original name through the full lower-casing;
            // what the loop has changed so far is dropped with out.
            return base::to_lower(s);
        }
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// The entry as a listed file, or nothing for a hidden, .ini or pre-1970 entry, or one whose name
// lacks a word. The name is looked at before the entry's time is read: a search reads the times
// of its matches only.
std::optional<UserFile> user_file_entry(const fs::directory_entry& e, const std::string& place,
                                        const std::vector<std::string>* words) {
    // The words must already be lower case, as words_of makes them, since only the name is lowered
    // here. A null words means no filter.
    const fs::path& p = e.path();
    const std::string file_name = p.filename().string();
    if (file_name.empty() || file_name[0] == '.' || ext_is(p, "ini")) {
        return std::nullopt;
    }
    // A shortcut loses only its last extension, so "Report.docx.lnk" is shown and searched as
    // "Report.docx", while a plain file keeps its full name.
    std::string name = as_text(ext_is(p, "lnk") ? p.stem().string() : file_name);
    if (words) {
        const std::string lower = lower_name(name);
        for (const std::string& w : *words) {
            if (lower.find(w) == std::string::npos) {
                return std::nullopt;
            }
        }
    }
    std::error_code ec;
    const auto written = e.last_write_time(ec);
    if (ec) {
        return std::nullopt;
    }
    // The file clock counts from an epoch of its own, so the time is moved to the system clock,
    // whose zero is 1970, before it is stored.
    const auto since = std::chrono::file_clock::to_sys(written).time_since_epoch();
    // Checked before the cut to whole seconds, which rounds toward zero and would turn half a
    // second before 1970 into 0.
    if (since.count() < 0) {
        return std::nullopt;
    }
    UserFile f;
    f.name = std::move(name);
    f.path = as_text(p.string());
    f.place = place;
    f.modified = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return f;
}

// Subfolders are not entered, but they are listed as entries like files. An empty path or a folder
// that can't be opened gives an empty list, so one bad folder doesn't spoil a search over the
// others.
std::vector<UserFile> read_folder(const UserFolder& folder, bool recent,
                                  const std::vector<std::string>* words = nullptr) {
    std::vector<UserFile> out;
    if (folder.folder.empty()) {
        return out;
    }
    std::error_code ec;
    fs::directory_iterator it(folder.folder, ec);
    if (ec) {
        return out;
    }
    // A listing that fails partway keeps the entries read before the failure.
    for (auto end = fs::directory_iterator(); it != end; it.increment(ec)) {
        if (ec) {
            break;
        }
        if (recent && !ext_is(it->path(), "lnk")) {
            continue;
        }
        if (auto f = user_file_entry(*it, folder.place, words)) {
            out.push_back(std::move(*f));
        }
    }
    return out;
}

// Stable, so entries with equal times stay in the order of the folders and of their listing.
void newest_first(std::vector<UserFile>& files) {
    std::stable_sort(files.begin(), files.end(),
                     [](const UserFile& a, const UserFile& b) { return a.modified > b.modified; });
}

// Every value here fits in one UTF-16 unit and none is a surrogate, so words_of can test unit by
// unit without splitting a pair.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
           c == 0x205f || c == 0x3000;
}

// Lower-cases first, then splits: "  Tax 2023 " gives "tax" and "2023". A query of blanks alone
// gives no words.
std::vector<std::string> words_of(std::string_view query) {
    std::vector<std::string> words;
    std::u16string current;
    for (char16_t c : base::utf8_to_utf16(base::to_lower(query))) {
        if (is_white_space(c)) {
            if (!current.empty()) {
                words.push_back(base::utf16_to_utf8(current));
                current.clear();
            }
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) {
        words.push_back(base::utf16_to_utf8(current));
    }
    return words;
}

}  // namespace

// The pointer only selects the overload and is not read. The table is built at the first call and
// shared from then on.
const base::codec::Table& codec_table(const UserFile*) {
    static const base::codec::Table t = base::codec::table<UserFile>(
        "UserFile", &empty_user_file,
        {field<&UserFile::name>("name"), field<&UserFile::path>("path"),
         field<&UserFile::place>("place"), field<&UserFile::modified>("modified")});
    return t;
}

// Recent must stay first, because start_recent takes element 0.
std::vector<UserFolder> user_file_folders() {
    const auto appdata = win::get_env("APPDATA");
    const auto profile = win::get_env("USERPROFILE");
    const fs::path home = profile ? fs::path(*profile) : fs::path();
    return {
        {"Recent", appdata ? fs::path(*appdata) / "Microsoft" / "Windows" / "Recent" : fs::path()},
        {"Desktop", home / "Desktop"},
        {"Documents", home / "Documents"},
        {"Downloads", home / "Downloads"},
    };
}

std::vector<UserFile> start_recent() {
    auto files = read_folder(user_file_folders()[0], true);
    newest_first(files);
    if (files.size() > 8) {
        files.resize(8);
    }
    return files;
}

std::vector<UserFile> start_files(std::string_view query) {
    const auto words = words_of(query);
    // Without this, an empty query would match every entry, as no word could be missing from a
    // name.
    if (words.empty()) {
        return {};
    }
    std::vector<UserFile> files;
    for (const UserFolder& folder : user_file_folders()) {
        for (UserFile& f : read_folder(folder, false, &words)) {
            files.push_back(std::move(f));
        }
    }
    newest_first(files);
    std::vector<UserFile> out;
    for (UserFile& f : files) {
        // A document and its Recent shortcut can carry the same name. The sort puts the newest
        // first, so of neighbours with one name the newest is kept. Only the last kept entry is
        // compared, and a skipped one doesn't count toward the twelve.
        if (!out.empty() && out.back().name == f.name) {
            continue;
        }
        out.push_back(std::move(f));
        if (out.size() == 12) {
            break;
        }
    }
    return out;
}

std::string user_files_json(const std::vector<UserFile>& files) {
    std::string out = "[";
    for (size_t i = 0; i < files.size(); ++i) {
        if (i) {
            out += ',';
        }
        out += base::codec::write_text(files[i], base::codec::Layout::Compact);
    }
    return out + "]";
}

base::Status open_user_file(fw::App& app, std::string_view path) {
    // Closing comes before the checks, so a refused path leaves the menu closed as well.
    close_start(app);
    bool inside = false;
    for (const UserFolder& folder : user_file_folders()) {
        if (!folder.folder.empty() && win::path_within(path, folder.folder.string())) {
            inside = true;
        }
    }
    std::error_code ec;
    // The status call with an error code reports a failed lookup through ec instead of throwing
    // out of the command.
    if (!inside || !fs::exists(fs::status(fs::path(path), ec))) {
        return base::err(std::string(k_outside));
    }
    if (!platform::shell_open(path, std::nullopt)) {
        return base::err("Windows couldn't open it.");
    }
    return {};
}

}  // namespace shell::apps
