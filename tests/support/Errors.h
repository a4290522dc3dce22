#pragma once

#include "platform/Exceptions.h"

#include <string>

namespace testsupport {

// The message of the error of type Error that run raises, or "(no error)" when it raises none; any other
// exception goes on to fail the test.
template <typename Error = platform::Exception, typename Run> std::string messageOf(Run&& run) {
    try {
        run();
    } catch (const Error& error) {
        return error.what();
    }
    return "(no error)";
}

} // namespace testsupport
