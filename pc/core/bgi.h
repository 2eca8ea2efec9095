#pragma once
// The numbers of the BGI-like graphics layer that the adapter table and programs share:
// built-in drivers, driver numbers as detection gives them, result codes.

// Built-in drivers that registerbgidriver can make known.
enum BgiDriver { CGA_driver, EGAVGA_driver, HERC_driver };

// Driver numbers as detection gives them.
enum : int {
    DETECT = 0, CGA = 1, MCGA = 2, EGA = 3, EGA64 = 4, EGAMONO = 5,
    IBM8514 = 6, HERCMONO = 7, ATT400 = 8, VGA = 9, PC3270 = 10,
};

// Result codes of graphresult; grNoWindow is this machine's own: the window could not be opened.
enum : int {
    grOk = 0, grNotDetected = -2, grFileNotFound = -3, grInvalidMode = -10, grError = -11, grNoWindow = -12,
};
