// The one entity reader: what a text's entities hold, where damage stops the
// reading, the limits that bound its memory, and the number helpers' strict
// reading of a value (all of it, finite, or nothing written).
#include <gtest/gtest.h>

#include <string>

#include "bsp/entities.h"

namespace {

// An entity's pairs as k=v;k=v, entities separated by " | ".
std::string describe(const EntityText& read) {
    std::string out;
    for (const Entity& entity : read.entities) {
        // The separator is added only once there is some text, so an empty entity between two
        // others shows as nothing between two separators, while one at the very start leaves no
        // mark.
        if (!out.empty()) out += " | ";
        std::string pairs;
        for (const auto& kv : entity.keys) pairs += (pairs.empty() ? "" : ";") + kv.first + "=" + kv.second;
        out += pairs;
    }
    return out;
}

TEST(Entities, ReadInFileOrderUntilTheFirstDamage) {
    // damageAt is an offset in bytes from the start of the text. The sound entity {"a" "1"} takes
    // bytes 0 to 8, so the next one opens at 9; with "classname" in bytes 10 to 20 and a blank at
    // 21, the brace found in place of a value is at 22. An entity that was not closed properly is
    // dropped whole, and those before it are kept.
    const struct {
        const char* what;
        std::string text;
        const char* entities;
        bool damaged;
        size_t damageAt;
    } cases[] = {
        {"empty text", "", "", false, 0},
        {"blanks only", " \r\n\t", "", false, 0},
        {"pairs in order, braces inside values, an empty entity",
         "{\n\"classname\" \"worldspawn\"\n\"message\" \"a { b } c\"\n}\n{}{\"\"\"x\"}", "classname=worldspawn;message=a { b } c |  | =x",
         false, 0},
        {"a key given twice is kept twice", "{\"a\" \"1\" \"a\" \"2\"}", "a=1;a=2", false, 0},
        {"a key without a value: at the brace", "{\"a\" \"1\"}{\"classname\" }", "a=1", true, 22},
        {"a key without a value: at the end", "{\"a\" \"1\"}{\"classname\"", "a=1", true, 21},
        {"a value never closed: its quote", "{\"a\" \"1\"}{\"a\" \"1 2", "a=1", true, 14},
        {"a key never closed: its quote", "{\"a\" \"1\"}\n{ \"a", "a=1", true, 12},
        {"no closing brace: the end", "{\"a\" \"1\"}{\"b\" \"2\"  ", "a=1", true, 19},
        {"an entity inside an entity", "{\"a\" \"1\" {\"b\" \"2\"}}", "", true, 9},
        {"stray text between entities", "{\"a\" \"1\"} x {\"b\" \"2\"}", "a=1", true, 10},
        {"a form feed is not white space", "{\"a\" \"1\"}\f{\"b\" \"2\"}", "a=1", true, 9},
    };
    for (const auto& c : cases) {
        const EntityText read = readEntities(c.text);
        EXPECT_EQ(describe(read), c.entities) << c.what;
        EXPECT_EQ(read.damaged, c.damaged) << c.what;
        // The offset has a meaning only for a damaged text; the 0 in the sound rows is a filler
        // and is not compared.
        if (c.damaged) {
            EXPECT_EQ(read.damageAt, c.damageAt) << c.what;
        }
    }
}

TEST(Entities, FindGivesTheFirstPairOfAKey) {
    const EntityText read =
        readEntities("{\"Classname\" \"x\" \"origin\" \"1 2 3\" \"origin\" \"4 5 6\"}{\"classname\" \"light\"}");
    ASSERT_EQ(read.entities.size(), 2u);
    const Entity& first = read.entities[0];
    ASSERT_NE(first.find("origin"), nullptr);
    EXPECT_EQ(*first.find("origin"), "1 2 3");
    EXPECT_EQ(first.find("classname"), nullptr);  // keys match exactly, case too
    // Without the key, classname() gives an empty string, where find() gives null.
    EXPECT_EQ(first.classname(), "");
    EXPECT_EQ(read.entities[1].classname(), "light");
}

// Far more than any level has, so a text of empty entities or empty pairs
// cannot make the reader hold many times its own size.
TEST(Entities, LimitsStopTheReadingAsDamage) {
    std::string empties;
    // The loop runs to kMaxEntities inclusive, one entity too many. Each is two bytes long, so the
    // first one over the limit starts at 2 * kMaxEntities.
    for (size_t i = 0; i <= kMaxEntities; ++i) empties += "{}";
    EntityText read = readEntities(empties);
    EXPECT_EQ(read.entities.size(), kMaxEntities);
    EXPECT_TRUE(read.damaged);
    EXPECT_EQ(read.damageAt, 2 * kMaxEntities);

    std::string pairs = "{";
    // Each pass adds an empty key and an empty value, four bytes in all. The limit counts the
    // pairs of the whole text, not of one entity: the first entity uses it up exactly and is kept,
    // and the next is refused at its opening brace. With 1 byte for the brace, 4 for each pair, 1
    // for the closing brace and 1 for the newline, that is offset 4 * kMaxEntityKeys + 3.
    for (size_t i = 0; i < kMaxEntityKeys; ++i) pairs += "\"\"\"\"";
    pairs += "}\n{\"a\" \"b\"}";
    read = readEntities(pairs);
    ASSERT_EQ(read.entities.size(), 1u);
    EXPECT_EQ(read.entities[0].keys.size(), kMaxEntityKeys);
    EXPECT_TRUE(read.damaged);
    EXPECT_EQ(read.damageAt, 4 * kMaxEntityKeys + 3);
}

TEST(Entities, NumbersAreTheWholeValueAndFinite) {
    const float kUntouched = -99.0f;
    // The same value goes through all three helpers, and each row says which of them accept it.
    // 2147483647 is the largest int32_t; one more is still a float but no longer an int.
    const struct {
        const char* value;
        bool vec3;  // read as three numbers
        Vec3 expected;
        bool isFloat;  // read as one
        bool isInt;
    } cases[] = {
        {"1 2 3", true, Vec3(1, 2, 3), false, false},
        {" -4.5\t0\n1e2 ", true, Vec3(-4.5f, 0, 100), false, false},
        {"7 8", false, {}, false, false},
        {"1 2 3 4", false, {}, false, false},
        {"1 2 3x", false, {}, false, false},
        {"1-2 3", false, {}, false, false},
        {"nan 0 0", false, {}, false, false},
        {"0 inf 0", false, {}, false, false},
        {"0 0 1e39", false, {}, false, false},  // beyond a float
        {"", false, {}, false, false},
        {"45", false, {}, true, true},
        {" 12 ", false, {}, true, true},
        {"-7", false, {}, true, true},
        {"1.5", false, {}, true, false},
        {"45 north", false, {}, false, false},
        {"north", false, {}, false, false},
        {"2147483647", false, {}, true, true},
        {"2147483648", false, {}, true, false},
        {"-2147483649", false, {}, true, false},
        {"\f1", false, {}, false, false},
    };
    for (const auto& c : cases) {
        Entity entity;
        entity.keys = {{"k", c.value}};
        // Filled with a number that no row contains, so that any write by a failed read shows up.
        Vec3 v(kUntouched, kUntouched, kUntouched);
        EXPECT_EQ(entityVec3(entity, "k", v), c.vec3) << c.value;
        // On failure all three parts must be untouched. "0 0 1e39" has two good numbers before the
        // bad one, so the helper may store nothing until the last is accepted.
        const Vec3 want = c.vec3 ? c.expected : Vec3(kUntouched, kUntouched, kUntouched);
        EXPECT_EQ(v.x, want.x) << c.value;
        EXPECT_EQ(v.y, want.y) << c.value;
        EXPECT_EQ(v.z, want.z) << c.value;
        float f = kUntouched;
        EXPECT_EQ(entityFloat(entity, "k", f), c.isFloat) << c.value;
        // On success the loop checks only the answer; the values themselves are compared after the
        // loop.
        if (!c.isFloat) {
            EXPECT_EQ(f, kUntouched) << c.value;
        }
        int32_t i = -99;
        EXPECT_EQ(entityInt(entity, "k", i), c.isInt) << c.value;
        if (!c.isInt) {
            EXPECT_EQ(i, -99) << c.value;
        }
    }
    // Read values, and a missing key is no number.
    Entity entity;
    // The lowest int32_t must be read without overflow, and -90.5 is exact as a float.
    entity.keys = {{"angle", "-90.5"}, {"spawnflags", "-2147483648"}};
    float angle = 0;
    int32_t flags = 0;
    Vec3 origin(1, 1, 1);
    EXPECT_TRUE(entityFloat(entity, "angle", angle));
    EXPECT_EQ(angle, -90.5f);
    EXPECT_TRUE(entityInt(entity, "spawnflags", flags));
    EXPECT_EQ(flags, INT32_MIN);
    EXPECT_FALSE(entityVec3(entity, "origin", origin));
    EXPECT_EQ(origin.x, 1.0f);
}

}  // namespace
