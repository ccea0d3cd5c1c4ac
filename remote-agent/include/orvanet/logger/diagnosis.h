#pragma once

// Structure checks of diagnosis codes and their texts, and the journal
// priority that follows from a main code's class.

#include <string>
#include <string_view>
#include <utility>

#include "orvanet/errors/error.h"

namespace orvanet::diagnosis {

using Priority = int;
inline constexpr Priority kPriorityError = 3;
inline constexpr Priority kPriorityWarning = 4;
inline constexpr Priority kPriorityMessage = 6;

inline constexpr int kMainTitleLimit = 60;
inline constexpr int kDetailedTitleLimit = 250;

// Priority of the class; 3 together with the error when the code is invalid.
std::pair<Priority, errors::Error> AnalyzeMainDiagnosisCode(std::string_view code);
errors::Error AnalyzeDetailedDiagnosisCode(std::string_view code);
errors::Error ValidateMainDiagnosisText(std::string_view text);
errors::Error ValidateDetailedDiagnosisText(std::string_view text);

// Characters of a text: UTF-8 code points, every byte that is not part of a
// valid sequence counting as one.
size_t CharCount(std::string_view text);
// White space removed at both ends.
std::string_view Trim(std::string_view text);
// Trimmed and, when longer than `limit` characters, its first `limit`
// characters with every broken byte replaced by U+FFFD. `cut` tells whether
// it was cut; `length` is the trimmed text's character count.
std::string Cut(std::string_view text, size_t limit, bool& cut, size_t& length);

}  // namespace orvanet::diagnosis
