#pragma once
// The stand-in's elevation prompt: what the user answers when a program asks for administrator
// rights through the "runas" verb, and every prompt shown.
#include <string>
#include <vector>

#include "base/json.h"

namespace win::sim {

// Whether the user accepts the next prompts (accepted until set).
void set_runas_answer(bool accept);
// Every prompt shown, in every process: {"file", "params", "accepted"}.
std::vector<base::Json> runas_prompts();

namespace detail {
// Shows the prompt for starting file with params: records it and answers the user's choice.
bool runas_prompt(const std::string& file, const std::string& params);
}  // namespace detail

}  // namespace win::sim
