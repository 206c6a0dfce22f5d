// The Windows C runtime's descriptor calls and secure reopen.

#include <cerrno>
#include <cstring>
#include <io.h>
#include <unistd.h>
#include <windows.h>

extern "C" {

int _dup2(int fd1, int fd2)
{
    return ::dup2(fd1, fd2) < 0 ? -1 : 0;
}

int _fileno(FILE *stream)
{
    return ::fileno(stream);
}

errno_t freopen_s(FILE **pFile, const char *path, const char *mode, FILE *stream)
{
    if (!pFile || !mode || !stream)
        return EINVAL;
    // The console devices are the terminal here.
    const char *target = path;
    if (path && (std::strcmp(path, "CONOUT$") == 0 || std::strcmp(path, "CONIN$") == 0))
        target = "/dev/tty";
    *pFile = std::freopen(target, mode, stream);
    return *pFile ? 0 : errno;
}

} // extern "C"
