#pragma once
// The doors package (a stand-in): only the door sounds other packages play.
namespace doors {

inline constexpr const char* kDoorOpenSound = "doors_door_open";
inline constexpr const char* kDoorCloseSound = "doors_door_close";

}  // namespace doors
