// A refusal or failure with the message that seal shows for it.
#pragma once

#include <stdexcept>

struct SealError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
