// The camera as five numbers: what --camera reads and refuses, how F3 writes
// it, and that what is written reads back as the same place.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "client/cameraplacement.h"

namespace {

void expectPlacement(const CameraPlacement& got, const CameraPlacement& want, float tolerance) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
    EXPECT_NEAR(got.yaw, want.yaw, tolerance);
    EXPECT_NEAR(got.pitch, want.pitch, tolerance);
}

TEST(CameraPlacement, ReadsFiveFiniteNumbers) {
    const struct {
        const char* text;
        CameraPlacement want;
    } cases[] = {
        {"120.5,-64,88,90,-15", {120.5f, -64, 88, 90, -15}},
        {"0,0,0,0,0", {}},
        {"-1e3,.25,+3,720,-90", {-1000, 0.25f, 3, 720, -90}},
        {"3e38,-3e38,1e-50,0.0001,-0", {3e38f, -3e38f, 0, 0.0001f, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CameraPlacement got;
        ASSERT_TRUE(parseCameraPlacement(c.text, got));
        expectPlacement(got, c.want, 0.0f);
    }
}

TEST(CameraPlacement, RefusesAnythingElseAndLeavesTheValueAlone) {
    const char* const refused[] = {
        "",                   // nothing
        "1,2,3,4",            // four
        "1,2,3,4,5,6",        // six
        "1,2,3,4,5,",         // a sixth, empty
        ",1,2,3,4",           // an empty first
        "1,,3,4,5",           // an empty middle
        "1,2,x,4,5",          // not a number
        "1,2,3,4,5deg",       // something after a number
        "1;2;3;4;5",          // another separator
        "1, 2,3,4,5",         // a blank before a number
        "1 ,2,3,4,5",         // a blank after one
        "nan,0,0,0,0",        // not finite
        "0,inf,0,0,0",
        "0,0,-infinity,0,0",
        "0,0,0,1e999,0",      // beyond a double
        "0,0,0,0,1e39",       // beyond a float
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        CameraPlacement kept{1, 2, 3, 4, 5};
        EXPECT_FALSE(parseCameraPlacement(text, kept));
        expectPlacement(kept, {1, 2, 3, 4, 5}, 0.0f);
    }
}

TEST(CameraPlacement, WritesShortDecimalsWithoutExponentOrNegativeZero) {
    const struct {
        CameraPlacement placement;
        const char* text;
    } cases[] = {
        {{120.5f, -64, 88, 90, -15}, "120.5,-64,88,90,-15"},
        {{0.1f, -0.0f, -0.0001f, 1e-7f, 359.9999f}, "0.1,0,0,0,360"},
        {{1.23456f, -2.0006f, 100, 123456.789f, -180}, "1.235,-2.001,100,123456.789,-180"},
        {{1e20f, 0, 0, 0, 0}, "100000002004087734272,0,0,0,0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatCameraPlacement(c.placement), c.text);
    }
}

TEST(CameraPlacement, WhatIsWrittenReadsBackAsTheSamePlace) {
    const CameraPlacement placements[] = {
        {120.5f, -64, 88, 90, -15},
        {-3021.4567f, 17.0001f, 0.0004f, 359.9996f, 89.9999f},
        {65535.99f, -65535.99f, 12345.678f, 0.0004f, -179.9994f},
        {3.4e38f, -3.4e38f, 1e-30f, 271.123456f, 0.333333f},
    };
    for (const CameraPlacement& p : placements) {
        const std::string text = formatCameraPlacement(p);
        SCOPED_TRACE(text);
        CameraPlacement back;
        ASSERT_TRUE(parseCameraPlacement(text, back));
        // Within the written precision (and a float's, for the huge ones)...
        const auto close = [](float got, float want) {
            EXPECT_LE(std::fabs(got - want), std::max(0.0005f, std::fabs(want) * 1e-7f)) << got << " " << want;
        };
        close(back.x, p.x);
        close(back.y, p.y);
        close(back.z, p.z);
        close(back.yaw, p.yaw);
        close(back.pitch, p.pitch);
        // ... and written again the same, however often it goes round.
        EXPECT_EQ(formatCameraPlacement(back), text);
    }
}

}  // namespace
