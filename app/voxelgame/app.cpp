#include "app/voxelgame/app.hpp"

#include <iostream>

#include "engine/game.hpp"

namespace voxelgame {

int main(int argc, char** argv) {
    engine::Game game;
    game.run(10.0);
    std::cout << "voxelgame: stepped an empty world for " << game.game_time() << " s of game time\n";
    return 0;
}

}  // namespace voxelgame
