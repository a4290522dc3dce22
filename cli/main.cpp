#include "Converter.h"

#include "platform/System.h"

#include <iostream>

int main(int argc, char** argv) {
    const bool progress = platform::os::prepareConsole();
    return cli::runConverter(platform::os::programArguments(argc, argv), std::cout, std::cerr, progress);
}
