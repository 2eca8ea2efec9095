#pragma once
// The display adapters the machine can have: one table that the settings, the graphics
// layer, the video BIOS, the viewer's title and the printer's hints read.
#include <cstdint>
#include <span>

enum class Adapter : uint8_t { vga, mcga, ega, ega64, egamono, cga, herc, ibm8514, att400, pc3270, none };

struct AdapterInfo {
    Adapter adapter;
    const char* name;         // as PC_ADAPTER spells it
    const char* displayName;  // as the viewer's title names it ("" for none)
    int driver, driverMode;   // as detection gives them; driver -2 (grNotDetected): no adapter
    int builtIn;              // the BgiDriver that serves it; -1: a driver file this machine cannot load
    uint8_t graphicsMode;     // display memory's mode of its graphics screen (text mode: none of its own)
    int maxX, maxY;           // of its graphics screen; 639 x 479 when it has none of its own
    uint8_t modes[5];         // the graphics modes its BIOS can select (0 ends a shorter list)
};

// Every entry, in the order of the Adapter enum.
std::span<const AdapterInfo> adapterEntries();
// The entry of an adapter; every Adapter has one.
const AdapterInfo& adapterInfo(Adapter adapter);
// The entry named as PC_ADAPTER spells it; null for an unknown name.
const AdapterInfo* adapterNamed(const char* name);
// The viewer's name of the adapter that detection numbers `driver`: "Detect" for 0, "" for none.
const char* adapterDisplayName(int driver);
// The adapter's name as PC_ADAPTER spells it.
const char* adapterName(Adapter adapter);
// The largest pixel coordinates of the adapter's graphics screen (640x480 when it has none of its own).
void adapterScreenMax(Adapter adapter, int& maxX, int& maxY);
