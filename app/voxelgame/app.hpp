#pragma once

namespace voxelgame {

// The program's entry: the start screen and console, or a headless run.
int main(int argc, char** argv);

}  // namespace voxelgame
