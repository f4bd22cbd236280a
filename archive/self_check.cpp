#include "archive/self_check.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include "extractor/archive_walk.h"
#include "extractor/lh1_decoder.h"
#include "extractor/payload.h"
#include "archive/cipher.h"
#include "archive/seal_error.h"

namespace {

[[noreturn]] void mismatch(const std::string& what)
{
    throw SealError("internal error: the sealed archive does not read back as its inputs (" + what + ")");
}

std::string member_label(size_t number)
{
    return "member " + std::to_string(number + 1);
}

// What a member's decoding leaves at the window's positions 4036..4095, and
// so what the next "-lh1-" member finds there.
using WindowTail = std::array<uint8_t, lh1_window_size - lh1_first_position>;

// A member as the walk over the headers found it: what the check of its
// data needs, on whichever thread it runs.
struct MemberData {
    const MemberMethod* method;
    uint32_t start; // where the data start in the image
    MemberHeader header;
    // Where the members before are the inputs, as their own checks make
    // sure, unseal's window holds this when the data start.
    WindowTail window_before;
};

// Member byte i goes to window position (4036 + i) mod 4096: each position
// of the tail keeps the member's last byte there, or what it held before.
void decode_into_tail(WindowTail& tail, std::span<const uint8_t> data)
{
    for (size_t at = 0; at < tail.size() && at < data.size(); ++at) {
        tail[at] = data[at + (data.size() - 1 - at) / lh1_window_size * lh1_window_size];
    }
}

// The fourth bytes of the two sizes, which seal writes and an unseal that
// reads three bytes drops.
constexpr int packed_size_top = 10;
constexpr int unpacked_size_top = 14;

// What differs in the header at the cursor from the member's, or nothing.
// The data's CRC is left to the check of the data.
std::string header_mismatch(const MemberInput& member, size_t number, SizeBytes size_bytes)
{
    std::string which = member_label(number);
    int16_t status = load_member_header();
    if (status == header_bad_sum) {
        return which + " header sum";
    }
    const MemberHeader& header = archive_walk.header;
    if (status != header_member || header.header_size != header_fixed_size + member.name.size()) {
        return which + " header size";
    }
    if (member_method() == nullptr) {
        return which + " method";
    }
    std::string name(archive_walk.member_path, header.name_length);
    bool dropped = size_bytes == three_size_bytes &&
                   (header.bytes[packed_size_top] != 0 || header.bytes[unpacked_size_top] != 0);
    if (dropped || header.unpacked_size != member.data.size() || header.file_time != member.stamp.time ||
        header.file_date != member.stamp.date || header.attribute != member_attribute ||
        header.header_level != 0 || name != member.name) {
        return which + " header fields";
    }
    return {};
}

// The walk over the headers, each member's data passed over by its packed
// size: the members whose headers read back, and the first mismatch met
// after their data, if any.
struct Walked {
    std::vector<MemberData> members;
    std::string mismatch;
};

Walked walk_headers(uint32_t image_size, const std::vector<MemberInput>& members, SizeBytes size_bytes)
{
    Walked walked;
    WindowTail window{}; // walk_begin's
    walk_begin(size_bytes);
    for (size_t number = 0; number < members.size(); ++number) {
        walked.mismatch = header_mismatch(members[number], number, size_bytes);
        if (!walked.mismatch.empty()) {
            return walked;
        }
        MemberData data{member_method(), payload_cursor.position, archive_walk.header, window};
        walked.members.push_back(data);
        if (data.header.packed_size > image_size - data.start) {
            walked.mismatch = member_label(number) + " packed size";
            return walked;
        }
        payload_cursor.position = data.start + data.header.packed_size;
        if (!data.method->copied) {
            decode_into_tail(window, members[number].data);
        }
    }
    if (read_payload_byte() != 0) {
        walked.mismatch = "end byte";
    } else if (payload_cursor.overrun || payload_cursor.position != image_size) {
        walked.mismatch = "image length";
    }
    return walked;
}

// Told of the bytes of a member decoded so far.
using Told = std::function<void(uint64_t done)>;

// The decoded runs, compared with the member's data as they come.
struct Compared {
    std::span<const uint8_t> data;
    size_t done;
    bool differs;
    const Told& told;
};

void compare(void* context, const uint8_t* bytes, uint16_t count)
{
    auto* compared = static_cast<Compared*>(context);
    if (compared->differs || count > compared->data.size() - compared->done ||
        !std::equal(bytes, bytes + count, compared->data.begin() + static_cast<std::ptrdiff_t>(compared->done))) {
        compared->differs = true;
        return;
    }
    compared->done += count;
    compared->told(compared->done);
}

// Decodes the member's data in the deciphered image with this thread's
// cursor and decoder, as unseal does after the members before; what
// differs from the member's, or nothing.
std::string data_mismatch(std::span<uint8_t> image, const MemberData& data, const MemberInput& member,
                          size_t number, const Told& told)
{
    // The data that are the member's have the header's CRC, if it is theirs.
    if (data.header.data_crc != data_crc(member.data)) {
        return member_label(number) + " header fields";
    }
    payload_use(image.data(), static_cast<uint32_t>(image.size()));
    begin_decipher(nullptr, 0); // deciphered already: taken as it lies
    payload_cursor.position = data.start;
    payload_cursor.overrun = false;
    archive_walk.header = data.header;
    std::copy(data.window_before.begin(), data.window_before.end(), lh1_decoder.window + lh1_first_position);
    Compared compared{member.data, 0, false, told};
    ByteSink sink = {compare, &compared};
    decode_member(data.method, &sink);
    if (payload_cursor.position - data.start != data.header.packed_size) {
        return member_label(number) + " packed size";
    }
    if (compared.differs || compared.done != member.data.size()) {
        return member_label(number) + " data";
    }
    return {};
}

// The check of one member's data, by its index, telling its progress.
using CheckOne = std::function<std::string(size_t member, const Told& told)>;

// The members' checks on threads of their own, their mismatches and their
// progress handed back on the calling thread in the members' order.
class Checks {
  public:
    Checks(size_t count, const CheckOne& check) : results_(count), check_(check) {}

    // A thread: checks the next member, until none is left or the rest
    // are abandoned.
    void work()
    {
        std::unique_lock lock(mutex_);
        while (!abandoned_ && next_ < results_.size()) {
            size_t member = next_++;
            lock.unlock();
            Result result = checked(member);
            lock.lock();
            results_[member] = std::move(result);
            changed_.notify_all();
        }
    }

    // Waits for the member's check, passing on its progress while it waits.
    std::string wait_for(size_t member, const Told& told)
    {
        std::unique_lock lock(mutex_);
        uint64_t passed = 0;
        for (;;) {
            Result& result = results_[member];
            changed_.wait(lock, [&] { return result.ready || result.done != passed; });
            if (result.done != passed) {
                passed = result.done;
                lock.unlock();
                told(passed);
                lock.lock();
            }
            if (result.ready) {
                if (result.error) {
                    std::rethrow_exception(result.error);
                }
                return result.mismatch;
            }
        }
    }

    void abandon()
    {
        std::lock_guard guard(mutex_);
        abandoned_ = true;
    }

  private:
    static constexpr uint64_t progress_step = 65536;

    struct Result {
        bool ready = false;
        uint64_t done = 0;
        std::string mismatch;
        std::exception_ptr error;
    };

    Result checked(size_t member)
    {
        Result result;
        uint64_t told = 0;
        Told tell = [&](uint64_t done) {
            result.done = done;
            // A run at a time would wake the calling thread too often.
            if (done - told >= progress_step) {
                told = done;
                this->tell(member, done);
            }
        };
        try {
            if (!abandoned()) {
                result.mismatch = check_(member, tell);
            }
        } catch (...) {
            result.error = std::current_exception();
        }
        result.ready = true;
        return result;
    }

    void tell(size_t member, uint64_t done)
    {
        std::lock_guard guard(mutex_);
        results_[member].done = done;
        changed_.notify_all();
    }

    bool abandoned()
    {
        std::lock_guard guard(mutex_);
        return abandoned_;
    }

    std::mutex mutex_;
    std::condition_variable changed_; // a check ended or told of its progress
    std::vector<Result> results_;
    size_t next_ = 0;
    bool abandoned_ = false;
    const CheckOne& check_;
};

// The first mismatch of the checks, in the members' order: on the calling
// thread alone for one job or one member.
std::string first_mismatch(size_t count, unsigned jobs, const CheckOne& check, const MemberProgress& progress)
{
    auto told_of = [&progress](size_t member) {
        return Told([&progress, member](uint64_t done) {
            if (progress) {
                progress(member, done);
            }
        });
    };
    if (jobs <= 1 || count <= 1) {
        for (size_t member = 0; member < count; ++member) {
            std::string mismatch = check(member, told_of(member));
            if (!mismatch.empty()) {
                return mismatch;
            }
        }
        return {};
    }
    Checks checks(count, check);
    std::vector<std::thread> threads;
    struct EndThreads {
        Checks& checks;
        std::vector<std::thread>& threads;
        ~EndThreads()
        {
            checks.abandon();
            for (std::thread& thread : threads) {
                thread.join();
            }
        }
    } end{checks, threads};
    for (size_t thread = 0; thread < std::min<size_t>(jobs, count); ++thread) {
        threads.emplace_back(&Checks::work, &checks);
    }
    for (size_t member = 0; member < count; ++member) {
        std::string mismatch = checks.wait_for(member, told_of(member));
        if (!mismatch.empty()) {
            return mismatch;
        }
    }
    return {};
}

} // namespace

void check_sealed_image(std::span<uint8_t> enciphered, std::string_view keyword,
                        const std::vector<MemberInput>& members, SizeBytes size_bytes,
                        const MemberProgress& progress, unsigned jobs)
{
    if (enciphered.size() > largest_image || keyword.empty()) {
        mismatch("image size or keyword");
    }
    payload_use(enciphered.data(), static_cast<uint32_t>(enciphered.size()));
    decipher_payload(keyword.data(), static_cast<uint16_t>(keyword.size()));
    // Enciphered again by seal's own cipher, whatever the check finds: the
    // image read back whole is the one that was enciphered.
    struct BackToTheArea {
        std::span<uint8_t> image;
        std::string_view keyword;
        ~BackToTheArea()
        {
            payload_use_area();
            encipher_image(image, keyword);
        }
    } back{enciphered, keyword};

    Walked walked = walk_headers(static_cast<uint32_t>(enciphered.size()), members, size_bytes);
    // Each member's mismatch comes before what the walk met after it.
    CheckOne check = [&](size_t number, const Told& told) {
        return data_mismatch(enciphered, walked.members[number], members[number], number, told);
    };
    std::string first = first_mismatch(walked.members.size(), jobs, check, progress);
    if (!first.empty() || !walked.mismatch.empty()) {
        mismatch(first.empty() ? walked.mismatch : first);
    }
}
