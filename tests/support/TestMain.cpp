#include "tests/support/ScriptedDialogPresenter.h"

#include <QApplication>

#include <gtest/gtest.h>

// Every test runs inside a Qt application with a presenter that fails the test on any
// dialog it was not told to expect, so no test can hang on a modal window.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qrv-tests"));
    ::testing::InitGoogleTest(&argc, argv);
    qrv::test::ScriptedDialogPresenter strict;
    qrv::dialogs::ScopedDialogPresenter installed(strict);
    return RUN_ALL_TESTS();
}
