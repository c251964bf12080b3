#include "core/record/file_lock.h"

#include <cerrno>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <io.h>
#include <windows.h>
#else
#include <sys/file.h>
#endif

namespace plexor {

#ifdef _WIN32

FileLockResult lock_for_writing(int descriptor) noexcept {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    if (handle == INVALID_HANDLE_VALUE) return FileLockResult::unsupported;
    // Windows locks are mandatory for the bytes they cover: a byte no log
    // reaches keeps the rows readable while it marks the file as taken.
    OVERLAPPED where = {};
    where.Offset = 0xfffffffe;
    where.OffsetHigh = 0x7fffffff;
    if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where))
        return FileLockResult::locked;
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return FileLockResult::held;
    return FileLockResult::unsupported;
}

#else

FileLockResult lock_for_writing(int descriptor) noexcept {
    for (;;) {
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) return FileLockResult::locked;
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return FileLockResult::held;
        return FileLockResult::unsupported;
    }
}

#endif

}  // namespace plexor
