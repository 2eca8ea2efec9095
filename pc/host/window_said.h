#pragma once
// The lines the window says on standard error (F12's "screen saved", a print's start or failure),
// each on a line of its own where the program's console text shares the terminal.

// Whether the program's text on standard output ends mid-line; set by the program's thread.
void windowNoteConsoleLine(bool midLine);
// Before a line the window says: ends the console's line first when it was left open on the
// same terminal, or in the same file or pipe.
void windowStartOwnLine();
