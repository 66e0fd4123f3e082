/*
 * Reads and raises the process's limit on open file descriptors and counts those open now through
 * /proc/self/fd. Each query answers -1 when it cannot find out.
 */
#include "platform/os/Descriptors.h"

#include <dirent.h>
#include <sys/resource.h>

namespace qrv::os {

long Descriptors::RaiseLimitToHard()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return -1;
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    // The limit is read back, so the answer is what took effect even if raising it was refused.
    return Limit();
}

long Descriptors::Limit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return -1;
    return limit.rlim_cur == RLIM_INFINITY ? -1 : long(limit.rlim_cur);
}

long Descriptors::Open()
{
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return -1;
    long count = 0;
    while (const dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.')
            ++count;
    ::closedir(dir);
    return count - 1; // the directory's own descriptor
}

bool Descriptors::HaveSpare(long reserve)
{
    const long limit = Limit();
    const long open = Open();
    // An unknown limit or count, including an unlimited limit, lets the work go ahead.
    if (limit < 0 || open < 0)
        return true;
    return limit - open > reserve;
}

} // namespace qrv::os
