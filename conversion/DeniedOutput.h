#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace conversion {

// What a user is told after an output could not be created for want of the right (systemError, the errno
// behind it, 0 when the refusal gave none): where one of the outputs belongs to another user in a folder
// that everyone may write (as /tmp), that only its owner may replace it there; then to write the files
// into a folder of theirs, as `how` goes on (" with --output-dir DIR"). Goes after the error's own text;
// empty when the error is about something else. The converter and the window say it alike.
std::string deniedOutputAdvice(int systemError, const std::vector<std::string>& outputs,
                               std::string_view how);

} // namespace conversion
