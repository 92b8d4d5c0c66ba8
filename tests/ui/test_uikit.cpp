// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/platform.h"
#include "settings/apperror.h"
#include "ui/uikit.h"
#include "uitestkit.h"

#include <stdexcept>

class TestUiKit : public QObject
{
    Q_OBJECT

private slots:
    // The rows pin down one rule: a full stop is added when the last character has a higher code
    // than '.' (0x2E). '/' is 0x2F and gets one, '-' is 0x2D and does not. An equal character and
    // an empty message are left alone.
    void errorBoxText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // clang-format off
        QTest::newRow("letter") << "Fichier introuvable" << "Fichier introuvable.";
        QTest::newRow("full stop kept") << "Fin." << "Fin.";
        QTest::newRow("question mark sorts after '.'") << "Vraiment ?" << "Vraiment ?.";
        QTest::newRow("digit sorts after '.'") << "Erreur 53" << "Erreur 53.";
        QTest::newRow("slash sorts after '.'") << "C:/" << "C:/.";
        QTest::newRow("quote sorts before '.'") << "'abc' \"x\"" << "'abc' \"x\"";
        QTest::newRow("exclamation sorts before '.'") << "Stop!" << "Stop!";
        QTest::newRow("closing parenthesis before '.'") << "(a)" << "(a)";
        QTest::newRow("hyphen before '.'") << "a -" << "a -";
        QTest::newRow("accented letter") << QString::fromUtf8("Déjà vu é") << QString::fromUtf8("Déjà vu é.");
        QTest::newRow("empty") << "" << "";
        // clang-format on
    }
    void errorBoxText()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        // The leading :: is needed because this slot has the same name as the function under test
        // and would hide it.
        QCOMPARE(::errorBoxText(message), shown);
    }

    void guardedShowsAndContinues_data()
    {
        QTest::addColumn<int>("kind");
        // clang-format off
        QTest::newRow("AppError") << 0;
        QTest::newRow("platform::Error") << 1;
        QTest::newRow("std::runtime_error") << 2;
        // clang-format on
    }
    // Each row throws a different exception type with the same text, and guarded must turn it into
    // one critical box without letting it escape.
    void guardedShowsAndContinues()
    {
        QFETCH(int, kind);
        // Must exist before guarded shows its box; what it recorded in seen is read afterwards.
        BoxAnswerer boxes;
        bool rest = false;
        guarded([&] {
            // AppError takes the QString itself, while the other two carry it as UTF-8 bytes. The
            // accents therefore also check that guarded decodes those bytes correctly.
            const QString text = QString::fromUtf8("Impossible de créer le fichier \"x\". Accès refusé");
            if (kind == 0)
                throw AppError(text);
            if (kind == 1)
                throw platform::Error(text.toStdString());
            throw std::runtime_error(text.toStdString());
            rest = true;
        });
        QVERIFY(!rest);
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen[0].title, QStringLiteral("ShuffleBackdrop"));
        QCOMPARE(boxes.seen[0].icon, QMessageBox::Critical);
        // The text ends in 'é', which sorts after '.', so the box shows it with a full stop added,
        // as in the errorBoxText rows.
        QCOMPARE(boxes.seen[0].text, QString::fromUtf8("Impossible de créer le fichier \"x\". Accès refusé."));
        // The program goes on: a second handler still runs normally.
        bool ran = false;
        guarded([&] { ran = true; });
        QVERIFY(ran);
        // Still one: a handler that does not throw brings up no box.
        QCOMPARE(boxes.seen.size(), 1);
    }

    void confirmBox_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("result");
        // clang-format off
        QTest::newRow("oui") << "&Oui" << true;
        QTest::newRow("non") << "&Non" << false;
        // clang-format on
    }
    // The answer is the label of the button to press, mnemonic '&' included, so it has to match
    // the real label exactly.
    void confirmBox()
    {
        QFETCH(QString, answer);
        QFETCH(bool, result);
        BoxAnswerer boxes(answer);
        QCOMPARE(askConfirmation(QStringLiteral("Sûr ?")), result);
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen[0].title, QStringLiteral("Confirmation"));
        QCOMPARE(boxes.seen[0].icon, QMessageBox::Question);
        // Compared as a whole list, so the order of the buttons counts as well as their labels.
        QCOMPARE(boxes.seen[0].buttons, QStringList({QStringLiteral("&Oui"), QStringLiteral("&Non")}));
    }

    // The first two columns drive the box, the last two are what askForText must return and leave
    // in its argument.
    void inputBox_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("value");
        // clang-format off
        QTest::newRow("OK gives the edited text") << true << "12" << true << "12";
        // The text was edited to "12" before cancelling, yet the caller's "7" must survive.
        QTest::newRow("Annuler leaves the value") << false << "12" << false << "7";
        QTest::newRow("256 characters are cut to 255") << true << QString(256, u'x') << true << QString(255, u'x');
        // clang-format on
    }
    void inputBox()
    {
        QFETCH(bool, accept);
        QFETCH(QString, typed);
        QFETCH(bool, result);
        QFETCH(QString, value);
        BoxAnswerer boxes;
        boxes.inputText = typed;
        boxes.inputAccept = accept;
        // This variable is both the proposed text and the place for the result: it starts as "7",
        // becomes "12" when accepted and stays "7" when cancelled.
        QString v = QStringLiteral("7");
        QCOMPARE(askForText(QStringLiteral("Titre"), QStringLiteral("Question : "), v), result);
        QCOMPARE(v, value);
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen[0].title, QStringLiteral("Titre"));
        QCOMPARE(boxes.seen[0].proposed, QStringLiteral("7"));
        // With the proposal selected, typing replaces it instead of adding to it.
        QVERIFY(boxes.seen[0].proposedSelected);
        QCOMPARE(boxes.seen[0].maxLength, 255);
        QVERIFY(boxes.seen[0].buttons.contains(QStringLiteral("OK")));
        QVERIFY(boxes.seen[0].buttons.contains(QStringLiteral("Annuler")));
    }

    void messageBoxesForTheLogic()
    {
        // Connects showMessage and showSystemMessage to real boxes, so it has to come before both
        // calls.
        installMessageBoxes();
        BoxAnswerer boxes;
        showMessage(QStringLiteral("Il n'y a aucune image dans le thème."));
        showSystemMessage(QStringLiteral("Gestion de fonds d'écran Ombrelune"),
                          QStringLiteral("Active Desktop doit être désactivé pour que le logiciel fonctionne."));
        // The handler is removed before the checks because a failing check returns from the slot
        // at once and would leave it installed for later tests.
        setMessageHandler({});
        QCOMPARE(boxes.seen.size(), 2);
        QCOMPARE(boxes.seen[0].title, QStringLiteral("ShuffleBackdrop"));
        QCOMPARE(boxes.seen[0].text, QStringLiteral("Il n'y a aucune image dans le thème."));
        QCOMPARE(boxes.seen[0].buttons.size(), 1);
        // The system message keeps the title it was given and has no parent window, whereas the
        // plain message is titled with the program name.
        QCOMPARE(boxes.seen[1].title, QStringLiteral("Gestion de fonds d'écran Ombrelune"));
        QVERIFY(!boxes.seen[1].hasParent);
        QCOMPARE(boxes.seen[1].buttons.size(), 1);
    }

    void showMainWindowWithoutWindowDoesNothing()
    {
        // Before the main window exists a dialog's closing shows nothing:
        // no other window is shown, raised or activated in its place.
        QWidget hidden;
        hidden.setObjectName(QStringLiteral("hiddenWindow"));
        // One window stays hidden and one is visible, so the test notices both a window wrongly
        // shown and a visible one that was hidden.
        QWidget shown;
        shown.show();
        // Waits until the window is really on screen, so its own appearance cannot disturb the
        // state recorded next.
        QVERIFY(QTest::qWaitForWindowExposed(&shown));
        // May be null if the platform has activated nothing; the test only asks that it stays the
        // same.
        const QWidget *active = QApplication::activeWindow();
        const auto visibleWindows = [] {
            QList<QWidget *> visible;
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w->isVisible())
                    visible << w;
            }
            return visible;
        };
        const QList<QWidget *> before = visibleWindows();

        showMainWindow(nullptr);
        // Delivers pending events first, so that a show or activation that was merely queued would
        // also be seen by the checks.
        QCoreApplication::processEvents();

        QVERIFY(hidden.isHidden());
        QCOMPARE(visibleWindows(), before);
        QCOMPARE(QApplication::activeWindow(), active);
    }
};

QTEST_MAIN(TestUiKit)
#include "test_uikit.moc"
