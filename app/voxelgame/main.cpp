/*
 * Passes the command line to voxelgame::main and returns its result.
 */
#include "app/voxelgame/app.hpp"

int main(int argc, char** argv) { return voxelgame::main(argc, argv); }
