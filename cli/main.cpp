#include "Converter.h"

#include "platform/System.h"

#include <iostream>

int main(int argc, char** argv) {
    platform::os::ignoreBrokenPipe();
    const bool progress = platform::os::prepareConsole();
    return cli::runConverter(platform::os::programArguments(argc, argv), std::cout, std::cerr, progress);
}
