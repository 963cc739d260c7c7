#include "engine/registry.hpp"

namespace engine {

Registry::Registry() {}

}  // namespace engine
