#include "pc/settings.h"
// STUB: replaced by the owner of pc/settings
SettingsResult parseSettings(const Environment&) { SettingsResult r; r.ok = true; return r; }
Environment processEnvironment() { return {}; }
