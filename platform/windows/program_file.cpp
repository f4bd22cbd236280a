#include "platform/windows/program_file.h"

#include <windows.h>

#include "extractor/payload.h"

namespace {

// Where the file's sections end, by the headers the loader mapped.
uint64_t program_end()
{
    const auto* base = reinterpret_cast<const uint8_t*>(GetModuleHandleW(nullptr));
    const auto* dos_header = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt_headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos_header->e_lfanew);
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt_headers);
    uint64_t end = nt_headers->OptionalHeader.SizeOfHeaders;
    for (unsigned index = 0; index < nt_headers->FileHeader.NumberOfSections; ++index, ++section) {
        if (section->SizeOfRawData != 0) {
            uint64_t section_end = uint64_t{section->PointerToRawData} + section->SizeOfRawData;
            end = section_end > end ? section_end : end;
        }
    }
    return end;
}

uint32_t recorded_length()
{
    const volatile uint8_t* length = payload_record.length;
    return uint32_t{length[0]} | uint32_t{length[1]} << 8 | uint32_t{length[2]} << 16 | uint32_t{length[3]} << 24;
}

} // namespace

OwnImage take_own_image()
{
    for (int i = 0; i < payload_signature_size; ++i) {
        payload_area.signature[i] = payload_record.signature[i];
    }
    for (int i = 0; i < 4; ++i) {
        payload_area.length[i] = payload_record.length[i];
    }
    payload_use(payload_area.image, 0);
    const uint32_t length = recorded_length();
    static wchar_t path[32768];
    DWORD got = GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]);
    if (got == 0 || got >= sizeof path / sizeof path[0]) {
        return OwnImage::unreadable;
    }
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return OwnImage::unreadable;
    }
    LARGE_INTEGER size;
    const uint64_t start = program_end();
    if (!GetFileSizeEx(file, &size) || size.QuadPart < 0) {
        CloseHandle(file);
        return OwnImage::unreadable;
    }
    if (static_cast<uint64_t>(size.QuadPart) < start + length) {
        CloseHandle(file);
        return OwnImage::cut_short;
    }
    if (length == 0) {
        CloseHandle(file);
        return OwnImage::taken;
    }
    // Read-only: the cipher deciphers the image a block at a time into a
    // block of its own, so no page of the file is ever copied.
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    CloseHandle(file);
    auto* view = mapping != nullptr ? static_cast<uint8_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0)) : nullptr;
    if (mapping != nullptr) {
        CloseHandle(mapping);
    }
    if (view == nullptr) {
        return OwnImage::unreadable;
    }
    payload_use(view + start, length);
    return OwnImage::taken;
}
