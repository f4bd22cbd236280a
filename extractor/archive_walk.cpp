#include "extractor/archive_walk.h"

#include "common/console.h"
#include "extractor/crc16.h"
#include "extractor/member_path.h"
#include "extractor/payload.h"
#include "platform/process.h"

namespace {

// The decoder's output. Once the decoder has run past the image its bytes
// are made up and the member is going to be dropped, so they are not written.
void write_member_run(void* /*context*/, const uint8_t* bytes, uint16_t count)
{
    if (!payload_cursor.overrun) {
        write_member_bytes(bytes, count);
    }
}

// Where the codes of a member that is passed over go: nowhere.
void drop_run(void* /*context*/, const uint8_t* /*bytes*/, uint16_t /*count*/) {}

ByteSink dropped_bytes = {drop_run, nullptr};

void write_illegal_decryption()
{
    console_write("Error: illegal decryption.\n");
}

// The member's name as it goes to the console: control bytes show as "_",
// so that a name cannot drive the terminal.
void write_member_name()
{
    for (const char* c = archive_walk.member_path; *c != '\0'; ++c) {
        uint8_t byte = static_cast<uint8_t>(*c);
        char shown[2] = {byte < 0x20 || byte == 0x7F ? '_' : *c, '\0'};
        console_write(shown);
    }
}

// Ends a member whose data were all written: they stay under its name, with
// its header's time, only when they match the header's CRC and reached the
// file in full.
void finish_member()
{
    const MemberHeader* header = &archive_walk.header;
    bool right = archive_walk.output_crc == header->data_crc;
    int16_t closed = member_file_close(archive_walk.member_output, right, header->file_time, header->file_date);
    archive_walk.member_output = nullptr;
    if (!right) {
        console_write(" CRC error.\n");
    } else if (closed != 0) {
        console_write(" write error.\n");
    } else {
        console_write(" decoded.\n");
    }
}

void discard_member()
{
    member_file_close(archive_walk.member_output, false, 0, 0);
    archive_walk.member_output = nullptr;
}

} // namespace

ByteSink member_sink = {write_member_run, nullptr};

int16_t read_member_header()
{
    switch (load_member_header()) {
    case header_member:
        return 0;
    case header_archive_end:
        console_write("\n");
        console_write("Completed.\n");
        return -1;
    default: // the image ended first, or the header fails
        write_illegal_decryption();
        return -1;
    }
}

void write_member_bytes(const uint8_t* bytes, uint16_t count)
{
    member_file_write(archive_walk.member_output, bytes, count);
    archive_walk.output_crc = crc16_update_bytes(archive_walk.output_crc, bytes, count);
}

int16_t extract_member()
{
    const MemberMethod* method = member_method();
    if (method == nullptr || !member_data_can_fit(method)) {
        write_illegal_decryption();
        return -1;
    }
    decode_member(method, &member_sink);
    if (payload_cursor.overrun) {
        write_illegal_decryption();
        return -1;
    }
    return 0;
}

int16_t pass_over_member()
{
    uint32_t data_start = payload_cursor.position;
    const MemberMethod* method = member_method();
    if (method == nullptr) {
        method = member_methods; // stored: passed over by its packed size
    }
    if (!member_data_can_fit(method)) {
        return -1;
    }
    decode_member(method, &dropped_bytes);
    if (payload_cursor.overrun) {
        return -1;
    }
    return member_is_consistent(data_start) ? 0 : -1;
}

int16_t extract_all()
{
    walk_begin();
    for (;;) {
        if (read_member_header() != 0) {
            return -1;
        }
        archive_walk.member_output = member_path_is_safe(archive_walk.member_path)
                                         ? member_file_create(archive_walk.member_path)
                                         : nullptr;
        if (archive_walk.member_output == nullptr) {
            console_write("Error: File cannot create. (");
            write_member_name();
            console_write(")\n");
            if (pass_over_member() != 0) {
                write_illegal_decryption();
                return -1;
            }
            continue;
        }
        console_write("\"");
        write_member_name();
        console_write("\"");
        console_write("\t...");
        platform_console_flush();
        archive_walk.output_crc = crc16_initial;
        uint32_t data_start = payload_cursor.position;
        if (extract_member() != 0) {
            discard_member();
            return -1;
        }
        // The member stays if its CRC is right; the walk cannot go on past
        // a member whose header does not describe its data.
        finish_member();
        if (!member_is_consistent(data_start)) {
            write_illegal_decryption();
            return -1;
        }
    }
}
