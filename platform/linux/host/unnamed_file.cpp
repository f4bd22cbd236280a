#include "platform/unnamed_file.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct UnnamedFile {
    int directory;
    int descriptor;
    const char* prefix;
    bool named; // made under its temporary name, the fallback
    // name holds a file that an ending signal must remove
    volatile sig_atomic_t name_exists;
    char name[64];
};

UnnamedFile file;
unsigned name_counter;

// The signals whose default action does not end the program, SIGKILL
// aside, which cannot be caught. Every other signal, the real-time ones
// included, ends it; a number the C library keeps for itself, or none at
// all, is refused by sigaction.
bool leaves_the_program(int signal_number)
{
    switch (signal_number) {
    case SIGKILL:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGCONT:
    case SIGCHLD:
    case SIGURG:
    case SIGWINCH:
        return true;
    default:
        return false;
    }
}

// Appends the decimal digits of value to text at length; returns the new
// length.
size_t append_number(char* text, size_t length, unsigned long value)
{
    char digits[24];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) {
        text[length++] = digits[--count];
    }
    return length;
}

size_t append_text(char* text, size_t length, const char* more)
{
    while (*more != '\0') {
        text[length++] = *more++;
    }
    return length;
}

// The next "PREFIX-PID-N.tmp" into file.name. Made by hand: snprintf would
// bring the C library's whole printf, 16 KiB of every self-extractor.
void next_name()
{
    size_t length = append_text(file.name, 0, file.prefix);
    length = append_number(file.name, length, static_cast<unsigned long>(getpid()));
    length = append_text(file.name, length, "-");
    length = append_number(file.name, length, name_counter++);
    length = append_text(file.name, length, ".tmp");
    file.name[length] = '\0';
}

// "/proc/self/fd/N", the descriptor's link, through which a name can be
// given to an unnamed file without privilege; path has room for 32 bytes.
void descriptor_path(char* path, int descriptor)
{
    size_t length = append_text(path, 0, "/proc/self/fd/");
    length = append_number(path, length, static_cast<unsigned long>(descriptor));
    path[length] = '\0';
}

// True when /proc shows the descriptor's file, so that it can be linked.
bool can_be_linked(int descriptor)
{
    char path[32];
    descriptor_path(path, descriptor);
    struct stat through, own;
    return fstatat(AT_FDCWD, path, &through, 0) == 0 && fstat(descriptor, &own) == 0 &&
           through.st_dev == own.st_dev && through.st_ino == own.st_ino;
}

void remove_name_and_end(int signal_number)
{
    if (file.name_exists != 0) {
        unlinkat(file.directory, file.name, 0);
    }
    signal(signal_number, SIG_DFL);
    raise(signal_number); // ends the program as the signal would have, once the handler returns
}

void catch_signal(int signal_number, const struct sigaction* action)
{
    struct sigaction previous;
    if (sigaction(signal_number, nullptr, &previous) == 0 && (previous.sa_flags & SA_SIGINFO) == 0 &&
        previous.sa_handler == SIG_DFL) {
        sigaction(signal_number, action, nullptr);
    }
}

void catch_ending_signals()
{
    static bool caught = false;
    if (caught) {
        return;
    }
    caught = true;
    struct sigaction action = {};
    action.sa_handler = remove_name_and_end;
    sigfillset(&action.sa_mask);
    for (int signal_number = 1; signal_number <= SIGRTMAX; ++signal_number) {
        if (!leaves_the_program(signal_number)) {
            catch_signal(signal_number, &action);
        }
    }
}

void hold_all_signals(sigset_t* previous)
{
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, previous);
}

void release_signals(const sigset_t* previous)
{
    sigprocmask(SIG_SETMASK, previous, nullptr);
}

// Links the unnamed file to a new temporary name. 0 or the errno.
int link_to_temporary_name()
{
    char path[32];
    descriptor_path(path, file.descriptor);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        next_name();
        if (linkat(AT_FDCWD, path, file.directory, file.name, AT_SYMLINK_FOLLOW) == 0) {
            return 0;
        }
        if (errno != EEXIST) {
            return errno;
        }
    }
    return EEXIST;
}

int replace_target(const char* target)
{
    return renameat(file.directory, file.name, file.directory, target) == 0 ? 0 : errno;
}

// Renames file.name to target where no file has that name, also none made
// meanwhile: EEXIST otherwise.
int add_target(const char* target)
{
    const unsigned rename_noreplace = 1; // RENAME_NOREPLACE, which musl's headers lack
    if (syscall(SYS_renameat2, file.directory, file.name, file.directory, target, rename_noreplace) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // A file system without the no-replace rename: a link is never made
    // over an existing name either.
    if (linkat(file.directory, file.name, file.directory, target, 0) != 0) {
        return errno;
    }
    unlinkat(file.directory, file.name, 0);
    return 0;
}

int keep(const char* target, int (*put_in_place)(const char*))
{
    sigset_t previous;
    hold_all_signals(&previous);
    int error = file.named ? 0 : link_to_temporary_name();
    bool has_name = error == 0;
    if (close(file.descriptor) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0) {
        error = put_in_place(target);
    }
    if (error != 0 && has_name) {
        unlinkat(file.directory, file.name, 0);
    }
    file.name_exists = 0;
    file.descriptor = -1;
    release_signals(&previous);
    return error;
}

} // namespace

int unnamed_file_create(int directory, const char* prefix)
{
    int descriptor = openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        // EISDIR: a kernel that knows no O_TMPFILE.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return -1;
        }
        return unnamed_file_create_named(directory, prefix);
    }
    if (!can_be_linked(descriptor)) {
        close(descriptor);
        return unnamed_file_create_named(directory, prefix);
    }
    file.directory = directory;
    file.descriptor = descriptor;
    file.prefix = prefix;
    file.named = false;
    return descriptor;
}

int unnamed_file_create_named(int directory, const char* prefix)
{
    catch_ending_signals();
    sigset_t previous;
    hold_all_signals(&previous);
    file.directory = directory;
    file.prefix = prefix;
    file.named = true;
    int descriptor = -1;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        next_name();
        descriptor = openat(directory, file.name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor >= 0 || errno != EEXIST) {
            break;
        }
    }
    int error = errno;
    file.descriptor = descriptor;
    file.name_exists = descriptor >= 0 ? 1 : 0;
    release_signals(&previous);
    errno = error;
    return descriptor;
}

// Two ways in, so that the static unseal, which only replaces, links no
// more than that.
int unnamed_file_keep(const char* target)
{
    return keep(target, replace_target);
}

int unnamed_file_keep_new(const char* target)
{
    return keep(target, add_target);
}

void unnamed_file_drop()
{
    sigset_t previous;
    hold_all_signals(&previous);
    close(file.descriptor);
    if (file.named) {
        unlinkat(file.directory, file.name, 0);
    }
    file.name_exists = 0;
    file.descriptor = -1;
    release_signals(&previous);
}
