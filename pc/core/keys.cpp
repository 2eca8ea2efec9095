/*
 * Resolves a key name in two steps: one printable character stands for itself, and anything else
 * is searched for in a fixed table, ignoring case.
 */
#include "pc/core/keys.h"

#include <strings.h>

#include <cstring>

namespace {

struct NamedKey {
    const char* name;
    Key key;
};

// name         key
constexpr NamedKey namedKeys[] = {
    {"Enter",     keyEnter},
    {"Esc",       keyEsc},
    {"Space",     keySpace},
    {"Backspace", keyBackspace},
    {"Tab",       keyTab},
    {"Up",        {0, scanUp}},
    {"Down",      {0, scanDown}},
    {"Left",      {0, scanLeft}},
    {"Right",     {0, scanRight}},
    {"PgUp",      {0, scanPgUp}},
    {"PgDn",      {0, scanPgDn}},
    {"Home",      {0, scanHome}},
    {"End",       {0, scanEnd}},
    {"Ins",       {0, scanIns}},
    {"Del",       {0, scanDel}},
    {"F1",        {0, scanF1}},
    {"F2",        {0, scanF2}},
    {"F3",        {0, scanF3}},
    {"F4",        {0, scanF4}},
    {"F5",        {0, scanF5}},
    {"F6",        {0, scanF6}},
    {"F7",        {0, scanF7}},
    {"F8",        {0, scanF8}},
    {"F9",        {0, scanF9}},
    {"F10",       {0, scanF10}},
};

}  // namespace

Key keyFromName(const char* name) {
    size_t length = strlen(name);
    // The scan code stays 0, so "a" gives {97, 0}. A space falls outside the range and is reached
    // by its name in the table.
    if (length == 1 && name[0] > ' ' && name[0] < 127) return Key{static_cast<uint8_t>(name[0]), 0};
    for (const NamedKey& named : namedKeys)
        if (strcasecmp(named.name, name) == 0) return named.key;
    // An empty name also ends here, having failed the length test and matched no entry.
    return Key{0, 0};
}
