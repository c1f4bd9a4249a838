// The items a level places (weapons, ammunition, armour, health, power-ups,
// holdables, flags) and the game's models they are drawn with: our own
// table, written from the model names the free game's archives hold. An
// item's models are drawn at its "origin", all items turning together about
// the vertical axis, one turn every kItemTurnSeconds of the viewer's clock,
// weapons kWeaponScale times larger, as players see them in the game.
#pragma once

#include <string>
#include <vector>

constexpr float kItemTurnSeconds = 2.048f;
constexpr float kWeaponScale = 1.5f;

// The model paths of an item's classname (one or two: a health item is a
// cross inside a sphere); empty for anything that is not an item we draw.
const std::vector<std::string>& itemModels(const std::string& classname);

inline bool isWeapon(const std::string& classname) { return classname.rfind("weapon_", 0) == 0; }
