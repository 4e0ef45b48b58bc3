// The safe rewrite on an open folder, for platform services that hold the
// folder already. Internal to the platform.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace host {

// Replaces `entry` of the open `folder` in one step as dos::rewrite_file
// does (a temporary beside it, checked writes, flushed, one rename), with
// the new file's mode `mode`; `dos_name` names it for planned faults. The
// caller has checked that the entry may be written. 0, or -1 with the DOS
// error set; on failure the old entry is untouched and no temporary is left.
int rewrite_entry(int folder, const std::string& entry, const std::string& dos_name, mode_t mode,
                  const void* data, std::size_t size);
// Removes the temporaries that a killed or crashed rewrite left in the open
// folder (regular files whose writer no longer runs).
void remove_stale_temporaries(int folder);

}  // namespace host
