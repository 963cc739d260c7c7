#include "platform/packages/doors/doors.hpp"

#include "engine/packages.hpp"

namespace doors {

namespace {

// Present for the packages that ask whether doors are there; it registers nothing.
const engine::PackageRegistration registration{{.name = "doors", .dir = "platform/packages/doors", .load = [](engine::Game&) {}}};

}  // namespace

}  // namespace doors
