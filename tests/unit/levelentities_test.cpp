// The entity text read for the entity view: kinds and counts, the markers of
// entities with an origin, and text that is damaged, endless or huge read
// in one pass with a line's worth of report.
#include <gtest/gtest.h>

#include <string>

#include "bsp/levelentities.h"

namespace {

TEST(LevelEntities, KindsFollowTheClassnamePrefix) {
    // Player starts need one of the full names: "info_player_deathmatchx" begins with a known name
    // and is still Other. Lights and items go by how the name begins, which is why "lightJunior"
    // is a Light. An empty classname is Other.
    const struct {
        const char* classname;
        EntityKind kind;
    } cases[] = {
        {"info_player_deathmatch", EntityKind::PlayerStart},
        {"info_player_start", EntityKind::PlayerStart},
        {"info_player_intermission", EntityKind::PlayerStart},
        {"info_player_dd", EntityKind::PlayerStart},
        {"info_player_deathmatchx", EntityKind::Other},
        {"weapon_rocketlauncher", EntityKind::Item},
        {"ammo_rockets", EntityKind::Item},
        {"item_health_mega", EntityKind::Item},
        {"holdable_teleporter", EntityKind::Item},
        {"light", EntityKind::Light},
        {"lightJunior", EntityKind::Light},
        {"worldspawn", EntityKind::Other},
        {"info_notnull", EntityKind::Other},
        {"", EntityKind::Other},
    };
    for (const auto& c : cases) EXPECT_EQ(entityKind(c.classname), c.kind) << c.classname;
}

TEST(LevelEntities, EveryEntityCountedAndThoseWithAnOriginMarked) {
    // Seven entities in differing layouts. Braces inside a quoted value do not open or close an
    // entity, and the empty pair {} still counts as one. A bad origin costs an entity its marker
    // but not its place in the counts, so the shotgun and the armor make 2 items. In the last
    // entity the first classname and the first origin win, so it is a light at 5 5 5.
    const LevelEntities e = readLevelEntities(
        "{\n\"classname\" \"worldspawn\"\n\"message\" \"a { brace } in a value\"\n}\n"
        "{ \"origin\" \"1 2 3\" \"classname\" \"info_player_deathmatch\" }"
        "{\"classname\" \"light\" \"origin\" \"-4.5 0 1e2\"}\n"
        "{\"classname\" \"weapon_shotgun\" \"origin\" \"7 8\"}\n"   // two numbers: no marker
        "{\"classname\" \"item_armor_body\" \"origin\" \"nan 0 0\"}\n"  // not finite: no marker
        "{}\n"
        // A key given twice counts the first time, as for the spawn points.
        "{\"classname\" \"light\" \"classname\" \"info_player_start\" \"origin\" \"5 5 5\" \"origin\" \"x\"}");
    EXPECT_FALSE(e.damaged);
    EXPECT_EQ(e.count, 7);
    EXPECT_EQ(e.playerStarts, 1);
    EXPECT_EQ(e.items, 2);
    EXPECT_EQ(e.lights, 2);
    // Only the player start and the two lights have three finite numbers as origin. Markers keep
    // the order of the text, and this check guards the indexing below.
    ASSERT_EQ(e.markers.size(), 3u);
    EXPECT_EQ(e.markers[2].kind, EntityKind::Light);
    EXPECT_FLOAT_EQ(e.markers[2].origin.y, 5.0f);
    EXPECT_EQ(e.markers[0].kind, EntityKind::PlayerStart);
    EXPECT_FLOAT_EQ(e.markers[0].origin.z, 3.0f);
    EXPECT_EQ(e.markers[1].kind, EntityKind::Light);
    EXPECT_FLOAT_EQ(e.markers[1].origin.x, -4.5f);
    EXPECT_FLOAT_EQ(e.markers[1].origin.z, 100.0f);
    EXPECT_EQ(entitiesLine(e), "Entities: 7 (1 player starts, 2 items, 2 lights)");
}

TEST(LevelEntities, DamageStopsTheReadingAndKeepsWhatCameBefore) {
    const std::string light = "{\"classname\" \"light\" \"origin\" \"0 0 0\"}\n";
    // damageAt is a byte offset into the whole text, and the good light takes 39 bytes. An entity
    // never closed is reported at the end of the text (39 + 38 = 77), an endless string at its
    // opening quote (39 + 30 = 69), a missing value at the brace found in its place (39 + 12 =
    // 51), and stray text at its first byte (39).
    const struct {
        const char* name;
        std::string text;
        size_t damageAt;
    } cases[] = {
        {"no closing brace", light + "{\"classname\" \"light\" \"origin\" \"1 1 1\"\n", light.size() + 38},
        {"an endless string", light + "{\"classname\" \"light\" \"origin\" \"1 1 1", light.size() + 30},
        {"a key without a value", light + "{\"classname\"}", light.size() + 12},
        {"stray text", light + "classname light", light.size()},
    };
    for (const auto& c : cases) {
        const LevelEntities e = readLevelEntities(c.text);
        EXPECT_TRUE(e.damaged) << c.name;
        EXPECT_EQ(e.damageAt, c.damageAt) << c.name;
        // Only the closed entity counts. The broken one adds neither a count nor a marker, even in
        // the first row, where its classname and origin were already complete.
        EXPECT_EQ(e.count, 1) << c.name;
        EXPECT_EQ(e.markers.size(), 1u) << c.name;
        EXPECT_EQ(entitiesLine(e), "Entities: 1 (0 player starts, 0 items, 1 lights); text damaged at byte " +
                                       std::to_string(c.damageAt) + ", the rest ignored")
            << c.name;
    }
}

TEST(LevelEntities, HugeTextIsReadWhole) {
    std::string text;
    // Each item's x is its index, so the last marker can show that the reading got to the end.
    // Floats hold whole numbers of this size exactly.
    for (int i = 0; i < 100000; ++i)
        text += "{\"classname\" \"item_health\" \"origin\" \"" + std::to_string(i) + " 0 0\"}\n";
    // A key and a value of 1048576 bytes each must not be cut short or taken for damage, or the
    // classname after them would be lost and no light counted.
    const std::string big(size_t(1) << 20, 'k');
    text += "{\"" + big + "\" \"" + big + "\" \"classname\" \"light\"}\n";
    const LevelEntities e = readLevelEntities(text);
    EXPECT_FALSE(e.damaged);
    EXPECT_EQ(e.count, 100001);
    EXPECT_EQ(e.items, 100000);
    EXPECT_EQ(e.lights, 1);
    // One fewer than the entity count, because the light with the huge key has no origin.
    ASSERT_EQ(e.markers.size(), 100000u);
    EXPECT_FLOAT_EQ(e.markers.back().origin.x, 99999.0f);
}

}  // namespace
