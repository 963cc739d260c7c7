#pragma once
// The voxelgame program: the start screen and a world's console in the terminal, or a headless
// run of a world.
#include <filesystem>
#include <iosfwd>
#include <optional>

namespace voxelgame {

// The program's entry: the command line (see --help).
int main(int argc, char** argv);

class LogFile;

// The start screen, read from `in`: its buttons as numbered choices; a play button opens its
// world at the console. "quit" at the start screen, or the end of input anywhere, ends it (a
// world open then is saved). `log`, when given, is the program's log file: each world played is a
// session of it, and its report ends the session. Returns the exit code.
int start_screen(const std::filesystem::path& data_dir, std::istream& in, std::ostream& out,
                 LogFile* log = nullptr);

// Ctrl-C and termination: the next read or step sees it, and the program saves and ends.
void install_interrupt_handlers();
bool interrupted();

}  // namespace voxelgame
