#pragma once
// What the optimiser's own JSON files hold, read from their text: the change journal and the
// measurements. Any program may have written them, so the text is read with no trust in it.
#include <optional>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace shell::services {

// The journal's entries: a list's items, or the one value it holds (null holds none). None when
// the text cannot be read as JSON; nothing but white space reads as an empty journal.
std::optional<std::vector<base::Json>> journal_entries(std::string_view text);

// The measurements, always a list: a list as it stands, one value as a list of it, text that
// cannot be read as an empty list.
base::Json metrics_from_text(std::string_view text);

}  // namespace shell::services
