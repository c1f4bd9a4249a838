/*
 * Looks up which md3 models an item entity is drawn with, by its classname. The pairs live in one
 * constant map that is built on the first lookup and shared by later ones. A lookup searches that
 * map and hands back a reference, either into the map or to one shared empty list, so callers get
 * no copy and must not change what they receive.
 */
#include "bsp/items.h"

#include <map>

namespace {

// Being local to the function, the map is built when first asked for, so a lookup made while other
// globals are still being constructed finds it ready. Keys must differ: of two entries with the
// same classname the map keeps just one, without an error.
const std::map<std::string, std::vector<std::string>>& table() {
    static const std::map<std::string, std::vector<std::string>> items = {
        {"weapon_gauntlet", {"models/weapons2/gauntlet/gauntlet.md3"}},
        {"weapon_machinegun", {"models/weapons2/machinegun/machinegun.md3"}},
        {"weapon_shotgun", {"models/weapons2/shotgun/shotgun.md3"}},
        {"weapon_grenadelauncher", {"models/weapons2/grenadel/grenadel.md3"}},
        {"weapon_rocketlauncher", {"models/weapons2/rocketl/rocketl.md3"}},
        {"weapon_lightning", {"models/weapons2/lightning/lightning.md3"}},
        {"weapon_railgun", {"models/weapons2/railgun/railgun.md3"}},
        {"weapon_plasmagun", {"models/weapons2/plasma/plasma.md3"}},
        {"weapon_bfg", {"models/weapons2/bfg/bfg.md3"}},
        {"weapon_grapplinghook", {"models/weapons2/grapple/grapple.md3"}},
        {"weapon_nailgun", {"models/weapons/nailgun/nailgun.md3"}},
        {"weapon_prox_launcher", {"models/weapons/proxmine/proxmine.md3"}},
        {"weapon_chaingun", {"models/weapons/vulcan/vulcan.md3"}},
        {"ammo_bullets", {"models/powerups/ammo/machinegunam.md3"}},
        {"ammo_shells", {"models/powerups/ammo/shotgunam.md3"}},
        {"ammo_grenades", {"models/powerups/ammo/grenadeam.md3"}},
        {"ammo_cells", {"models/powerups/ammo/plasmaam.md3"}},
        {"ammo_lightning", {"models/powerups/ammo/lightningam.md3"}},
        {"ammo_rockets", {"models/powerups/ammo/rocketam.md3"}},
        {"ammo_slugs", {"models/powerups/ammo/railgunam.md3"}},
        {"ammo_bfg", {"models/powerups/ammo/bfgam.md3"}},
        {"ammo_nails", {"models/powerups/ammo/nailgunam.md3"}},
        {"ammo_mines", {"models/powerups/ammo/proxmineam.md3"}},
        {"ammo_belt", {"models/powerups/ammo/chaingunam.md3"}},
        {"item_armor_shard", {"models/powerups/armor/shard.md3"}},
        {"item_armor_combat", {"models/powerups/armor/armor_yel.md3"}},
        {"item_armor_body", {"models/powerups/armor/armor_red.md3"}},
        {"item_health_small", {"models/powerups/health/small_cross.md3", "models/powerups/health/small_sphere.md3"}},
        {"item_health", {"models/powerups/health/medium_cross.md3", "models/powerups/health/medium_sphere.md3"}},
        {"item_health_large", {"models/powerups/health/large_cross.md3", "models/powerups/health/large_sphere.md3"}},
        {"item_health_mega", {"models/powerups/health/mega_cross.md3", "models/powerups/health/mega_sphere.md3"}},
        {"item_quad", {"models/powerups/instant/quad.md3", "models/powerups/instant/quad_ring.md3"}},
        {"item_enviro", {"models/powerups/instant/enviro.md3", "models/powerups/instant/enviro_ring.md3"}},
        {"item_haste", {"models/powerups/instant/haste.md3", "models/powerups/instant/haste_ring.md3"}},
        {"item_invis", {"models/powerups/instant/invis.md3"}},  // no ring: the game has none
        {"item_regen", {"models/powerups/instant/regen.md3", "models/powerups/instant/regen_ring.md3"}},
        {"item_flight", {"models/powerups/instant/flight.md3", "models/powerups/instant/flight_ring.md3"}},
        {"item_scout", {"models/powerups/scout.md3"}},
        {"item_guard", {"models/powerups/guard.md3"}},
        {"item_doubler", {"models/powerups/doubler.md3"}},
        {"item_ammoregen", {"models/powerups/ammo.md3"}},
        {"holdable_teleporter", {"models/powerups/holdable/teleporter.md3"}},
        {"holdable_medkit", {"models/powerups/holdable/medkit.md3"}},
        {"holdable_kamikaze", {"models/powerups/kamikazi.md3"}},
        {"holdable_portal", {"models/powerups/holdable/porter.md3"}},
        {"holdable_invulnerability", {"models/powerups/holdable/invulnerability.md3"}},
        {"team_CTF_redflag", {"models/flags/r_flag.md3"}},
        {"team_CTF_blueflag", {"models/flags/b_flag.md3"}},
        {"team_CTF_neutralflag", {"models/flags/n_flag.md3"}},
    };
    return items;
}

}  // namespace

// The match is exact and minds case: "item_health" gives the medium cross, then the medium sphere,
// and not the models of "item_health_small", while "team_ctf_redflag" finds nothing. The reference
// stays good until statics are destroyed at program exit, so it may be kept between frames.
const std::vector<std::string>& itemModels(const std::string& classname) {
    // Static because the function returns a reference: a plain local would be gone before the
    // caller could read it.
    static const std::vector<std::string> none;
    const auto found = table().find(classname);
    // Both arms are const lvalues of one type, so the choice yields the list itself; a temporary
    // in either place would make it a copy and leave the caller a dangling reference.
    return found == table().end() ? none : found->second;
}
