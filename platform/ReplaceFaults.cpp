#include "ReplaceFaults.h"

#include <utility>

namespace platform {
namespace {

ReplaceFaultHook& faultHook() {
    static ReplaceFaultHook hook;
    return hook;
}

} // namespace

void setReplaceFaultHook(ReplaceFaultHook hook) {
    faultHook() = std::move(hook);
}

int detail::injectedFault(ReplaceStep step, const std::string& path) {
    const ReplaceFaultHook& hook = faultHook();
    return hook ? hook(step, path) : 0;
}

} // namespace platform
