#pragma once

#include "ui/Application.h"

#include <QTest>

// Like QTEST_MAIN, but with our application object, so that its event dispatch is the one under test.
#define CLOUDCOVER_UI_TEST_MAIN(TestClass)                                                                   \
    int main(int argc, char** argv) {                                                                        \
        ui::Application application(argc, argv);                                                             \
        TestClass test;                                                                                      \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
