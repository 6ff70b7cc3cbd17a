#pragma once
// Removal of the built-in Store apps that many users never want, for the current user only and
// with the user's own rights, each removal journalled so that undoing all changes can register
// the package again from the copy Windows keeps.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace shell::optimiser {

// One rule of the catalogue of known unwanted apps. A pattern ending in "*" matches every package
// name that begins with the rest (any case); any other matches one name (ASCII case ignored).
struct BloatRule {
    std::string_view pattern;
    std::string_view label;
    bool recommended = false;
};

// An installed package that a rule matched.
struct BloatApp {
    std::string name;       // as Windows reports it
    std::string full_name;  // name, version, architecture, publisher id
    std::string family;     // empty when Windows gave none
    std::string label;
    bool recommended = false;
    std::string location;  // install folder, empty when Windows gave none
};

struct BloatRemoval {
    struct Failure {
        std::string name;
        std::string error;
    };
    std::vector<std::string> removed;     // labels, in request order
    std::vector<Failure> failed;          // in request order
    std::vector<std::string> not_logged;  // labels of removals whose journal entry failed
};

// The rules in the order they are tried.
const std::vector<BloatRule>& bloat_catalogue();

// PowerShell running one command text without a console window: its standard output (UTF-8,
// invalid bytes replaced, untrimmed), or the system's text when it cannot start, or the first
// 300 characters of its trimmed standard error when it exits with a code other than 0.
base::Result<std::string> run_ps_command(std::string_view command);

// The package object (Name, PackageFullName, PackageFamilyName, InstallLocation) as the app the
// first matching rule makes of it; none without a match or without the two names as texts.
std::optional<BloatApp> match_bloat_package(const base::Json& package);

// The user's installed catalogue apps: recommended first, then by label in byte order, a name
// listed twice in a row only once.
base::Result<std::vector<BloatApp>> list_bloat_apps();

// Removes the named apps (names as listed) in the order given; an error only when the list
// cannot be read, and then nothing is removed.
base::Result<BloatRemoval> remove_bloat_apps(const std::vector<std::string>& names);

// The owners of bloat_list and bloat_remove.
base::Status register_store_app_owners();

}  // namespace shell::optimiser
