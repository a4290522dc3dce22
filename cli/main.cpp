#include "Converter.h"

#include <iostream>
#include <unistd.h>

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return cli::runConverter(arguments, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
}
