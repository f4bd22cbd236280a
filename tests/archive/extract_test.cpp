// Members written into a real directory: subdirectories made below it,
// nothing written outside it, no symbolic link followed, existing files
// kept unless replacing is asked for, the header's time applied.
#include "archive/extract.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "extractor/member_path.h"

namespace fs = std::filesystem;

namespace {

class Extract : public testing::Test {
  protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/seal_extract_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directory(root_ / "into");
        fs::create_directory(root_ / "outside");
        write(root_ / "outside" / "victim", "outside, untouched");
        directory_ = open((root_ / "into").c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(directory_, 0);
    }
    void TearDown() override
    {
        close(directory_);
        // These checks must come before remove_all, which deletes what they look at.
        EXPECT_EQ(read(root_ / "outside" / "victim"), "outside, untouched");
        EXPECT_EQ(temporaries(root_), 0) << "a temporary file was left behind";
        fs::remove_all(root_);
    }

    // The unnamed stream is closed at the end of the statement, so the text is on disk before the
    // next step reads it.
    static void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
    // A file that cannot be opened reads as an empty string. Symbolic links are followed.
    static std::string read(const fs::path& path)
    {
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    static int temporaries(const fs::path& directory)
    {
        int count = 0;
        // By default the iterator does not descend through directory symlinks, so a link to
        // "outside" is not walked.
        for (const auto& entry : fs::recursive_directory_iterator(directory)) {
            count += entry.path().filename().string().starts_with(".seal-") ? 1 : 0;
        }
        return count;
    }

    ExtractOutcome extract(const std::string& name, const std::string& data, bool overwrite = false)
    {
        MemberEntry member{};
        member.name = name;
        member.stamp = {static_cast<uint16_t>(13 << 11 | 14 << 5 | 15),
                        static_cast<uint16_t>(45 << 9 | 6 << 5 | 7)};
        member.name_problem = member_path_is_safe(name.c_str()) ? "" : unsafe_name_reason;
        // In runs of every size up to the longest a decoder gives.
        auto in_runs = [&data](ByteSink& sink) {
            size_t run = 1;
            for (size_t at = 0; at < data.size(); at += run, run = run * 3 % UINT16_MAX + 1) {
                run = std::min(run, data.size() - at);
                sink_write(&sink, reinterpret_cast<const uint8_t*>(data.data() + at), static_cast<uint16_t>(run));
            }
        };
        return extract_member_file(member, {directory_, overwrite, true}, in_runs);
    }

    fs::path into(const std::string& name) const { return root_ / "into" / name; }

    fs::path root_;
    int directory_ = -1;
};

TEST_F(Extract, MakesTheDirectoriesANameNeedsAndAppliesItsTime)
{
    ASSERT_EQ(extract("a\\b\\c.txt", "deep").result, ExtractResult::written);
    EXPECT_EQ(read(into("a/b/c.txt")), "deep");
    // Directory "a" exists by now, so this covers reusing a directory as well as making one.
    ASSERT_EQ(extract("a\\d.txt", "beside").result, ExtractResult::written);
    EXPECT_EQ(read(into("a/d.txt")), "beside");

    struct stat status {};
    ASSERT_EQ(stat(into("a/b/c.txt").c_str(), &status), 0);
    std::tm local{};
    // The header's time carries no zone and is taken as local time, so the check converts back
    // with localtime_r.
    localtime_r(&status.st_mtime, &local);
    EXPECT_EQ(local.tm_year + 1900, 2025);
    EXPECT_EQ(local.tm_mon + 1, 6);
    EXPECT_EQ(local.tm_mday, 7);
    EXPECT_EQ(local.tm_hour, 13);
    EXPECT_EQ(local.tm_min, 14);
    // 15 units of two seconds.
    EXPECT_EQ(local.tm_sec, 30);
}

TEST_F(Extract, WritesAMemberOfManyRunsWhole)
{
    std::string data;
    for (int index = 0; data.size() < 700000; ++index) {
        data += std::to_string(index) + ' ';
    }
    ASSERT_EQ(extract("long.txt", data).result, ExtractResult::written);
    EXPECT_EQ(read(into("long.txt")), data);
}

TEST_F(Extract, NamesBecomeHostNames)
{
    // The second byte of 表 is 0x5C, the same as a backslash. Only the lone 0x5C before it
    // separates directories.
    ASSERT_EQ(extract("\x93\xfa\x96\x7b\\\x95\x5c.txt", "kanji").result, ExtractResult::written);
    EXPECT_EQ(read(into("日本/表.txt")), "kanji");
    EXPECT_EQ(host_name("\x95\x5c\\x", true), "表/x");
    // Without conversion the bytes stay Shift_JIS, yet the separator still becomes a slash and the
    // 0x5C inside the character is still left alone.
    EXPECT_EQ(host_name("\x95\x5c\\x", false), "\x95\x5c/x");
    EXPECT_EQ(host_name("\x80\xff", true), "\x80\xff"); // kept as it is when it does not convert
}

TEST_F(Extract, KeepsAnExistingFileUnlessToldToReplaceIt)
{
    write(into("old.txt"), "the user's own");
    EXPECT_EQ(extract("old.txt", "from the archive").result, ExtractResult::kept);
    EXPECT_EQ(read(into("old.txt")), "the user's own");
    EXPECT_EQ(extract("old.txt", "from the archive", true).result, ExtractResult::written);
    EXPECT_EQ(read(into("old.txt")), "from the archive");
}

TEST_F(Extract, FollowsNoSymbolicLink)
{
    fs::create_directory_symlink(root_ / "outside", into("linked"));
    // Replacing is allowed here, so the failure can only come from the link and not from the rule
    // that keeps existing files.
    ExtractOutcome through = extract("linked\\victim", "through the link", true);
    EXPECT_EQ(through.result, ExtractResult::failed);
    EXPECT_NE(through.reason.find("symbolic link"), std::string::npos) << through.reason;
    EXPECT_EQ(extract("linked\\new", "through the link").result, ExtractResult::failed);
    EXPECT_FALSE(fs::exists(root_ / "outside" / "new"));

    fs::create_symlink(root_ / "outside" / "victim", into("pointer"));
    // A link as the last part of the name counts as an existing file.
    EXPECT_EQ(extract("pointer", "over the link").result, ExtractResult::kept);
    ASSERT_EQ(extract("pointer", "over the link", true).result, ExtractResult::written);
    // Checked apart from the text, since read would follow a link and show the same words had they
    // been written through it.
    EXPECT_FALSE(fs::is_symlink(into("pointer")));
    EXPECT_EQ(read(into("pointer")), "over the link");
}

TEST_F(Extract, RefusesWhatCannotBeWrittenSafely)
{
    fs::create_directory(into("dir"));
    write(into("file"), "a file");
    struct Case {
        const char* name;
        ExtractResult result;
        // An empty part is found in any string, so the refused cases check the result alone.
        const char* reason_part;
    };
    const Case cases[] = {
        {"..\\up", ExtractResult::refused, ""},
        {"/abs", ExtractResult::refused, ""},
        {"dir", ExtractResult::failed, "directory"},
        {"file\\below", ExtractResult::failed, "not a directory"},
    };
    for (const Case& c : cases) {
        ExtractOutcome outcome = extract(c.name, "data", true);
        EXPECT_EQ(outcome.result, c.result) << c.name;
        EXPECT_NE(outcome.reason.find(c.reason_part), std::string::npos) << c.name << ": " << outcome.reason;
    }
    EXPECT_FALSE(fs::exists(root_ / "up"));
    EXPECT_EQ(read(into("file")), "a file");
}

} // namespace
