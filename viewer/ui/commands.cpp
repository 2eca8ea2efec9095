/*
 * Translates keys into command codes and carries the codes out on the view state. The movement and
 * rotation commands change a speed by one rather than a position, so their effect continues with
 * each frame until it is cancelled or stopped. After the action, runCommand clamps the speeds and
 * then decides from them whether frames are still needed. Commands that write text or fill the
 * picture use the drawing viewport, which must be current when they run.
 */
#include "viewer/ui/commands.h"

#include <string>

#include "pc/core/keyboard.h"
#include "pc/machine/console.h"
#include "pc/machine/graphics.h"
#include "pc/machine/mouse_driver.h"
#include "viewer/view/hidden_line.h"
#include "viewer/view/trig_tables.h"

namespace {

struct KeyCommand {
    int code;
    int16_t command;
};

// Ordinary keys, letters upper-cased: code, command.
constexpr KeyCommand keyTable[] = {
    {keyEnter.ascii, cmdStop},
    {keyEsc.ascii,   cmdQuit},
    {'+',            cmdSpeedUp},
    {'-',            cmdSlowDown},
    {'=',            cmdSpeedUp},
    {'A',            cmdZPlus},
    {'C',            cmdYMinus},
    {'D',            cmdYPlus},
    {'H',            cmdHelp},
    {'M',            cmdSmooth},
    {'Q',            cmdQuit},
    {'R',            cmdReset},
    {'S',            cmdXPlus},
    {'W',            cmdHide},
    {'X',            cmdXMinus},
    {'Z',            cmdZMinus},
    {'_',            cmdSlowDown},
};

// Extended keys by their second code (the scan code): code, command.
constexpr KeyCommand extendedKeyTable[] = {
    {scanUp,    cmdUp},
    {scanPgUp,  cmdZoomIn},
    {scanLeft,  cmdLeft},
    {scanRight, cmdRight},
    {scanDown,  cmdDown},
    {scanPgDn,  cmdZoomOut},
};

// The array size is deduced, so a table can grow without a count to maintain. The first match
// wins, and a code that is not listed gives cmdNone.
template <size_t size>
int16_t lookUp(const KeyCommand (&table)[size], int code) {
    for (const KeyCommand& entry : table) {
        if (entry.code == code) return entry.command;
    }
    return cmdNone;
}

struct HelpLine {
    int y;
    const char* text;
};

// The help page: y in the drawing viewport, text (every line at x = 5).
constexpr HelpLine helpLines[] = {
    {10,  "ZXY Axis Rotation   - A+Z S+X D+C    Stop   - CR    Move      - cursor keys"},
    {20,  "Zoom In & Zoom Out  - PgUp & PgDn    Reset  - R     Slow Down - +/-        "},
    {30,  "Hidden Line Removal - W              Smooth - M     Quit      - ESCape     "},
    {50,  "VGA & EGA colour screens simulate picture depth by using 3 colours, brighter"},
    {60,  "colours are nearer to the viewer, darker are further away.  Hold down a key"},
    {70,  "to increase the rate of rotation, movement or zoom."},
    {90,  "Smooth makes redraws slighter faster although picture depth is unavailable."},
    {110, "Hidden Line Removal removes lines that would be out of the viewers sight if"},
    {120, "the object were real, the algorithm used is not 100 percent successful."},
    {140, "Slow Down reduces the movement, rotation, etc., + increases speed, - reduces"},
    {150, "speed by up to a factor of 1000"},
};
constexpr int helpLineX = 5;

// A delay that starts as a multiple of 5 stays one, so the tests made before each step stop it
// exactly at 0 and at 1000.
constexpr int16_t frameDelayStep = 5;
constexpr int16_t frameDelayMax = 1000;

// One step of a speed; the clamp that follows keeps every speed within -32000..32000.
int16_t step(int16_t speed, int delta) { return static_cast<int16_t>(speed + delta); }

// The frame delay is left out on purpose of the test: changing it while the model is at rest asks
// for no frame, and the number from showNumber stays on the screen.
bool anySpeed(const ViewState& view) {
    return view.spinY != 0 || view.spinZ != 0 || view.spinX != 0 || view.moveX != 0 || view.moveY != 0 ||
           view.moveZ != 0;
}

// Has to run after every command: a speed of 32000 can then reach 32001 at most, which still fits
// 16 bits, before it is cut back.
void clampSpeeds(ViewState& view) {
    view.spinY = clampView(view.spinY);
    view.spinZ = clampView(view.spinZ);
    view.spinX = clampView(view.spinX);
    view.moveX = clampView(view.moveX);
    view.moveY = clampView(view.moveY);
    view.moveZ = clampView(view.moveZ);
}

// Returns true for Reset, whose view is set by the main loop.
bool carryOut(Pc& pc, const Screen& screen, ViewState& view, const DrawState& draw, int16_t code) {
    switch (code) {
        case cmdLeft:     view.moveX = step(view.moveX, +1); break;
        case cmdRight:    view.moveX = step(view.moveX, -1); break;
        case cmdUp:       view.moveY = step(view.moveY, +1); break;
        case cmdDown:     view.moveY = step(view.moveY, -1); break;
        case cmdZoomIn:   view.moveZ = step(view.moveZ, -1); break;
        case cmdZoomOut:  view.moveZ = step(view.moveZ, +1); break;
        case cmdXPlus:    view.spinX = step(view.spinX, +1); break;
        case cmdXMinus:   view.spinX = step(view.spinX, -1); break;
        case cmdYPlus:    view.spinY = step(view.spinY, +1); break;
        case cmdYMinus:   view.spinY = step(view.spinY, -1); break;
        // The signs differ from the X and Y pairs: plus lowers spinZ and minus raises it.
        case cmdZPlus:    view.spinZ = step(view.spinZ, -1); break;
        case cmdZMinus:   view.spinZ = step(view.spinZ, +1); break;
        // With all six speeds at zero runCommand clears redraw, so the last frame simply remains
        // on the screen.
        case cmdStop:
            view.spinY = view.spinZ = view.spinX = 0;
            view.moveX = view.moveY = view.moveZ = 0;
            break;
        // Faster means a shorter delay: 50 becomes 45, and 45 is shown. At 0 nothing changes, but
        // the number still appears.
        case cmdSpeedUp:
            if (view.frameDelay > 0) view.frameDelay = step(view.frameDelay, -frameDelayStep);
            showNumber(view.frameDelay);
            break;
        case cmdSlowDown:
            if (view.frameDelay < frameDelayMax) view.frameDelay = step(view.frameDelay, +frameDelayStep);
            showNumber(view.frameDelay);
            break;
        case cmdHelp:     showHelpPage(pc, screen); break;
        // Does not force a frame, so on a model at rest the new setting shows only at the next
        // redraw.
        case cmdSmooth:   view.smooth = view.smooth == 0 ? 1 : 0; break;
        // The filled picture stays up until a key or click and is then wiped; the redraw that
        // runCommand forces brings the lines back.
        case cmdHide:
            hideFill(draw);
            waitKeyOrClick(pc, screen);
            clearviewport();
            break;
        case cmdReset:    return true;
        default:          break;  // Quit: the main loop ends after this pass
    }
    return false;
}

}  // namespace

int16_t commandForKey(int code) { return lookUp(keyTable, code); }

int16_t commandForExtendedKey(int scan) { return lookUp(extendedKeyTable, scan); }

CommandEffect runCommand(Pc& pc, const Screen& screen, ViewState& view, const DrawState& draw, int16_t code) {
    CommandEffect effect;
    effect.resetView = carryOut(pc, screen, view, draw, code);
    clampSpeeds(view);
    // Help and Hide leave the viewport empty and Reset changes the view, so these need a frame
    // even when every speed is zero.
    const bool alwaysRedraw = code == cmdHelp || code == cmdHide || code == cmdReset;
    // The condition groups as a whole before the choice of 1 or 0. From rest, Left makes moveX 1
    // and sets redraw; a following Right returns it to 0 and clears redraw.
    effect.redraw = alwaysRedraw || anySpeed(view) ? 1 : 0;
    return effect;
}

void showNumber(int16_t value) {
    clearviewport();
    outtextxy(1, 1, std::to_string(value).c_str());
}

void showHelpPage(Pc& pc, const Screen& screen) {
    clearviewport();
    for (const HelpLine& help : helpLines) outtextxy(helpLineX, help.y, help.text);
    waitKeyOrClick(pc, screen);
    if (screen.mousePresent != 0) mouseHide(pc);
    clearviewport();
    if (screen.mousePresent != 0) mouseButtons(pc);
}

void waitKeyOrClick(Pc& pc, const Screen& screen) {
    while (consoleKeyTest(pc)) consoleKeyRead(pc);
    // Tells the end of the function whether there is a key to consume, since a click alone leaves
    // nothing to read.
    bool keyWaiting = false;
    for (;;) {
        if (screen.mousePresent != 0 && mouseButtons(pc) != 0) {
            keyWaiting = consoleKeyTest(pc);  // a key that came with the click is taken too
            break;
        }
        if (consoleKeyTest(pc)) {
            keyWaiting = true;
            break;
        }
    }
    // An extended key arrives as two codes, the up arrow as 0 and then 72. If the second were left
    // in the buffer, it would later pass for the letter H and open the help page.
    if (keyWaiting) consoleKeyReadWhole(pc);
}
