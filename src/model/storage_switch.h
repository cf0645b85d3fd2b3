#pragma once
// The file side of switching between portable and profile storage: the flag file and the copy of
// the configuration file into the new location. Status text and menus are the caller's.

#include "model/file_io.h"
#include "model/storage.h"

namespace tavrel {

// To portable mode: deletes the flag file and copies the profile configuration file over the
// portable one. To profile mode: writes the flag file ("profile") and copies the portable
// configuration file over the profile one. Copies are atomic. Stops at the first failure and
// returns its reason; steps done before it stay done, and the storage location follows the
// flag file from the moment it was written or deleted. Fails before any step when portable mode
// is asked for but the program folder cannot hold user data.
IoResult switch_storage_mode(const Storage& storage);

}  // namespace tavrel
