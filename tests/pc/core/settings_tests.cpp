// The PC_* settings: values, defaults, messages, the adapters' screens.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "pc/machine/pc.h"
#include "tests/test_support.h"

namespace {

// Hands parseSettings short lists of variable and value pairs and checks the SettingsResult it
// returns: the error text when a value is refused, the filled Settings when the list is taken.
// Success is asserted before the settings are read, so a refused list ends the test with its
// message. The screen test goes round the parser and asks adapterScreenMax directly. Three of the
// four tests run from tables, with the variable, adapter or value in most failure messages to tell
// the rows apart.
struct BadSetting {
    const char* variable;
    const char* value;
    const char* namedValue;  // a value the message must list
};

TEST(Settings, BadValuesNameTheVariableAndWhatItTakes) {
    const BadSetting cases[] = {
        {"PC_ADAPTER",     "VGA",       "egamono"},
        {"PC_ADAPTER",     "svga",      "herc"},
        {"PC_VIDEO",       "sdl",       "window"},
        {"PC_MOUSE",       "no",        "0"},
        {"PC_MOUSE",       "2",         "0"},
        {"PC_SCALE",       "2x",        "integer"},
        {"PC_LPT1_STATUS", "9000,",     "hexadecimal"},
        {"PC_LPT1_STATUS", "12345",     "hexadecimal"},
        {"PC_LPT1_STATUS", "90g0",      "hexadecimal"},
        {"PC_LPT1_FAULTS", "3:26",      "57"},
        {"PC_LPT1_FAULTS", "0:27",      "24"},
        {"PC_LPT1_FAULTS", "3",         "27"},
        {"PC_LPT1_FAULTS", "x:27",      "68"},
        {"PC_LPT1_FAULTS", "3:27,3:25", "25"},
    };
    // Each pair is parsed alone, so a refusal can only come from that one value.
    for (const BadSetting& bad : cases) {
        SettingsResult result = parseSettings({{bad.variable, bad.value}});
        EXPECT_FALSE(result.ok) << bad.variable << "=" << bad.value;
        EXPECT_NE(result.error.find(bad.variable), std::string::npos) << result.error;
        // A plain substring search, one listed value a row: the PC_LPT1_FAULTS rows look for 57,
        // 24, 27, 68 and 25 in turn, so between them they check several entries of the list of
        // codes.
        EXPECT_NE(result.error.find(bad.namedValue), std::string::npos) << result.error;
        // The message has to stay on one line, without even a line feed at its end.
        EXPECT_EQ(result.error.find('\n'), std::string::npos) << result.error;
    }
}

TEST(Settings, GoodValuesAndDefaults) {
    // Adapter, video, mouse, scale and printer path all differ from the defaults checked further
    // down, so a variable that was ignored would show.
    SettingsResult result = parseSettings({{"PC_ADAPTER", "herc"},
                                           {"PC_VIDEO", "none"},
                                           {"PC_MOUSE", "0"},
                                           {"PC_SCALE", "integer"},
                                           {"PC_SCRIPT", "in.txt"},
                                           {"PC_TRACE", "out.txt"},
                                           {"PC_LPT1", "capture.prn"},
                                           {"PC_LPT1_STATUS", "2800,0x9000, 1"},
                                           {"PC_LPT1_FAULTS", "3:27,10:25"},
                                           {"XDG_RUNTIME_DIR", "/run/user/7"}});
    ASSERT_TRUE(result.ok) << result.error;
    const Settings& s = result.settings;
    EXPECT_EQ(s.adapter, Adapter::herc);
    EXPECT_EQ(s.video, VideoOut::none);
    EXPECT_FALSE(s.mouseInstalled);
    EXPECT_TRUE(s.integerScale);
    EXPECT_EQ(s.scriptPath, "in.txt");
    EXPECT_EQ(s.tracePath, "out.txt");
    EXPECT_EQ(s.lpt1Path, "capture.prn");
    EXPECT_EQ(s.displayPath, "/run/user/7/pc-display");
    // Status words are hexadecimal with or without 0x, and a blank after a comma is skipped:
    // "2800" is 0x2800, not decimal 2800.
    EXPECT_EQ(s.lpt1Status, (std::vector<uint16_t>{0x2800, 0x9000, 0x0001}));
    // Asserted, since the next lines index the second entry. Faults keep their order, and the unit
    // is decimal: "10:25" is unit 10 with error 25.
    ASSERT_EQ(s.lpt1Faults.size(), 2u);
    EXPECT_EQ(s.lpt1Faults[1].unit, 10u);
    EXPECT_EQ(s.lpt1Faults[1].dosError, 25);

    // A new, empty folder, so anything found in it at the end was made by parseSettings.
    const std::string temporary = makeTempDir("settings-tmp");
    SettingsResult plain = parseSettings({{"PC_ADAPTER", ""}, {"TMPDIR", temporary}});  // empty is unset
    ASSERT_TRUE(plain.ok);
    EXPECT_EQ(plain.settings.adapter, Adapter::vga);
    EXPECT_EQ(plain.settings.video, VideoOut::window);
    EXPECT_TRUE(plain.settings.mouseInstalled);
    EXPECT_FALSE(plain.settings.integerScale);
    EXPECT_EQ(plain.settings.lpt1Path, "/dev/lp0");
    // Without a runtime folder: in a folder of the user's own in the temporary folder, made at start.
    EXPECT_EQ(plain.settings.displayPath, "");
    EXPECT_EQ(plain.settings.temporaryFolder, temporary);
    EXPECT_TRUE(std::filesystem::is_empty(temporary));  // reading the settings makes nothing
}

// The expected values are the highest coordinates, one less than the size: 640 by 480 gives 639
// and 479.
TEST(Settings, AdapterScreens) {
    struct Screen {
        Adapter adapter;
        int maxX, maxY;
    };
    const Screen screens[] = {{Adapter::vga, 639, 479}, {Adapter::mcga, 639, 479}, {Adapter::ega64, 639, 349},
                              {Adapter::egamono, 639, 349}, {Adapter::cga, 639, 199}, {Adapter::herc, 719, 347},
                              {Adapter::att400, 639, 479}, {Adapter::none, 639, 479}};
    for (const Screen& screen : screens) {
        // Cleared for each adapter, so one that sets nothing fails instead of passing on the last
        // row's numbers.
        int maxX = 0, maxY = 0;
        adapterScreenMax(screen.adapter, maxX, maxY);
        EXPECT_EQ(maxX, screen.maxX) << adapterName(screen.adapter);
        EXPECT_EQ(maxY, screen.maxY) << adapterName(screen.adapter);
    }
}

}  // namespace

// Display 1 has the plain name, 2 to 99 add their number to it, and other text is a path taken as
// it stands, with number 0. A leading zero makes "02" such a path.
TEST(Settings, DisplaysByNumberBesideTheDefault) {
    struct Case {
        const char* value;  // PC_DISPLAY; nullptr: unset
        const char* path;
        int number;
    } cases[] = {
        {nullptr, "/run/user/7/pc-display", 1},
        {"1", "/run/user/7/pc-display", 1},
        {"2", "/run/user/7/pc-display-2", 2},
        {"99", "/run/user/7/pc-display-99", 99},
        {"100", "100", 0},  // beyond the short form: a file of that name
        {"02", "02", 0},
        {"0", "0", 0},
        {"./2", "./2", 0},
        {"/tmp/mine", "/tmp/mine", 0},
    };
    for (const Case& c : cases) {
        Environment env = {{"XDG_RUNTIME_DIR", "/run/user/7"}};
        // An unset variable is left out of the list altogether, not passed as an empty value.
        if (c.value) env.push_back({"PC_DISPLAY", c.value});
        SettingsResult result = parseSettings(env);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.settings.displayPath, c.path) << (c.value ? c.value : "unset");
        EXPECT_EQ(result.settings.displayNumber, c.number) << (c.value ? c.value : "unset");
        // Unset and "1" give the same path and number; only this flag tells a display asked for
        // from the default.
        EXPECT_EQ(result.settings.displayChosen, c.value != nullptr);
    }
}
