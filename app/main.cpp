#include "ui/Launch.h"

int main(int argc, char** argv) {
    return ui::launch(argc, argv);
}
