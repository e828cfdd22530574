#pragma once
// The game client's file name in the install folder, shared by the plain game
// start, the update and the twin client.
namespace valmorin {

inline constexpr char GAME_EXECUTABLE_NAME[] = "Dofus Retro.exe";

}  // namespace valmorin
