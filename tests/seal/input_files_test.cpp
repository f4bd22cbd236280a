// seal's FILE arguments: a directory stands for the regular files below it,
// sorted, without following links; the output being written is left out.
#include "seal/input_files.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/seal_error.h"
#include "seal/output.h"

namespace fs = std::filesystem;

namespace {

class InputFilesTest : public testing::Test {
  protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/seal_inputs_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        previous_ = fs::current_path();
        fs::current_path(root_);
        for (const char* name : {"tree/z.txt", "tree/b/y.txt", "tree/a/c/x.txt", "tree/a-b.txt", "tree/B.txt",
                                 "outside/o.txt", "plain.txt"}) {
            if (fs::path(name).has_parent_path()) {
                fs::create_directories(fs::path(name).parent_path());
            }
            std::ofstream(name) << name;
        }
        fs::create_directory("tree/empty");
        fs::create_directory_symlink("../outside", "tree/linked_directory");
        fs::create_symlink("z.txt", "tree/linked_file");
        ASSERT_EQ(mkfifo("tree/fifo", 0600), 0);
        fs::create_directory("nothing");
        fs::create_directory("nothing/inside");
    }
    void TearDown() override
    {
        fs::current_path(previous_);
        fs::remove_all(root_);
    }
    fs::path root_, previous_;
};

TEST_F(InputFilesTest, DirectoriesStandForTheirRegularFilesSorted)
{
    const std::vector<std::string> tree = {"tree/B.txt", "tree/a-b.txt", "tree/a/c/x.txt", "tree/b/y.txt",
                                           "tree/z.txt"};
    struct Case {
        std::vector<std::string> arguments;
        std::string skip;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {{"plain.txt"}, "none", {"plain.txt"}},
        {{"missing.txt"}, "none", {"missing.txt"}}, // refused later, when it is read
        {{"tree"}, "none", tree},
        {{"tree/"}, "none", {"tree/B.txt", "tree/a-b.txt", "tree/a/c/x.txt", "tree/b/y.txt", "tree/z.txt"}},
        {{"plain.txt", "tree/b", "tree/a"}, "none", {"plain.txt", "tree/b/y.txt", "tree/a/c/x.txt"}},
        {{"tree"}, "tree/z.txt", {"tree/B.txt", "tree/a-b.txt", "tree/a/c/x.txt", "tree/b/y.txt"}},
        {{"tree/linked_directory"}, "none", {"tree/linked_directory/o.txt"}}, // named itself, it is read
    };
    for (const Case& c : cases) {
        InputFiles inputs = input_files(c.arguments, c.skip);
        EXPECT_EQ(inputs.files, c.files) << c.arguments.front();
    }
    EXPECT_EQ(input_files({"tree"}, "none").notes,
              (std::vector<std::string>{"left out 'tree/fifo', not a regular file",
                                        "left out 'tree/linked_directory', a symbolic link",
                                        "left out 'tree/linked_file', a symbolic link"}));
}

TEST_F(InputFilesTest, ADirectoryWithoutFilesIsRefused)
{
    for (const char* directory : {"tree/empty", "nothing"}) {
        try {
            input_files({directory}, "none");
            ADD_FAILURE() << directory << " accepted";
        } catch (const SealError& error) {
            EXPECT_EQ(std::string(error.what()),
                      std::string(directory) + ": the directory holds no regular file to seal");
        }
    }
}

// Between the listing and the reading a user who can write in the tree swaps
// a file found below it, or a directory on its way, for a link to a file
// the user may not read: seal reads no file but the one it found.
TEST_F(InputFilesTest, AFileSwappedAfterTheListingIsNotRead)
{
    std::ofstream("secret.txt") << "secret";
    fs::create_directory("secrets");
    std::ofstream("secrets/x.txt") << "secret";
    struct Swap {
        const char* found;
        const char* replaced; // by a link to the secret
        const char* link_target;
    };
    for (const Swap& swap : {Swap{"tree/z.txt", "tree/z.txt", "../secret.txt"},
                             Swap{"tree/a/c/x.txt", "tree/a/c", "../../secrets"}}) {
        InputFiles inputs = input_files({"tree"}, "none");
        auto at = std::find(inputs.files.begin(), inputs.files.end(), swap.found);
        ASSERT_NE(at, inputs.files.end()) << swap.found;
        const FileIdentity& found = inputs.identities[static_cast<size_t>(at - inputs.files.begin())];
        fs::rename(swap.replaced, std::string(swap.replaced) + ".moved");
        fs::create_symlink(swap.link_target, swap.replaced);
        try {
            read_whole_file(swap.found, 1000, &found);
            ADD_FAILURE() << swap.found << ": the swapped-in file was read";
        } catch (const SealError& error) {
            EXPECT_NE(std::string(error.what()).find("is no longer the file found"), std::string::npos)
                << error.what();
        }
        fs::remove(swap.replaced);
        fs::rename(std::string(swap.replaced) + ".moved", swap.replaced);
    }
}

// A FIFO, named or swapped in, is refused at once, not waited on.
TEST_F(InputFilesTest, AFifoIsRefusedWithoutWaiting)
{
    alarm(10); // a wait for a writer ends the test
    try {
        read_whole_file("tree/fifo", 1000);
        ADD_FAILURE() << "a FIFO was read";
    } catch (const SealError& error) {
        EXPECT_EQ(std::string(error.what()), "tree/fifo: not a regular file");
    }
    alarm(0);
}

} // namespace
