// Loaded into zephos-batch with LD_PRELOAD by the tests: the fsync of a folder fails with
// EIO, as on a disk that gives up between the rename and the folder's flush; the fsync of a
// file goes to the C library's own.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>

extern "C" int fsync(int fd) {
    struct stat status;
    if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        errno = EIO;
        return -1;
    }
    using Fsync = int (*)(int);
    static const auto next = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    return next(fd);
}
