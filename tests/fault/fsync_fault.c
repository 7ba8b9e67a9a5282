/* A failing disk for the fault tests, preloaded into a server (LD_PRELOAD).
 *
 * Files whose path ends in $TARVOLO_FSYNC_FAULT_PATH live on a disk with a write cache:
 * what was written to them since their last successful fdatasync or fsync is not safe yet.
 * Once the file $TARVOLO_FSYNC_FAULT_TRIGGER exists (the test creates it when the disk is to
 * go bad), their fdatasync and fsync fail with EIO, and the file loses what it was not safe
 * yet: it goes back to its content at its last successful flush, as after a power cut. Each
 * failed call appends "<call> <path>" to the file $TARVOLO_FSYNC_FAULT_REPORT when that is
 * set. Every other call goes to the kernel as usual. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
/* The watched file's content at its last successful flush. */
static char* safe = NULL;
static size_t safeSize = 0;
static int haveSafe = 0;

static int watched(int fd, char* path, size_t capacity) {
    const char* suffix = getenv("TARVOLO_FSYNC_FAULT_PATH");
    if (!suffix || !*suffix) return 0;
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, capacity - 1);
    if (n <= 0) return 0;
    path[n] = '\0';
    size_t length = (size_t)n, suffixLength = strlen(suffix);
    return length >= suffixLength && strcmp(path + length - suffixLength, suffix) == 0;
}

static int failing(void) {
    const char* trigger = getenv("TARVOLO_FSYNC_FAULT_TRIGGER");
    return trigger && *trigger && access(trigger, F_OK) == 0;
}

static void remember(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return;
    char* copy = malloc((size_t)st.st_size + 1);
    if (!copy) return;
    size_t done = 0;
    while (done < (size_t)st.st_size) {
        ssize_t n = pread(fd, copy + done, (size_t)st.st_size - done, (off_t)done);
        if (n <= 0) break;
        done += (size_t)n;
    }
    free(safe);
    safe = copy;
    safeSize = done;
    haveSafe = 1;
}

static void loseUnsafe(const char* path, const char* call) {
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        if (haveSafe) {
            size_t done = 0;
            while (done < safeSize) {
                ssize_t n = pwrite(fd, safe + done, safeSize - done, (off_t)done);
                if (n <= 0) break;
                done += (size_t)n;
            }
            (void)!ftruncate(fd, (off_t)safeSize);
        } else {
            (void)!ftruncate(fd, 0);
        }
        syscall(SYS_fsync, fd);
        close(fd);
    }
    const char* report = getenv("TARVOLO_FSYNC_FAULT_REPORT");
    if (report && *report) {
        int out = open(report, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (out >= 0) {
            char line[4200];
            int len = snprintf(line, sizeof line, "%s %s\n", call, path);
            if (len > 0) (void)!write(out, line, (size_t)len);
            close(out);
        }
    }
}

static int flush(int fd, long number, const char* call) {
    char path[4096];
    if (!watched(fd, path, sizeof path)) return (int)syscall(number, fd);
    pthread_mutex_lock(&lock);
    int rc;
    if (failing()) {
        loseUnsafe(path, call);
        errno = EIO;
        rc = -1;
    } else {
        rc = (int)syscall(number, fd);
        if (rc == 0) remember(fd);
    }
    pthread_mutex_unlock(&lock);
    return rc;
}

int fdatasync(int fd) { return flush(fd, SYS_fdatasync, "fdatasync"); }

int fsync(int fd) { return flush(fd, SYS_fsync, "fsync"); }
