/*
 * Checks that WaitCursor holds Qt's application-wide override cursor just for its own lifetime,
 * even when an exception unwinds two nested ones.
 */
#include "platform/ui/WaitCursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <gtest/gtest.h>
#include <stdexcept>

TEST(WaitCursor, ShowsTheWaitCursorWhileAliveAndRestoresIt)
{
    // The closing null check makes sense only if no earlier override is still on Qt's stack.
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    {
        ui::WaitCursor wait;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(WaitCursor, RestoredWhenAnErrorLeavesTheScope)
{
    try {
        ui::WaitCursor wait;
        ui::WaitCursor nested;
        throw std::runtime_error("falha no banco");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
