// Where seal finds the unseal of each target when no --stub names one:
// relative to seal's own file, so that an installed or unpacked tree works
// wherever it lies, and so does the build tree.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class Target { linux_elf, dos_exe };

// Every target, in the order that --help and the completion give them.
inline constexpr Target seal_targets[] = {Target::linux_elf, Target::dos_exe};

// The target named by an argument of --target ("linux" or "dos"); false for
// any other word.
bool parse_target(std::string_view word, Target& target);

const char* target_name(Target target);

// The paths looked at for target's stub, in order, for a seal in the
// directory bin_directory:
//   linux: BIN/unseal, beside seal both when installed and in a build tree;
//   dos:   BIN/../share/mojiview/dos/UNSEAL.EXE, where the installation puts
//          it, then, when BIN/.. is a build tree (it holds CMakeCache.txt),
//          BIN/../dos/bin/UNSEAL.EXE, the DOS tree that this build tree holds.
std::vector<std::string> stub_candidates(Target target, const std::string& bin_directory);

// The first candidate that exists. Refuses, naming every path tried, when
// none does.
std::string find_stub(Target target, const std::string& bin_directory);

// The directory of the running seal, from /proc/self/exe.
std::string own_directory();
