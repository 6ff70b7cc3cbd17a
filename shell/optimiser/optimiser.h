#pragma once
// The optimiser: its window and the change journal that lets every change it makes to Windows be
// undone.
#include "base/json.h"
#include "base/result.h"

namespace fw {
class App;
}

namespace shell::optimiser {

base::Status open_optimiser_window(fw::App& app);

// Adds one entry to the change journal (changes.json in the data folder), with its "id", "ts"
// and "undone": false; the error text is that of the failed write.
base::Status record_change(base::Json entry);

}  // namespace shell::optimiser
