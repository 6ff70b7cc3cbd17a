// Prints the tweak catalogue of the stand-in PowerShell's phase2-optimise.ps1 as JSON, for the
// checks that hold the script and its emulation to one catalogue.
#include <cstdio>

#include "base/json.h"
#include "win/sim/ps_optimise.h"

int main() {
    std::fputs(base::dump_pretty(win::sim::ps::optimise_catalogue_json()).c_str(), stdout);
    std::fputc('\n', stdout);
    return 0;
}
