// The view engine's geometry: trigonometric tables, fixed-point rules, view state,
// rotation and projection, and the shared-vertex tables.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

#include "tests/reference/dos_text.h"
#include "tests/reference/reference_searches.h"
#include "tests/test_support.h"
#include "viewer/model/model_text.h"
#include "viewer/view/fixed_point.h"
#include "viewer/view/projection.h"
#include "viewer/view/trig_tables.h"
#include "viewer/view/vertex_build.h"

namespace {

// What a frame's geometry reads and changes.
struct Geometry {
    Screen screen;
    Model model;
    // advanceView only reads these tables, so they must be built before the first frame.
    TrigTables trig;
    VertexTables vertices;
    ViewState view;
};

// The geometry of a 640x480 screen with built tables, for the given members.
Geometry& viewerWith(const std::vector<Member>& members) {
    // One object serves every call: a later call overwrites the geometry behind any reference
    // returned earlier, so a test must finish with one model before it asks for the next.
    static Geometry viewer;
    // Starts from fresh state, so no angle, drift or vertex of an earlier test carries over.
    viewer = Geometry{};
    viewer.screen.maxX = 639;
    viewer.screen.maxY = 479;
    viewer.model.members = members;
    viewer.model.memberCount = static_cast<int16_t>(members.size());
    // Each member owns two slots: member i starts at endpoint 2i and ends at 2i + 1. Both arrays
    // get their size here, before buildVertexTables and projectVertices work on them.
    viewer.vertices.endpointTable.assign(2 * members.size(), Endpoint{});
    viewer.vertices.projected.assign(2 * members.size(), ProjectedPoint{});
    buildTrigTables(viewer.trig);
    buildVertexTables(viewer.model, viewer.vertices);
    // The view depends on the screen size, so maxX and maxY must be set by now: 639 and 479 give
    // offsets of -319 and -239.
    resetView(viewer.view, viewer.screen);
    return viewer;
}

const ProjectedPoint& projectedOf(const Geometry& viewer, int endpoint) { return viewer.vertices.projected[endpoint]; }

}  // namespace

TEST(TrigTables, BuiltUnderExactSinglePrecisionArithmetic) {
    // The running angle's rounding decides entries: no fast math, no excess precision.
#ifdef __FAST_MATH__
    FAIL() << "built with fast math";
#endif
    // A value of 0 means float expressions are evaluated in float itself, not in a wider type that
    // would round later.
    EXPECT_EQ(FLT_EVAL_METHOD, 0);
    std::string flags = readFile(SOURCE_DIR "/CMakeLists.txt");
    EXPECT_NE(flags.find("-fno-fast-math"), std::string::npos);
    // A contracted multiply and add rounds once instead of twice, which could move an entry. The
    // compiler defines no macro checked here for it, so the test looks for the flag in the build
    // file's text.
    EXPECT_NE(flags.find("-ffp-contract=off"), std::string::npos);
    EXPECT_NE(flags.find("-mfpmath=sse"), std::string::npos);
}

TEST(TrigTables, HoldTheCheckedEntries) {
    TrigTables trig;
    EXPECT_EQ(buildTrigTables(trig), 360);
    struct Row {
        int index, cosine, sine;
    };
    // Entries are 1024 times the value plus 0.5, cut toward zero, so the two signs are not
    // symmetric: sine 1 is 17.87 + 0.5, giving 18, while cosine 91 is -17.87 + 0.5, giving -17.
    const Row rows[] = {
        // index  cos    sin
        {0, 1024, 0},       {1, 1024, 18},      {2, 1023, 36},     {45, 724, 724},     {89, 18, 1024},
        {90, 0, 1024},      {91, -17, 1024},    {179, -1023, 18},  {180, -1023, 0},    {181, -1023, -17},
        {269, -17, -1023},  {270, 0, -1023},    {271, 18, -1023},  {359, 1024, -17},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(trig.cosTable[row.index], row.cosine) << "cos " << row.index;
        EXPECT_EQ(trig.sinTable[row.index], row.sine) << "sin " << row.index;
    }
}

TEST(TrigTables, DifferFromExactDegreesInFourEntriesOnly) {
    TrigTables trig;
    buildTrigTables(trig);
    int cosOnes = 0, sinOnes = 0;
    std::vector<std::string> differences;
    for (int i = 0; i < 360; ++i) {
        double radians = i * 3.14159265358979323846 / 180;
        // The same rounding in double precision, with each angle computed afresh instead of
        // summed, so no error builds up from degree to degree.
        int exactCos = static_cast<int>(1024 * std::cos(radians) + 0.5);
        int exactSin = static_cast<int>(1024 * std::sin(radians) + 0.5);
        if (trig.cosTable[i] != exactCos) differences.push_back("cos " + std::to_string(i) + " " + std::to_string(trig.cosTable[i]));
        if (trig.sinTable[i] != exactSin) differences.push_back("sin " + std::to_string(i) + " " + std::to_string(trig.sinTable[i]));
        // The low bound is -1023 because -1024 + 0.5 is -1023.5, which is cut to -1023.
        EXPECT_GE(trig.cosTable[i], -1023);
        EXPECT_GE(trig.sinTable[i], -1023);
        EXPECT_LE(trig.cosTable[i], 1024);
        EXPECT_LE(trig.sinTable[i], 1024);
        cosOnes += trig.cosTable[i] == 1024;
        sinOnes += trig.sinTable[i] == 1024;
    }
    // These four lie so close to a whole number that a tiny angle error tips them: sine 156 is
    // 416.498 + 0.5 = 416.998, which cuts to 416, but the table holds 417. The list runs by rising
    // degree.
    EXPECT_EQ(differences, (std::vector<std::string>{"sin 156 417", "cos 246 -416", "cos 278 142", "sin 336 -416"}));
    // Cosine reaches 1024 at 359, 0 and 1 degrees, and sine at 89, 90 and 91. The drift rule
    // tested below rests on these three-degree windows.
    EXPECT_EQ(cosOnes, 3);
    EXPECT_EQ(sinOnes, 3);
}

TEST(FixedPoint, DivisionTruncatesAndClampAndAnglesWrap) {
    EXPECT_EQ(divide1024(1024), 1);
    EXPECT_EQ(divide1024(1023), 0);
    // Truncation goes toward zero. An arithmetic right shift by 10 would round down and give -1
    // here.
    EXPECT_EQ(divide1024(-1023), 0);
    EXPECT_EQ(divide1024(-1024), -1);
    EXPECT_EQ(divide1024(-1025), -1);

    struct Clamp {
        int32_t in;
        int16_t out;
    };
    for (Clamp c : {Clamp{32000, 32000}, {32001, 32000}, {-32001, -32000}, {0, 0}, {-32000, -32000}}) {
        EXPECT_EQ(clampView(c.in), c.out) << c.in;
    }

    struct Turn {
        int16_t angle, speed, result;
    };
    // 200 + 32700 wraps to -32636, whose remainder by 360 is -236.
    for (Turn t : {Turn{359, 1, 0}, {0, -1, 359}, {300, 100, 40}, {10, -375, 355}, {0, -720, 0}, {200, 32700, 124}}) {
        // A negative remainder gets 360 added: 10 - 375 is -365, the remainder is -5 and the
        // result 355. A remainder of 0, as for -720, stays 0.
        EXPECT_EQ(advanceAngle(t.angle, t.speed), t.result) << t.angle << " + " << t.speed;
    }

    // 33000 does not fit 16 bits and wraps to 33000 - 65536 = -32536.
    EXPECT_EQ(add16(32000, 1000), -32536);
    EXPECT_EQ(add16(-32768, -1), 32767);
    EXPECT_EQ(mul32(65536, 65536), 0);
    // The product -2147484672 is 1024 below the 32-bit minimum, so adding 2^32 gives 2147482624.
    EXPECT_EQ(shiftLeft10(-2097153), 2147482624);
}

TEST(Projection, FirstFrameOfTheWorkedExample) {
    // The four endpoints are the origin and one point 100 along each axis, so each axis of the
    // rotation shows up in a result of its own.
    Geometry& viewer = viewerWith({{0, 0, 0, 100, 0, 0}, {0, 100, 0, 0, 0, 100}});
    EXPECT_EQ(viewer.view.offsetX, -319);
    EXPECT_EQ(viewer.view.offsetY, -239);
    // The frame moves the view first and then projects with the rotation it returns, so the
    // expected points already include this frame's turn and drift.
    FrameRotation rotation = advanceView(viewer.view, viewer.trig);
    projectVertices(viewer.view, rotation, viewer.vertices);
    EXPECT_EQ(viewer.view.angleY, 359);
    EXPECT_EQ(viewer.view.angleX, 75);
    EXPECT_EQ(viewer.view.driftX, 1);
    EXPECT_EQ(viewer.view.driftZ, -260);

    struct Expected {
        int endpoint;
        int16_t x, y, depth;
    };
    // Depth is the rotated z without the drift: endpoint 2 has 100 x 989 / 1024 = 96.58, cut to
    // 96. The origin sits at Z -250, beyond the plane of scale one at -200, so its x shrinks from
    // 320 to 275.
    for (Expected e : {Expected{0, 275, 205, 0}, {1, 361, 205, 0}, {2, 378, 311, 96}, {3, 296, 133, 25}}) {
        const ProjectedPoint& p = projectedOf(viewer, e.endpoint);
        EXPECT_EQ(p.x, e.x) << e.endpoint;
        EXPECT_EQ(p.y, e.y) << e.endpoint;
        EXPECT_EQ(p.depth, e.depth) << e.endpoint;
    }
}

TEST(Projection, NearClipAndThePlaneOfScaleOne) {
    // With every angle and spin at 0, Z = z + 10 - 260: z 345 is Z 95, z 346 is Z 96, z 50 is Z -200.
    Geometry& viewer = viewerWith({{0, 0, 345, 0, 0, 346}, {0, 0, 50, 0, 0, 50}});
    viewer.view.angleX = 0;
    viewer.view.spinY = 0;
    projectVertices(viewer.view, advanceView(viewer.view, viewer.trig), viewer.vertices);
    // The expected x values need this: model x 0 plus drift 1 minus offset -319 makes 320.
    ASSERT_EQ(viewer.view.driftX, 1);
    const ProjectedPoint& nearest = projectedOf(viewer, 0);
    EXPECT_EQ(nearest.x, 320 + 320 * 59);  // F = -60416 = -59 x 1024
    EXPECT_EQ(nearest.y, 239 + 239 * 59);
    EXPECT_EQ(nearest.depth, 345);
    const ProjectedPoint& clipped = projectedOf(viewer, 1);
    // A clipped point gets the marker position -1000, 0, yet its depth is still stored.
    EXPECT_EQ(clipped.x, -1000);
    EXPECT_EQ(clipped.y, 0);
    EXPECT_EQ(clipped.depth, 346);
    const ProjectedPoint& onPlane = projectedOf(viewer, 2);
    // At Z -200 the scale is one, so the point keeps its unscaled place, 320 and 239.
    EXPECT_EQ(onPlane.x, 320);
    EXPECT_EQ(onPlane.y, 239);
}

TEST(Projection, DriftStepsFollowTheAngleRule) {
    TrigTables trig;
    buildTrigTables(trig);
    // True within one degree of the centre, around the circle; centre + 359 is one degree less
    // without going negative. This is the window in which a table holds 1024.
    auto near = [](int angle, int centre) { return angle == centre || angle == (centre + 1) % 360 || angle == (centre + 359) % 360; };
    // Angles 2, 88, 92 and 358 sit just outside the windows: their 1023 times 1, divided by 1024,
    // truncates to 0.
    const int angles[] = {0, 1, 2, 45, 88, 89, 90, 91, 92, 179, 180, 181, 269, 270, 271, 357, 358, 359};
    for (int y : angles) {
        for (int z : angles) {
            for (int x : angles) {
                FrameRotation r{trig.cosTable[y], trig.sinTable[y], trig.cosTable[z],
                                trig.sinTable[z], trig.cosTable[x], trig.sinTable[x]};
                // The point (1, 0, 0) yields the drift step of one frame. A component is nonzero
                // only when all its factors are 1024.
                Rotated step = rotatePoint(r, 1, 0, 0);
                int wantX = near(y, 0) && near(z, 0);
                // No table entry reaches -1024, so angles near 180 and 270 give 0 rather than -1.
                // The only negative step comes from the subtracted term, and the two terms exclude
                // each other because y cannot be near both 90 and 0.
                int wantY = (near(y, 90) && near(x, 0)) - (near(y, 0) && near(z, 90) && near(x, 90));
                int wantZ = (near(y, 90) && near(x, 90)) || (near(y, 0) && near(z, 90) && near(x, 0));
                ASSERT_EQ(step.x, wantX) << y << " " << z << " " << x;
                ASSERT_EQ(step.y, wantY) << y << " " << z << " " << x;
                ASSERT_EQ(step.z, wantZ) << y << " " << z << " " << x;
            }
        }
    }
}

TEST(Projection, FrameUpdateDriftsAndWrapsOffsets) {
    Geometry& viewer = viewerWith({{0, 0, 0, 10, 10, 10}});
    viewer.view.spinY = 0;
    // Turning about x leaves the x step alone, which depends on the y and z angles only, so driftX
    // still grows by one a frame.
    viewer.view.spinX = 7;
    for (int frame = 1; frame <= 5; ++frame) {
        advanceView(viewer.view, viewer.trig);
        EXPECT_EQ(viewer.view.driftX, frame);
    }
    EXPECT_EQ(viewer.view.angleX, (75 + 35) % 360);

    viewer.view.offsetX = 32000;
    viewer.view.moveX = 1000;
    viewer.view.offsetY = -32000;
    viewer.view.moveY = -1;
    advanceView(viewer.view, viewer.trig);
    EXPECT_EQ(viewer.view.offsetX, -32000);  // 32000 + 1000 wraps to -32536 before the clamp
    // -32000 - 1 is -32001, which fits 16 bits, so here the clamp alone holds the offset at its
    // limit.
    EXPECT_EQ(viewer.view.offsetY, -32000);
}

TEST(Projection, ExtremeModelsAndViewsWrapWithoutOverflow) {
    // The sanitizer build aborts on any signed overflow in these frames.
    std::vector<Member> members = {{32767, -32768, 32767, -32768, 32767, -32768},
                                   {-32768, -32768, -32768, 32767, 32767, 32767},
                                   {0, 0, -32768, 0, 0, 32767}};
    Geometry& viewer = viewerWith(members);
    const int16_t extremes[] = {-32000, -1, 0, 1, 32000};
    for (int16_t offset : extremes) {
        for (int16_t move : extremes) {
            viewer.view.offsetX = viewer.view.offsetY = viewer.view.offsetZ = offset;
            viewer.view.driftX = viewer.view.driftY = viewer.view.driftZ = offset;
            viewer.view.moveX = viewer.view.moveY = viewer.view.moveZ = move;
            // Setting bits 8, 4 and 1 keeps the spin from being 0: a move of 0 gives 13 and 32000
            // gives 32013, so the frames pass through changing angles.
            viewer.view.spinY = viewer.view.spinZ = viewer.view.spinX = static_cast<int16_t>(move | 13);
            for (int frame = 0; frame < 40; ++frame) projectVertices(viewer.view, advanceView(viewer.view, viewer.trig), viewer.vertices);
            EXPECT_GE(viewer.view.angleY, 0);
            EXPECT_LT(viewer.view.angleY, 360);
        }
    }
    // The eye and the screen plane are now 65535 apart, more than 16 bits can hold. Nothing is
    // compared afterwards; the frame just has to complete.
    viewer.view.eyeZ = 32767;
    viewer.view.screenZ = -32768;
    projectVertices(viewer.view, advanceView(viewer.view, viewer.trig), viewer.vertices);
}

TEST(VertexTables, TriangleSharesItsCorners) {
    Member n12{0, 0, 0, 5, 0, 0}, n23{5, 0, 0, 0, 5, 0}, n31{0, 5, 0, 0, 0, 0};
    Geometry& viewer = viewerWith({n12, n23, n31});
    const VertexTables& t = viewer.vertices;
    // A vertex is named by the first endpoint with its coordinates. Endpoint 2 repeats 1, 4
    // repeats 3 and 5 repeats 0, so only 0, 1 and 3 remain active.
    EXPECT_EQ((std::vector<int16_t>(t.startVertex, t.startVertex + 3)), (std::vector<int16_t>{0, 1, 3}));
    EXPECT_EQ((std::vector<int16_t>(t.endVertex, t.endVertex + 3)), (std::vector<int16_t>{1, 3, 0}));
    EXPECT_EQ(t.activeCount, 3);
    EXPECT_EQ((std::vector<int16_t>(t.activeVertices, t.activeVertices + 3)), (std::vector<int16_t>{0, 1, 3}));
}

TEST(VertexTables, EdgeShapes) {
    // A member from a point to itself adds one entry; a last end used by no other member comes last.
    Geometry& viewer = viewerWith({{1, 1, 1, 1, 1, 1}, {1, 1, 1, 2, 2, 2}, {2, 2, 2, 9, 9, 9}});
    const VertexTables& t = viewer.vertices;
    EXPECT_EQ(t.startVertex[0], 0);
    EXPECT_EQ(t.endVertex[0], 0);
    // Endpoints 0 to 2 share one point, 3 and 4 the next, and 5 stands alone, so the active list
    // is 0, 3, 5.
    EXPECT_EQ(t.endVertex[2], 5);
    EXPECT_EQ(t.activeCount, 3);
    EXPECT_EQ(t.activeVertices[2], 5);

    Geometry& empty = viewerWith({});
    EXPECT_EQ(empty.vertices.activeCount, 0);
    // With no members the arrays have no elements, so projecting must touch none of them.
    projectVertices(empty.view, advanceView(empty.view, empty.trig), empty.vertices);
}

namespace {

// Checks buildVertexTables against matchVerticesDirect on the same model. A failed assertion
// leaves only this helper, and the caller goes on to its next model.
void expectSameTables(const Model& model, const std::string& what) {
    static VertexTables fast, direct;
    // The tables are static and keep the previous model's contents, so both are cleared first.
    fast = direct = VertexTables{};
    fast.endpointTable.assign(2 * model.members.size(), Endpoint{});
    direct.endpointTable = fast.endpointTable;
    buildVertexTables(model, fast);
    matchVerticesDirect(model, direct);
    // The counts must agree before the lists are compared, since the last loop runs to the fast
    // count; entries past it are not checked.
    ASSERT_EQ(fast.activeCount, direct.activeCount) << what;
    for (int i = 0; i < model.memberCount; ++i) {
        ASSERT_EQ(fast.startVertex[i], direct.startVertex[i]) << what << " member " << i;
        ASSERT_EQ(fast.endVertex[i], direct.endVertex[i]) << what << " member " << i;
    }
    for (int n = 0; n < fast.activeCount; ++n) ASSERT_EQ(fast.activeVertices[n], direct.activeVertices[n]) << what;
}

}  // namespace

TEST(VertexTables, SortedMatchEqualsTheDirectSearch) {
    for (const char* name : {"cube", "triangles", "truss"}) {
        ModelParse parse = parseModel(dosText(readFile(std::string(SOURCE_DIR "/examples/") + name + "/object.xxx")));
        // An empty model would make the comparison pass without testing anything.
        ASSERT_GT(parse.model.memberCount, 0) << name;
        expectSameTables(parse.model, name);
    }
    // The fixed seed makes a failing round repeat on the next run with the same library.
    std::mt19937 random(1234);
    for (int round = 0; round < 60; ++round) {
        // Small coordinate ranges make many duplicates; the widest range makes nearly none.
        int range = round % 4 == 0 ? 2 : round % 4 == 1 ? 5 : round % 4 == 2 ? 40 : 30000;
        std::uniform_int_distribution<int> coordinate(-range, range);
        std::uniform_int_distribution<int> count(0, memberLimit);
        Model model;
        // The first four rounds fill the model to its limit, once for each coordinate range. Later
        // rounds draw any size, down to an empty model.
        model.memberCount = static_cast<int16_t>(round < 4 ? memberLimit : count(random));
        for (int i = 0; i < model.memberCount; ++i) {
            auto c = [&] { return static_cast<int16_t>(coordinate(random)); };
            model.members.push_back({c(), c(), c(), c(), c(), c()});
        }
        expectSameTables(model, "random round " + std::to_string(round));
    }
}
