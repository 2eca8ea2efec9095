/*
 * Accepts any script, finds no key waiting and reads Escape (27).
 */
#include "pc/script.h"
#include "pc/pc.h"
// STUB
bool scriptLoad(Script&, const std::string&, std::string&) { return true; }
bool scriptKeyTest(Pc&) { return false; }
int scriptKeyRead(Pc&) { return 27; }
void scriptButtonRead(Pc&) {}
