// An advisory lock that marks one open file as written by this process, so
// that a second writer of the same evaluation log learns at once that the
// file is taken instead of interleaving its rows with the first one's.
//
// POSIX: flock(), which belongs to the open file, not to the process, so
// another descriptor of the same file (a reader in this process) neither
// takes nor releases it. Windows: LockFileEx on one byte far past any end of
// file, which leaves every byte of the log readable by others. A file system
// that keeps no locks (some network mounts) is written unlocked.
#pragma once

namespace plexor {

enum class FileLockResult {
    locked,       // this descriptor holds the lock until it is closed
    held,         // another open file holds it: another writer
    unsupported,  // the file system keeps no locks; nothing is held
};

// Never waits.
FileLockResult lock_for_writing(int descriptor) noexcept;

}  // namespace plexor
