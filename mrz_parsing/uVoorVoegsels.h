// Surname prefixes (Dutch "voorvoegsels" and their neighbours in other
// languages), lower case, in the order the prefix split walks them.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace lintara {

inline constexpr std::size_t kVoorVoegselCount = 167;

// The prefix table; "s" and "t" occur twice, which the longest-match walk
// does not notice.
std::span<const std::string_view> voorVoegsels();

}  // namespace lintara
