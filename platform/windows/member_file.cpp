// Members' files on Windows. A member's path is walked one folder at a time
// from a handle of the current folder (NtCreateFile relative to its parent,
// as openat does on Linux); a junction or a symbolic link met on the way is
// opened as itself and refused, never followed, and each folder stays open
// without leave to move or delete it until its member is written, so no file
// can be put outside the current folder however the tree changes meanwhile.
// A member goes to a temporary file beside its target that is marked for
// deletion from its creation: an interrupted run (Ctrl-C, a closed window, a
// killed process) leaves nothing. Only once complete and checked is the mark
// taken off and the file renamed over the target by its handle.
#include "platform/extractor_platform.h"

#include <windows.h>
#include <winternl.h>

#include "platform/windows/member_name.h"

struct MemberFile {
    bool in_use; // the walk writes one member at a time
    bool failed; // a write failed; the member cannot be kept
    HANDLE folders[64];
    int folder_count; // the member's own folder is the last one
    HANDLE temporary;
    uint64_t written;
    wchar_t target[MAX_PATH];
    uint8_t buffer[65536];
    DWORD buffered;
};

namespace {

MemberFile only_file;

constexpr DWORD folder_access = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD no_move_or_delete = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Opens or makes name below folder. Directory: a folder, made when
// missing; else a new file. Reparse points are opened as themselves.
HANDLE open_below(HANDLE folder, const wchar_t* units, size_t length, bool directory)
{
    UNICODE_STRING text;
    text.Buffer = const_cast<wchar_t*>(units);
    text.Length = static_cast<USHORT>(length * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK status;
    HANDLE handle = nullptr;
    const ULONG options = FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT |
                          (directory ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE);
    const DWORD access = directory ? folder_access : DELETE | FILE_GENERIC_WRITE | SYNCHRONIZE;
    NTSTATUS result = NtCreateFile(&handle, access, &attributes, &status, nullptr, FILE_ATTRIBUTE_NORMAL,
                                   no_move_or_delete, directory ? FILE_OPEN_IF : FILE_CREATE, options, nullptr, 0);
    return result >= 0 ? handle : nullptr;
}

// A junction or a symbolic link: the handle, opened as the link itself,
// says so. Its path from the current folder (walked already, and kept from
// being moved or replaced by the open handles) is asked too, since wine
// tells a host's symbolic link only by its path.
bool is_reparse_point(HANDLE handle, const wchar_t* path_so_far)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return true;
    }
    DWORD attributes = GetFileAttributesW(path_so_far);
    return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

void close_folders(MemberFile* file)
{
    while (file->folder_count > 0) {
        CloseHandle(file->folders[--file->folder_count]);
    }
}

// Opens the folders of path from the current folder, the member's own last,
// and keeps the file's name in target. False when a folder cannot be had or
// is a reparse point.
bool open_member_folders(MemberFile* file, const wchar_t* path)
{
    wchar_t path_so_far[MAX_PATH];
    HANDLE current = CreateFileW(L".", folder_access, no_move_or_delete, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (current == INVALID_HANDLE_VALUE) {
        return false;
    }
    file->folders[file->folder_count++] = current;
    const wchar_t* component = path;
    for (const wchar_t* c = path;; ++c) {
        if (*c != L'\\' && *c != L'\0') {
            continue;
        }
        const size_t length = static_cast<size_t>(c - component);
        if (*c == L'\0') {
            if (length >= MAX_PATH) {
                return false;
            }
            for (size_t i = 0; i <= length; ++i) {
                file->target[i] = component[i];
            }
            return true;
        }
        if (file->folder_count == sizeof file->folders / sizeof file->folders[0]) {
            return false;
        }
        HANDLE below = open_below(file->folders[file->folder_count - 1], component, length, true);
        if (below == nullptr) {
            return false;
        }
        file->folders[file->folder_count++] = below;
        const size_t so_far = static_cast<size_t>(c - path);
        for (size_t i = 0; i < so_far; ++i) {
            path_so_far[i] = path[i];
        }
        path_so_far[so_far] = L'\0';
        if (is_reparse_point(below, path_so_far)) {
            return false;
        }
        component = c + 1;
    }
}

bool set_delete_mark(HANDLE handle, bool mark)
{
    FILE_DISPOSITION_INFO disposition;
    disposition.DeleteFile = mark ? TRUE : FALSE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// A temporary name beside the target, unused so far: ".unseal-NNNNNNNN.tmp".
HANDLE create_temporary(HANDLE folder)
{
    static unsigned next;
    if (next == 0) {
        next = GetCurrentProcessId() * 7919u;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        wchar_t name[] = L".unseal-00000000.tmp";
        unsigned number = next++;
        for (int digit = 15; digit >= 8; --digit) {
            name[digit] = L"0123456789ABCDEF"[number & 0xF];
            number >>= 4;
        }
        HANDLE handle = open_below(folder, name, sizeof name / sizeof name[0] - 1, false);
        if (handle != nullptr) {
            if (set_delete_mark(handle, true)) {
                return handle;
            }
            CloseHandle(handle);
            return nullptr;
        }
    }
    return nullptr;
}

void write_out(MemberFile* file)
{
    const uint8_t* bytes = file->buffer;
    DWORD left = file->buffered;
    file->written += file->buffered;
    file->buffered = 0;
    while (!file->failed && left > 0) {
        DWORD written = 0;
        if (!WriteFile(file->temporary, bytes, left, &written, nullptr) || written == 0) {
            file->failed = true; // a full disk, most likely
        }
        bytes += written;
        left -= written;
    }
}

// The moment of the header's MS-DOS words as local time on that date. False
// for a time that is no moment (month 13, February 30, hour 24 and the like).
bool member_moment(uint16_t time, uint16_t date, FILETIME* moment)
{
    const unsigned day = date & 0x1F, month = date >> 5 & 0x0F, year = 1980 + (date >> 9);
    const unsigned hour = time >> 11, minute = time >> 5 & 0x3F, second = (time & 0x1F) * 2;
    static const uint8_t month_days[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    if (month < 1 || month > 12 || day < 1 || day > month_days[month - 1] || (month == 2 && day == 29 && !leap) ||
        hour > 23 || minute > 59 || second > 59) {
        return false;
    }
    FILETIME local;
    SYSTEMTIME local_fields, universal;
    return DosDateTimeToFileTime(date, time, &local) && FileTimeToSystemTime(&local, &local_fields) &&
           TzSpecificLocalTimeToSystemTime(nullptr, &local_fields, &universal) &&
           SystemTimeToFileTime(&universal, moment);
}

// The temporary file takes the target's name in the member's folder,
// replacing a file of that name (or a link, which is replaced, not
// followed); a folder of that name stays.
bool rename_over_target(MemberFile* file)
{
    struct {
        FILE_RENAME_INFORMATION info;
        wchar_t room[MAX_PATH];
    } rename = {};
    wchar_t* name = rename.info.FileName; // its room goes on into rename.room
    size_t length = 0;
    for (; file->target[length] != L'\0'; ++length) {
        name[length] = file->target[length];
    }
    rename.info.ReplaceIfExists = TRUE;
    rename.info.RootDirectory = file->folders[file->folder_count - 1];
    rename.info.FileNameLength = static_cast<ULONG>(length * sizeof(wchar_t));
    IO_STATUS_BLOCK status;
    return NtSetInformationFile(file->temporary, &status, &rename, sizeof rename, FileRenameInformation) >= 0;
}

bool keep_member(MemberFile* file, uint16_t time, uint16_t date)
{
    LARGE_INTEGER size;
    if (file->failed || !GetFileSizeEx(file->temporary, &size) || static_cast<uint64_t>(size.QuadPart) != file->written) {
        return false;
    }
    FILETIME moment;
    if (member_moment(time, date, &moment)) {
        SetFileTime(file->temporary, nullptr, &moment, &moment);
    }
    if (!set_delete_mark(file->temporary, false)) {
        return false;
    }
    if (!rename_over_target(file)) {
        set_delete_mark(file->temporary, true);
        return false;
    }
    return true;
}

} // namespace

MemberFile* member_file_create(const char* path)
{
    MemberFile* file = &only_file;
    wchar_t host_path[MAX_PATH];
    if (file->in_use || !windows_member_path(path, host_path, MAX_PATH) ||
        clashes_with_earlier_member(path, host_path)) {
        return nullptr;
    }
    file->failed = false;
    file->written = 0;
    file->buffered = 0;
    if (!open_member_folders(file, host_path) ||
        (file->temporary = create_temporary(file->folders[file->folder_count - 1])) == nullptr) {
        close_folders(file);
        return nullptr;
    }
    file->in_use = true;
    return file;
}

void member_file_write(MemberFile* file, const uint8_t* bytes, uint16_t count)
{
    size_t left = count;
    while (left > 0) {
        size_t room = sizeof file->buffer - file->buffered;
        size_t part = left < room ? left : room;
        for (size_t i = 0; i < part; ++i) {
            file->buffer[file->buffered + i] = bytes[i];
        }
        file->buffered += static_cast<DWORD>(part);
        bytes += part;
        left -= part;
        if (file->buffered == sizeof file->buffer) {
            write_out(file);
        }
    }
}

int16_t member_file_close(MemberFile* file, bool keep, uint16_t time, uint16_t date)
{
    write_out(file);
    const bool kept = keep && keep_member(file, time, date);
    CloseHandle(file->temporary); // still marked unless kept: the system deletes it
    close_folders(file);
    file->in_use = false;
    return keep && !kept ? -1 : 0;
}
