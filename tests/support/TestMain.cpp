#include <QApplication>
#include <gtest/gtest.h>

// Every test program runs with a (usually offscreen) QApplication.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
