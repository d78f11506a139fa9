#pragma once

#include "platform/login_item.h"
#include "sources/preferences.h"

#include <QWidget>

#include <array>
#include <memory>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;

// The settings window's General page: the application's icon, name and version; the popup's
// size ("popoverWidth"); open at login; and how to use the tray icon and the popup. Made afresh
// each time it is shown, so the login status is read from the system then. GUI thread only.
class GeneralPage : public QWidget
{
    Q_OBJECT

public:
    struct Size
    {
        const char* label;
        double width;
    };
    static constexpr std::array<Size, 4> sizes{
        //: The popup's smallest size button on the General page of the settings; the four stand
        //: side by side: keep them short.
        {{QT_TRANSLATE_NOOP("GeneralPage", "Small"), 320},
         //: The popup's second size button on the General page of the settings: keep it short.
         {QT_TRANSLATE_NOOP("GeneralPage", "Medium"), 400},
         //: The popup's third size button on the General page of the settings: keep it short.
         {QT_TRANSLATE_NOOP("GeneralPage", "Large"), 560},
         //: The popup's largest size button on the General page of the settings: keep it short.
         {QT_TRANSLATE_NOOP("GeneralPage", "Extra Large"), 720}}};

    GeneralPage(Preferences preferences, std::unique_ptr<LoginItem> loginItem,
                QWidget* parent = nullptr);
    ~GeneralPage() override;

    // "Version " and the application's version ("1.0" when it has none).
    static QString versionText();

    // The size segments, in the order of `sizes`.
    QList<QAbstractButton*> sizeButtons() const;
    QCheckBox* openAtLogin() const { return openAtLogin_; }
    // The last failed change of open at login, in red; hidden after a success.
    QLabel* loginError() const { return loginError_; }

private:
    QWidget* makeHeader();
    QWidget* makeWindowSection();
    QWidget* makeStartupSection();
    QWidget* makeHowToSection();
    void changeOpenAtLogin(bool enabled);

    Preferences preferences_;
    std::unique_ptr<LoginItem> loginItem_;
    QButtonGroup* sizeGroup_ = nullptr;
    QCheckBox* openAtLogin_ = nullptr;
    QLabel* loginError_ = nullptr;
};
