/*
 * Checks CentredFrame. The frame is centred on the reference rectangle, then moved to lie inside
 * the work area, and limited to that area's size when it is larger.
 */
#include "platform/core/form_position.h"

#include <gtest/gtest.h>

namespace {

TEST(FormPosition, CentredOnTheReferenceThenKeptInTheWorkArea)
{
    const QRect work(0, 30, 1400, 870);  // a panel above
    struct Case {
        const char* name;
        QSize size;
        QRect reference;
        QRect expected;
    };
    // For the work area: (1400 - 578) / 2 = 411 across, and 30 + (870 - 495) / 2 = 217.5 down, cut
    // to 217.
    const Case cases[] = {
        {"centred on the owner", {300, 200}, {100, 100, 900, 600}, {400, 300, 300, 200}},
        {"centred on the work area", {578, 495}, work, {411, 217, 578, 495}},
        {"an owner near the right edge: moved in", {600, 400}, {1200, 300, 400, 300}, {800, 250, 600, 400}},
        {"an owner above the work area: moved down", {300, 200}, {0, -200, 300, 200}, {0, 30, 300, 200}},
        {"larger than the work area: shrunk to it", {1250, 760}, {0, 30, 700, 435}, {0, 30, 1250, 760}},
        {"wider and taller: the whole work area", {1600, 1000}, {100, 100, 500, 500}, work},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CentredFrame(c.size, c.reference, work), c.expected) << c.name;
}

}  // namespace
