#pragma once
// Signs, ladders and fences; the torch and furnace come with them.
#include <cstddef>
#include <string>
#include <string_view>

namespace default_ {

// Sign texts are kept to this many bytes, and log lines show at most kSignLogBytes of them.
inline constexpr size_t kSignTextBytes = 512;
inline constexpr size_t kSignLogBytes = 80;

// The text a sign keeps of what a player sent: control characters removed, cut to kSignTextBytes
// at a character boundary.
std::string clean_sign_text(std::string_view text);

}  // namespace default_
