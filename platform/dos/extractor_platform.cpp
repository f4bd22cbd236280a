// The extractor's services on DOS: the keyword line, read without echo at
// the console, and the members' files.
//
// A member's name goes to DOS as stored, once it is known to be a name that
// DOS takes unchanged (extractor/dos_name.h); the directories it names are
// made when they are missing. Its data go to a new file beside the target;
// only when the walk keeps them does that file take the target's name, and
// an existing file is first moved aside and removed only once the new one is
// in its place, so no failure loses it.
#include "platform/extractor_platform.h"
#include "extractor/dos_name.h"
#include "codec/shift_jis.h"
#include "platform/dos/dos_calls.h"
#include "platform/process.h"

extern "C" uint32_t dos_previous_break; // offset, then segment
extern "C" void dos_break_entry();

namespace {

constexpr uint16_t path_size = 256;
constexpr uint16_t attribute_read_only = 0x01;
constexpr uint16_t attribute_system = 0x04;
constexpr uint16_t attribute_volume = 0x08;
constexpr uint16_t attribute_directory = 0x10;
constexpr uint16_t error_file_not_found = 2;
constexpr uint8_t end_of_file_mark = 0x1A;

// --- The keyword line ------------------------------------------------------

// Function 08h: a key from the console without echo; Ctrl-C is acted on.
uint8_t console_key()
{
    uint16_t ax = 0x0800;
    asm volatile("int $0x21" : "+a"(ax) : : "memory");
    return static_cast<uint8_t>(ax & 0xFF);
}

// The next byte of redirected standard input as a text stream: -1 at its
// end, at a read error and at a 0x1A byte; carriage returns are dropped.
int16_t next_text_byte()
{
    for (;;) {
        uint8_t byte = 0;
        if (dos::read(dos::standard_input, &byte, 1) != 1 || byte == end_of_file_mark) {
            return -1;
        }
        if (byte != '\r') {
            return byte;
        }
    }
}

// The next key of a line typed at the console: Enter gives '\n', Ctrl-Z
// ends the input; an extended key is dropped with its scan code.
int16_t next_console_byte()
{
    for (;;) {
        uint8_t key = console_key();
        if (key == 0) {
            console_key();
            continue;
        }
        if (key == '\r') {
            return '\n';
        }
        return key == end_of_file_mark ? -1 : key;
    }
}

int16_t read_console_line(char* buffer, int16_t size)
{
    int16_t stored = 0;
    int16_t byte = 0;
    for (;;) {
        byte = next_console_byte();
        if (byte < 0) {
            break;
        }
        if (byte == '\b') {
            stored = static_cast<int16_t>(stored > 0 ? stored - 1 : 0);
            continue;
        }
        if (stored < size - 1) {
            buffer[stored++] = static_cast<char>(byte);
        }
        // Keys past the room are taken and dropped up to Enter, so that
        // none of the secret is left for the shell.
        if (byte == '\n') {
            break;
        }
    }
    buffer[stored] = '\0';
    // The Enter that ended the line was not echoed.
    if (dos::is_console_output(dos::standard_output)) {
        platform_console_put('\n');
    }
    return stored == 0 && byte < 0 ? -1 : stored;
}

// --- Paths -----------------------------------------------------------------

bool copy_text(char* destination, uint16_t size, const char* source)
{
    uint16_t i = 0;
    for (; source[i] != '\0'; ++i) {
        if (i + 1 >= size) {
            return false;
        }
        destination[i] = source[i];
    }
    destination[i] = '\0';
    return true;
}

// The length of path's directory part, with its last separator ('\' or '/',
// a trail byte 0x5C not counted).
uint16_t directory_length(const char* path)
{
    uint16_t length = 0;
    for (uint16_t i = 0; path[i] != '\0'; ++i) {
        uint8_t c = static_cast<uint8_t>(path[i]);
        if (is_sjis_lead_byte(c) && path[i + 1] != '\0') {
            ++i;
        } else if (c == '\\' || c == '/') {
            length = static_cast<uint16_t>(i + 1);
        }
    }
    return length;
}

// Function 4300h: whether path names something, and what.
enum class Existing { nothing, file, directory, unusable };

Existing look_up(const char* path)
{
    uint16_t ax = 0x4300;
    uint16_t attributes = 0;
    bool failed;
    asm volatile("int $0x21" : "+a"(ax), "=c"(attributes), "=@ccc"(failed) : "d"(path) : "memory");
    if (failed) {
        return ax == error_file_not_found ? Existing::nothing : Existing::unusable;
    }
    if ((attributes & attribute_directory) != 0) {
        return Existing::directory;
    }
    const uint16_t refused = attribute_read_only | attribute_system | attribute_volume;
    return (attributes & refused) != 0 ? Existing::unusable : Existing::file;
}

// Makes the directories of path's directory part that do not exist yet,
// outermost first (function 39h). Every part has passed the name checks.
bool make_directories(const char* path)
{
    char prefix[path_size];
    if (!copy_text(prefix, path_size, path)) {
        return false;
    }
    for (uint16_t i = 0; prefix[i] != '\0'; ++i) {
        uint8_t c = static_cast<uint8_t>(prefix[i]);
        if (is_sjis_lead_byte(c) && prefix[i + 1] != '\0') {
            ++i;
            continue;
        }
        if (c != '\\' && c != '/') {
            continue;
        }
        prefix[i] = '\0';
        Existing existing = look_up(prefix);
        bool made = existing == Existing::directory ||
                    (existing == Existing::nothing && !dos::call(0x3900, 0, 0, prefix).failed);
        prefix[i] = static_cast<char>(c);
        if (!made) {
            return false;
        }
    }
    return true;
}

bool remove_file(const char* path)
{
    return !dos::call(0x4100, 0, 0, path).failed;
}

// Function 56h: renames from to to (ES = DS in this program).
bool rename_file(const char* from, const char* to)
{
    uint16_t ax = 0x5600;
    bool failed;
    asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "d"(from), "D"(to) : "memory");
    return !failed;
}

// Writes into name (which holds directory_length bytes of the member's
// directory) a file name "UNSEALnn.<extension>" that is not in use yet and
// is not the member's own (which need not exist yet).
bool free_name_beside(char* name, uint16_t directory, const char* extension, const char* member)
{
    static const char prefix[] = "UNSEAL";
    for (uint16_t n = 0; n < 100; ++n) {
        char* c = name + directory;
        for (const char* p = prefix; *p != '\0'; ++p) {
            *c++ = *p;
        }
        *c++ = static_cast<char>('0' + n / 10);
        *c++ = static_cast<char>('0' + n % 10);
        *c++ = '.';
        for (const char* e = extension; *e != '\0'; ++e) {
            *c++ = *e;
        }
        *c = '\0';
        if (!dos_names_match(name, member) && look_up(name) == Existing::nothing) {
            return true;
        }
    }
    return false;
}

} // namespace

// --- The member's file -----------------------------------------------------

// Which files the member has on the disk at each step, for the clean-up
// after a Ctrl-C: DOS raises INT 23h only at the start of a DOS call, so
// the record is always up to date when the handler looks.
struct MemberFile {
    bool open;
    bool failed; // a write failed: the member cannot be kept
    bool temporary_exists;
    bool old_aside; // the file that had the target's name is under aside's
    uint16_t handle;
    uint16_t buffered;
    uint32_t written; // the bytes handed to DOS
    char target[path_size];
    char temporary[path_size];
    char aside[path_size];
    uint8_t buffer[512];
};

namespace {

// The walk writes one member at a time.
MemberFile member;

struct BreakState {
    bool handler_installed; // dos_break_entry is INT 23h's handler
};
BreakState break_state;

void install_break_handler()
{
    if (!break_state.handler_installed) {
        dos_previous_break = dos::get_vector(dos::break_vector);
        dos::set_vector(dos::break_vector, &dos_break_entry);
        break_state.handler_installed = true;
    }
}

void remove_temporary(MemberFile* file)
{
    if (file->temporary_exists && remove_file(file->temporary)) {
        file->temporary_exists = false;
    }
}

void write_out(MemberFile* file)
{
    if (file->buffered != 0 && !file->failed && !dos::write(file->handle, file->buffer, file->buffered)) {
        file->failed = true; // a full disk, most likely
    }
    file->written += file->buffered;
    file->buffered = 0;
}

// Some drives take a write and drop it later, when the disk is full (a
// folder drive of an emulator, a network redirector), so the member counts
// as written only when its file holds every byte.
bool holds_every_byte(const MemberFile* file)
{
    uint32_t size = 0;
    return dos::seek_to_end(file->handle, &size) && size == file->written;
}

// Puts the finished temporary file in the target's place.
bool put_in_place(MemberFile* file)
{
    Existing existing = look_up(file->target);
    if (existing == Existing::unusable || existing == Existing::directory) {
        return false;
    }
    if (existing == Existing::nothing) {
        if (!rename_file(file->temporary, file->target)) {
            return false;
        }
        file->temporary_exists = false;
        return true;
    }
    uint16_t directory = directory_length(file->target);
    if (!copy_text(file->aside, path_size, file->target) ||
        !free_name_beside(file->aside, directory, "OLD", file->target) ||
        !rename_file(file->target, file->aside)) {
        return false;
    }
    file->old_aside = true;
    if (!rename_file(file->temporary, file->target)) {
        if (rename_file(file->aside, file->target)) {
            file->old_aside = false;
        }
        return false;
    }
    file->temporary_exists = false;
    if (remove_file(file->aside)) {
        file->old_aside = false;
    }
    return true;
}

} // namespace

// Called by dos_break_entry when DOS raises INT 23h, before DOS ends the
// program: the member's new file goes, and a file moved aside goes back to
// its name, unless the new one has already taken it.
extern "C" void dos_on_break()
{
    MemberFile* file = &member;
    if (file->open) {
        dos::close(file->handle);
        file->open = false;
    }
    if (file->old_aside) {
        bool new_in_place = !file->temporary_exists;
        bool done = new_in_place ? remove_file(file->aside) : rename_file(file->aside, file->target);
        if (done) {
            file->old_aside = false;
        }
    }
    remove_temporary(file);
}

int16_t read_keyword_line(char* buffer, int16_t size)
{
    platform_console_flush();
    if (dos::is_console_input(dos::standard_input)) {
        return read_console_line(buffer, size);
    }
    int16_t stored = 0;
    int16_t byte = 0;
    while (stored < size - 1) {
        byte = next_text_byte();
        if (byte < 0) {
            break;
        }
        buffer[stored++] = static_cast<char>(byte);
        if (byte == '\n') {
            break;
        }
    }
    buffer[stored] = '\0';
    return stored == 0 && byte < 0 ? -1 : stored;
}

MemberFile* member_file_create(const char* path)
{
    if (member.open || !dos_name_is_valid(path) || !make_directories(path)) {
        return nullptr;
    }
    Existing existing = look_up(path);
    if (existing != Existing::nothing && existing != Existing::file) {
        return nullptr;
    }
    install_break_handler();
    MemberFile* file = &member;
    *file = MemberFile{};
    uint16_t directory = directory_length(path);
    if (!copy_text(file->target, path_size, path) || directory + 13 > path_size ||
        !copy_text(file->temporary, path_size, path) ||
        !free_name_beside(file->temporary, directory, "$$$", path)) {
        return nullptr;
    }
    // Function 5Bh creates a new file and fails if one of the name exists.
    dos::Result r = dos::call(0x5B00, 0, 0, file->temporary);
    if (r.failed) {
        return nullptr;
    }
    file->handle = r.ax;
    file->open = true;
    file->temporary_exists = true;
    return file;
}

void member_file_write(MemberFile* file, const uint8_t* bytes, uint16_t count)
{
    uint16_t room = static_cast<uint16_t>(sizeof file->buffer - file->buffered);
    if (count < room) {
        for (uint16_t i = 0; i < count; ++i) {
            file->buffer[file->buffered + i] = bytes[i];
        }
        file->buffered = static_cast<uint16_t>(file->buffered + count);
        return;
    }
    // A run that fills the buffer goes to DOS in one call after what the
    // buffer holds.
    write_out(file);
    if (!file->failed && !dos::write(file->handle, bytes, count)) {
        file->failed = true;
    }
    file->written += count;
}

int16_t member_file_close(MemberFile* file, bool keep, uint16_t time, uint16_t date)
{
    write_out(file);
    if (keep && !file->failed && !holds_every_byte(file)) {
        file->failed = true;
    }
    // The header's words go to DOS as they are, since they are the form of
    // DOS's own directory entry; a header without a date (0) leaves the
    // time of the write. A file that is not kept is removed anyway.
    if (date != 0) {
        dos::set_file_time(file->handle, time, date);
    }
    if (!dos::close(file->handle)) {
        file->failed = true;
    }
    file->open = false;
    bool kept = keep && !file->failed && put_in_place(file);
    if (!kept) {
        remove_temporary(file);
    }
    return keep && !kept ? -1 : 0;
}
