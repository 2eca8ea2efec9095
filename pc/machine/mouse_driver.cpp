/*
 * Answers mouse calls from the state in pc.mouse, which the console is asked to refresh before
 * buttons or position are read. Without an installed mouse the console is not asked and the
 * results are 0.
 */
#include "pc/machine/mouse_driver.h"

#include "pc/machine/console.h"

int16_t mouseReset(Pc& pc) {
    int16_t result = 0;
    if (pc.mouse.installed) {
        result = -1;
        pc.mouse.pointerShown = false;  // function 0 leaves the pointer hidden
    }
    traceCall(pc.trace, "mousereset", {result});
    return result;
}

void mouseHide(Pc& pc) {
    if (pc.mouse.installed) pc.mouse.pointerShown = false;
    traceCall(pc.trace, "mousehide");
}

int16_t mouseButtons(Pc& pc) {
    uint16_t state = 0;
    if (pc.mouse.installed) {
        consoleButtonRead(pc);
        // Joins the two masks, then clears pressed so that it counts once: buttons 0 and pressed 1
        // return 1, and the next call 0 if nothing new arrives.
        state = pc.mouse.buttons | pc.mouse.pressed;
        pc.mouse.pressed = 0;
        pc.mouse.pointerShown = true;  // function 1 after function 3
    }
    traceCall(pc.trace, "mousebuttons", {state});
    return static_cast<int16_t>(state);
}

int16_t mouseX(Pc& pc) {
    int16_t x = 0;
    if (pc.mouse.installed) {
        consolePointerRead(pc);
        x = pc.mouse.x;
    }
    traceCall(pc.trace, "mousex", {x});
    return x;
}

int16_t mouseY(Pc& pc) {
    int16_t y = 0;
    if (pc.mouse.installed) {
        consolePointerRead(pc);
        y = pc.mouse.y;
    }
    traceCall(pc.trace, "mousey", {y});
    return y;
}
