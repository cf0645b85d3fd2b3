#pragma once
// Files written by earlier versions, or copied in by hand, may still be readable by other users
// of the machine. They hold credentials in plain text, so start-up takes that access away.

#include "model/storage.h"

namespace tavrel {

// Tightens the program's files in the storage folder (the configuration, its kept-aside and
// backup copies) and the automatic backup folder with everything in it; in profile mode also the
// profile folder itself, which is the program's own. Returns how many it changed.
int tighten_storage_permissions(const Storage& storage);

}  // namespace tavrel
