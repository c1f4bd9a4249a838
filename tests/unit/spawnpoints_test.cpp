// Spawn points from entity text: deathmatch starts in file order, then
// single-player starts, then the other player starts; missing values
// default, damaged text stops reading. The tour visits exactly the player
// starts the "Entities:" line counts and the entity view shows green.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bsp/levelentities.h"
#include "bsp/spawnpoints.h"

namespace {

// %g drops trailing zeros, so 8.5 stays 8.5 and 270 prints without a fraction: the second start in
// the "order" result reads "(-7 8.5 -40 @270)".
std::string describe(const std::vector<SpawnPoint>& spawns) {
    std::string out;
    char buffer[96];
    for (const SpawnPoint& s : spawns) {
        std::snprintf(buffer, sizeof buffer, "(%g %g %g @%g)", s.origin.x, s.origin.y, s.origin.z, s.angle);
        out += buffer;
    }
    return out;
}

// An entity counts only once its closing brace has been read, so a missing brace loses that entity
// and what follows, while entities closed before the damage are kept. The class can be judged only
// after the whole entity is read, since "origin" may come before "classname". Numbers are read up
// to the first unreadable one: "12 x 3" gives 12 0 0, and the angle "north" gives 0.
TEST(SpawnPoints, DeathmatchStartsComeFirstInFileOrder) {
    const struct {
        const char* what;
        const char* text;
        const char* expected;
    } cases[] = {
        {"none", "{ \"classname\" \"worldspawn\" \"message\" \"x\" }", ""},
        {"empty text", "", ""},
        {"order",
         "{ \"classname\" \"worldspawn\" }\n"
         "{ \"classname\" \"info_player_start\" \"origin\" \"1 2 3\" \"angle\" \"45\" }\n"
         "{ \"origin\" \"4 5 6\" \"classname\" \"info_player_deathmatch\" }\n"
         "{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"-7 8.5 -40\"\n\"angle\" \"270\"\n}\n",
         "(4 5 6 @0)(-7 8.5 -40 @270)(1 2 3 @45)"},
        {"missing and unreadable values",
         "{ \"classname\" \"info_player_deathmatch\" }"
         "{ \"classname\" \"info_player_deathmatch\" \"origin\" \"12 x 3\" \"angle\" \"north\" }",
         "(0 0 0 @0)(12 0 0 @0)"},
        {"other classes and keys are ignored",
         "{ \"classname\" \"light\" \"origin\" \"1 1 1\" }{ \"classname\" \"info_player_deathmatchx\" }", ""},
        {"an unclosed quote ends the reading",
         "{ \"classname\" \"info_player_deathmatch\" }{ \"classname\" \"info_player_start }", "(0 0 0 @0)"},
        {"a missing brace ends the reading",
         "{ \"classname\" \"info_player_deathmatch\" \"origin\" \"1 2 3\" "
         "{ \"classname\" \"info_player_deathmatch\" }",
         ""},
        {"text after the last entity", "{ \"classname\" \"info_player_start\" } trailing", "(0 0 0 @0)"},
        {"a key without a value ends the reading",
         "{ \"classname\" \"info_player_deathmatch\" \"origin\" \"1 2 3\" }"
         "{ \"classname\" \"info_player_deathmatch\" \"angle\" }{ \"classname\" \"info_player_deathmatch\" }",
         "(1 2 3 @0)"},
    };
    for (const auto& c : cases) EXPECT_EQ(describe(spawnPoints(c.text)), c.expected) << c.what;
}

// The exact class name decides: info_player_intermission and info_player_dd count, whereas
// info_player_deathmatchx, team_CTF_redspawn and the capitalised Info_Player_Start do not. Within
// each of the three groups file order is kept, so the intermission at 9 9 9 precedes the dd at 8 8
// 8.
TEST(SpawnPoints, TheTourVisitsEveryPlayerStartTheEntityViewCounts) {
    const std::string text =
        "{ \"classname\" \"worldspawn\" }"
        "{ \"classname\" \"info_player_intermission\" \"origin\" \"9 9 9\" \"angle\" \"90\" }"
        "{ \"classname\" \"info_player_dd\" \"origin\" \"8 8 8\" }"
        "{ \"classname\" \"info_player_start\" \"origin\" \"7 7 7\" }"
        "{ \"classname\" \"info_player_deathmatch\" \"origin\" \"6 6 6\" }"
        "{ \"classname\" \"info_player_deathmatchx\" \"origin\" \"5 5 5\" }"
        "{ \"classname\" \"team_CTF_redspawn\" \"origin\" \"4 4 4\" }"
        "{ \"classname\" \"info_player_deathmatch\" }"
        "{ \"classname\" \"Info_Player_Start\" \"origin\" \"3 3 3\" }";
    EXPECT_EQ(describe(spawnPoints(text)), "(6 6 6 @0)(0 0 0 @0)(7 7 7 @0)(9 9 9 @90)(8 8 8 @0)");
    const LevelEntities entities = readLevelEntities(text);
    // Both readers parse the same text and must agree on five starts. The deathmatch start without
    // an origin counts here and is toured at 0 0 0, though it adds no marker.
    EXPECT_EQ(entities.playerStarts, 5);
    int green = 0;
    for (const EntityMarker& marker : entities.markers) green += marker.kind == EntityKind::PlayerStart;
    EXPECT_EQ(green, 4);  // the one without an origin has no box
}

}  // namespace
