// Where seal finds the unseal of each target when no --stub names one:
// relative to seal's own file, so that an installed or unpacked tree works
// wherever it lies, and so does the build tree.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "archive/stub_kind.h"

// The paths looked at for target's stub, in order, for a seal in the
// directory bin_directory, as its kind's record says:
//   linux: BIN/unseal, beside seal both when installed and in a build tree;
//   dos:   BIN/../share/mojiview/dos/UNSEAL.EXE, where the installation puts
//          it, then, when BIN/.. is a build tree (it holds CMakeCache.txt),
//          BIN/../dos/bin/UNSEAL.EXE, the DOS tree that this build tree holds;
//   windows: BIN/../share/mojiview/windows/UNSEAL.EXE, then in a build tree
//          BIN/../windows/bin/UNSEAL.EXE, its Windows tree.
std::vector<std::string> stub_candidates(const StubKind& target, const std::string& bin_directory);

// The first candidate that exists. Refuses, naming every path tried, when
// none does.
std::string find_stub(const StubKind& target, const std::string& bin_directory);

// The directory of the running seal, from /proc/self/exe.
std::string own_directory();
