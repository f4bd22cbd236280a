#include "seal/stub_location.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "archive/seal_error.h"

namespace {

const StubKind& linux_target()
{
    return *stub_kind_for(ArchiveKind::linux_self_extractor);
}

const StubKind& dos_target()
{
    return *stub_kind_for(ArchiveKind::dos_self_extractor);
}

namespace fs = std::filesystem;

// A scratch directory in which each test lays out an installed or a build tree.
class StubLocation : public ::testing::Test {
  protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "stub-location-XXXXXX").string();
        // mkdtemp writes the chosen name over the X characters, so it needs the string's own
        // buffer, and root_ can be set only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }

    // Creates the file with any directories missing above it, and returns its full path.
    std::string touch(const std::string& relative)
    {
        fs::path path = root_ / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
        return path.string();
    }
    // The trailing slash is part of the form in which these tests hand the bin directory to
    // find_stub.
    std::string dir(const std::string& relative)
    {
        fs::create_directories(root_ / relative);
        return (root_ / relative).string() + "/";
    }
    // Only builds the path and creates nothing, so it can also name a stub that must be missing.
    std::string at(const std::string& relative) { return (root_ / relative).string(); }

    std::string refusal(const StubKind& target, const std::string& bin)
    {
        try {
            find_stub(target, bin);
        } catch (const SealError& error) {
            return error.what();
        }
        return "";
    }

    fs::path root_;
};

TEST_F(StubLocation, InstalledTreeHasBothStubsBelowItsPrefix)
{
    std::string bin = dir("usr/bin");
    touch("usr/lib/mojiview/unseal");
    touch("usr/share/mojiview/dos/UNSEAL.EXE");
    EXPECT_EQ(find_stub(linux_target(), bin), at("usr/lib/mojiview/unseal"));
    EXPECT_EQ(find_stub(dos_target(), bin), at("usr/share/mojiview/dos/UNSEAL.EXE"));
    // Not a build tree: an unseal beside seal is no stub, nor is the DOS
    // build's place looked at.
    touch("usr/bin/unseal");
    EXPECT_EQ(stub_candidates(linux_target(), bin), std::vector<std::string>{at("usr/lib/mojiview/unseal")});
    EXPECT_EQ(stub_candidates(dos_target(), bin).size(), 1U);
}

TEST_F(StubLocation, BuildTreeTakesTheDosTreeItHolds)
{
    // Wherever the build tree lies, and with another tree's DOS build beside
    // it, seal takes the UNSEAL.EXE of its own tree.
    for (const std::string tree : {"build/default", "elsewhere/mine"}) {
        std::string bin = dir(tree + "/bin");
        touch(tree + "/CMakeCache.txt");
        touch(tree + "/bin/unseal");
        touch(tree + "/dos/bin/UNSEAL.EXE");
        touch("build/dos/bin/UNSEAL.EXE");
        EXPECT_EQ(find_stub(linux_target(), bin), at(tree + "/bin/unseal"));
        EXPECT_EQ(find_stub(dos_target(), bin), at(tree + "/dos/bin/UNSEAL.EXE"));

        // An installed copy in the build tree comes first.
        touch(tree + "/lib/mojiview/unseal");
        touch(tree + "/share/mojiview/dos/UNSEAL.EXE");
        EXPECT_EQ(find_stub(linux_target(), bin), at(tree + "/lib/mojiview/unseal"));
        EXPECT_EQ(find_stub(dos_target(), bin), at(tree + "/share/mojiview/dos/UNSEAL.EXE"));
    }
}

TEST_F(StubLocation, AMissingStubNamesEveryPathTried)
{
    std::string bin = dir("opt/bin");
    touch("opt/bin/unseal");
    EXPECT_EQ(refusal(linux_target(), bin),
              "no stub for --target linux: " + at("opt/lib/mojiview/unseal") +
                  " does not exist (the unseal to copy; name one with --stub)");
    EXPECT_EQ(refusal(dos_target(), bin),
              "no stub for --target dos: " + at("opt/share/mojiview/dos/UNSEAL.EXE") +
                  " does not exist (the unseal to copy; name one with --stub)");

    touch("opt/CMakeCache.txt");
    fs::remove(at("opt/bin/unseal"));
    EXPECT_EQ(refusal(linux_target(), bin),
              "no stub for --target linux: neither " + at("opt/lib/mojiview/unseal") + " nor " +
                  at("opt/bin/unseal") + " exists (the unseal to copy; name one with --stub)");
    EXPECT_EQ(refusal(dos_target(), bin),
              "no stub for --target dos: neither " + at("opt/share/mojiview/dos/UNSEAL.EXE") + " nor " +
                  at("opt/dos/bin/UNSEAL.EXE") + " exists (the unseal to copy; name one with --stub)");
}

TEST(ParseTarget, KnowsLinuxAndDosOnly)
{
    struct Case {
        const char* word;
        const StubKind* target;
    };
    const Case cases[] = {{"linux", &linux_target()}, {"dos", &dos_target()}, {"DOS", nullptr}, {"", nullptr},
                          {"dosx", nullptr}};
    for (const Case& entry : cases) {
        EXPECT_EQ(stub_kind_named(entry.word), entry.target) << entry.word;
    }
}

} // namespace
