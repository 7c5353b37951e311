// hold-lock FILE SECONDS: holds a write lock on FILE as the package manager takes
// its own (fcntl, not flock), says "held" and lets it go after SECONDS.
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    const int fd = open(argv[1], O_RDWR | O_CREAT, 0600);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fd < 0 || fcntl(fd, F_SETLKW, &lock) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    sleep(unsigned(std::atoi(argv[2])));
    return 0;
}
