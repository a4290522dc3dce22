# Writes OUTPUT, a C++ source defining conversion::SYMBOL (the text of INPUT) and SYMBOLSize, so that a
# table the program needs is part of it and found wherever the program is run from.
file(READ ${INPUT} content)
file(WRITE ${OUTPUT}.tmp "// Made from ${INPUT} at build time; do not edit.\n#include <cstddef>\n"
    "namespace conversion {\nextern const char ${SYMBOL}[];\nextern const std::size_t ${SYMBOL}Size;\n"
    "const char ${SYMBOL}[] = R\"embedded(${content})embedded\";\n"
    "const std::size_t ${SYMBOL}Size = sizeof ${SYMBOL} - 1;\n}\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
