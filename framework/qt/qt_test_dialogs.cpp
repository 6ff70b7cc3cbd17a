// The file dialogs' answers for end-to-end tests, which cannot click in a native dialog.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/file.h"
#include "base/json.h"
#include "framework/qt/qt_internal.h"

namespace fw::qt {

namespace {

// Answers a file dialog from JSON lines in the test folder, so no native dialog has to open.
// scripted_dialog appends the question to asked.jsonl, lets answer_of turn the first line of that
// kind in answers.jsonl into picked paths, then writes the file back without that line, so
// successive dialogs use up successive answers. An outer nullopt means scripting is off; a
// ScriptedAnswer without `picked` means cancelled.
base::Json asked_record(const std::string& kind, const DialogOptions& o) {
    base::Json filters = base::Json::array();
    for (const auto& f : o.filters) {
        filters.push_back({{"name", f.name}, {"extensions", f.extensions}});
    }
    return {{"kind", kind},       {"title", o.title},         {"defaultPath", o.default_path},
            {"filters", filters}, {"directory", o.directory}, {"multiple", o.multiple}};
}

// The picked paths of one answer line, or the reason it is not one.
std::optional<ScriptedAnswer> answer_of(const std::string& kind, const base::Json& value,
                                        std::string& why) {
    // Null is a valid cancel and gives a result with `picked` unset; nullopt is kept for malformed
    // values, with the reason in `why`.
    if (value.is_null()) {
        return ScriptedAnswer{};
    }
    if (kind == "save" && value.is_string()) {
        return ScriptedAnswer{std::vector<std::string>{value.get<std::string>()}};
    }
    if (kind == "open" && value.is_array()) {
        std::vector<std::string> picked;
        for (const auto& p : value) {
            if (!p.is_string()) {
                why = "every picked path must be a text";
                return std::nullopt;
            }
            picked.push_back(p.get<std::string>());
        }
        return ScriptedAnswer{std::move(picked)};
    }
    why = kind == "open" ? "an open answer is a list of paths or null"
                         : "a save answer is a path or null";
    return std::nullopt;
}

}  // namespace

std::optional<ScriptedAnswer> scripted_dialog(const std::string& kind,
                                              const DialogOptions& options) {
    const char* folder_env = std::getenv("VYRE_TEST_DIALOGS");
    if (!folder_env || !*folder_env) {
        return std::nullopt;
    }
    const std::filesystem::path folder(folder_env);
    {
        // The block closes the stream, so the question is recorded before any answer is looked up.
        std::ofstream asked(folder / "asked.jsonl", std::ios::app);
        asked << base::dump_compact(asked_record(kind, options)) << "\n";
    }
    const auto answers_path = folder / "answers.jsonl";
    auto text = base::read_file(answers_path);
    if (!text) {
        return ScriptedAnswer{};
    }
    std::istringstream lines(*text);
    std::string line;
    std::string rest;
    std::optional<ScriptedAnswer> answer;
    while (std::getline(lines, line)) {
        // One line is consumed per dialog. For "open" with the lines {"save": "a"}, {"open":
        // ["b"]}, {"open": null}, the second is taken and the others go to `rest` in order.
        if (!answer && !line.empty()) {
            auto json = base::parse_file_json(line);
            if (json && json->is_object() && json->size() == 1 && json->contains(kind)) {
                std::string why;
                answer = answer_of(kind, json->at(kind), why);
                if (!answer) {
                    std::fprintf(stderr, "%s: %s; the dialog is cancelled\n", answers_path.c_str(),
                                 why.c_str());
                    // A malformed answer counts as found, so its line is dropped too and the next
                    // dialog does not meet it again.
                    answer = ScriptedAnswer{};
                }
                continue;
            }
        }
        rest += line + "\n";
    }
    if (answer) {
        if (auto written = base::write_file_atomic(answers_path, rest); !written) {
            std::fprintf(stderr, "%s\n", written.error().c_str());
        }
    }
    return answer.value_or(ScriptedAnswer{});
}

}  // namespace fw::qt
