/*
 * Gives key presses and configured shortcuts one common spelling. key_combination names a pressed
 * key with its modifiers, and make_key_map builds the map from such names to actions, using
 * split_shortcut_keys to take apart settings that list several combinations. The map compares
 * exact strings, so both sides must agree on key names, letter case and the order Ctrl, Alt,
 * Shift.
 */
#include "browser/core/shortcuts.h"

namespace browser {

// Takes a Windows virtual-key code. A key without a name here, a modifier pressed alone included,
// gives an empty string even when modifier flags are set. Code 0x54 with ctrl and shift gives
// "Ctrl+Shift+T".
std::string key_combination(uint32_t vk, bool ctrl, bool alt, bool shift) {
    std::string name;
    // The codes of digits and capital letters equal their ASCII characters, so the cast gives the
    // name directly.
    if ((vk >= 0x30 && vk <= 0x39) || (vk >= 0x41 && vk <= 0x5A)) {
        name = std::string(1, static_cast<char>(vk));
    } else if (vk >= 0x70 && vk <= 0x87) {
        // 0x70 is F1, so 0x74 gives 4 + 1, "F5"; the range ends at F24.
        name = "F" + std::to_string(vk - 0x70 + 1);
    } else if (vk >= 0x60 && vk <= 0x69) {
        // The number pad's digits get names of their own, so "Ctrl+1" does not match "Ctrl+Num1".
        name = "Num" + std::to_string(vk - 0x60);
    } else {
        switch (vk) {
            case 0x08:
                name = "Backspace";
                break;
            case 0x09:
                name = "Tab";
                break;
            case 0x0D:
                name = "Enter";
                break;
            case 0x1B:
                name = "Esc";
                break;
            case 0x20:
                name = "Space";
                break;
            case 0x21:
                name = "PageUp";
                break;
            case 0x22:
                name = "PageDown";
                break;
            case 0x23:
                name = "End";
                break;
            case 0x24:
                name = "Home";
                break;
            case 0x25:
                name = "Left";
                break;
            case 0x26:
                name = "Up";
                break;
            case 0x27:
                name = "Right";
                break;
            case 0x28:
                name = "Down";
                break;
            case 0x2E:
                name = "Delete";
                break;
            // The main key and the number pad's plus share one name, so a single entry serves
            // both; minus below works the same way.
            case 0xBB:
            case 0x6B:
                name = "=";
                break;
            case 0xBD:
            case 0x6D:
                name = "-";
                break;
            case 0xBA:
                name = ";";
                break;
            case 0xBC:
                name = ",";
                break;
            case 0xBE:
                name = ".";
                break;
            case 0xBF:
                name = "/";
                break;
            case 0xC0:
                name = "`";
                break;
            case 0xDB:
                name = "[";
                break;
            case 0xDC:
                name = "\\";
                break;
            case 0xDD:
                name = "]";
                break;
            case 0xDE:
                name = "'";
                break;
            default:
                return "";
        }
    }
    std::string out;
    if (ctrl)
        out += "Ctrl+";
    if (alt)
        out += "Alt+";
    if (shift)
        out += "Shift+";
    return out + name;
}

std::map<std::string, std::string> make_key_map(const std::map<std::string, std::string>& table) {
    std::map<std::string, std::string> m;
    // Built-in combinations go in first, so that the table can override them.
    for (int i = 1; i <= 8; ++i) {
        m["Ctrl+" + std::to_string(i)] = "tab" + std::to_string(i);
    }
    m["Ctrl+9"] = "tabLast";
    m["Ctrl+PageDown"] = "nextTab";
    m["Ctrl+PageUp"] = "prevTab";
    m["Alt+D"] = "focusAddress";
    m["F6"] = "focusAddress";
    // A combination from the table replaces a built-in one of the same spelling; the other
    // built-ins stay. If two actions claim the same combination, the one later in the table's key
    // order wins.
    for (const auto& [action, keys] : table) {
        for (std::string& combination : split_shortcut_keys(keys)) {
            m[std::move(combination)] = action;
        }
    }
    return m;
}

// Splits at commas, trims spaces and drops blank pieces: "Ctrl+T, Ctrl+,,F6" gives "Ctrl+T",
// "Ctrl+," and "F6".
std::vector<std::string> split_shortcut_keys(std::string_view keys) {
    std::vector<std::string> out;
    auto take = [&out](std::string_view piece) {
        const size_t b = piece.find_first_not_of(' ');
        if (b != std::string_view::npos) {
            out.emplace_back(piece.substr(b, piece.find_last_not_of(' ') - b + 1));
        }
    };
    size_t start = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        // "Ctrl+," names the comma key: a comma right after "+" is the combination's own.
        if (keys[i] == ',' && (i == 0 || keys[i - 1] != '+')) {
            take(keys.substr(start, i - start));
            start = i + 1;
        }
    }
    // The last piece has no comma after it. When the text ends in a separator, start equals the
    // size and the empty rest is dropped.
    take(keys.substr(start));
    return out;
}

}  // namespace browser
