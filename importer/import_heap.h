#pragma once
// The import's stages each take arrays of megabytes and give them back. While a mesh is
// imported, freed arrays stay in the heap for the next stage, rather than being unmapped and
// every page faulted in anew; afterwards the heap gives what is free back to the system.
// (Where the C library has no such settings, as in the browser, both do nothing.)

void holdFreedMemory();
void releaseFreedMemory();
