// A stand-in for the process services (platform/process.h) in tests: standard
// output goes to a string, and platform_exit returns to the test instead of
// ending it.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace test_support {

// Everything written to standard output since the last reset.
std::string& console_output();
void reset_console();

// How many times platform_console_flush was called since the last reset.
int console_flush_count();

// Runs body. Returns the status given to platform_exit if body called it,
// nothing if body returned normally.
std::optional<int> run_trapping_exit(const std::function<void()>& body);

} // namespace test_support
