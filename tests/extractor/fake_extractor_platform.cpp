/*
 * Serves the platform calls from one shared State, which a test fills beforehand and inspects
 * afterwards. A MemberFile lives on the heap from create to close. Writes only gather in its
 * buffer; the close decides whether the bytes reach the map of kept files.
 */
#include "tests/extractor/fake_extractor_platform.h"

#include "platform/extractor_platform.h"
#include "tests/support/process_trap.h"

struct MemberFile {
    std::string name;
    std::string data;
};

namespace fake_platform {

namespace {
State current;
}

State& state()
{
    return current;
}
void reset()
{
    current = State{};
}

} // namespace fake_platform

using fake_platform::state;

// Like fgets on a text stream: CR dropped, 0x1A ends the input.
int16_t read_keyword_line(char* buffer, int16_t size)
{
    ++state().keyword_reads;
    const std::string& input = state().keyword_input;
    int16_t stored = 0;
    // One place stays free for the terminator: with size 4 and input "abcdef" this call stores
    // "abc" and the next goes on at 'd'.
    while (stored < size - 1 && state().keyword_read < input.size()) {
        char c = input[state().keyword_read++];
        if (c == '\x1A') {
            // Skips the rest of the input, so later calls return -1.
            state().keyword_read = input.size();
            break;
        }
        if (c == '\r') {
            continue;
        }
        buffer[stored++] = c;
        if (c == '\n') {
            break;
        }
    }
    buffer[stored] = '\0';
    // An empty line still stores its '\n' and returns 1, so it differs from the end of input.
    return stored == 0 ? -1 : stored;
}

MemberFile* member_file_create(const char* path)
{
    if (state().uncreatable.count(path) != 0) {
        return nullptr;
    }
    state().created.push_back(path);
    ++state().open_files;
    return new MemberFile{path, {}};
}

void member_file_write(MemberFile* file, const uint8_t* bytes, uint16_t count)
{
    // True until the first byte arrives, so a write of zero bytes records nothing.
    if (file->data.empty() && count != 0) {
        state().flushes_at_first_byte.push_back(test_support::console_flush_count());
    }
    file->data.append(reinterpret_cast<const char*>(bytes), count);
}

int16_t member_file_close(MemberFile* file, bool keep, uint16_t time, uint16_t date)
{
    --state().open_files;
    int16_t result = 0;
    if (!keep) {
        state().dropped.push_back(file->name);
    } else if (state().failing_writes.count(file->name) != 0) {
        // A failed close neither stores the data nor counts the name as dropped.
        result = -1;
    } else {
        state().files[file->name] = file->data;
        state().stamps[file->name] = {time, date};
    }
    delete file;
    return result;
}
