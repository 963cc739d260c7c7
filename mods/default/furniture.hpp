#pragma once
// Signs, ladders and fences; the torch and furnace come with them.
#include <string>
#include <string_view>

namespace default_ {

// A player's text for a log line: control characters become blanks, so a line break in it
// cannot fake a second log line.
std::string one_line(std::string_view text);

}  // namespace default_
