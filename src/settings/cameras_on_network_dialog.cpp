#include "settings/cameras_on_network_dialog.h"

#include "onvif/camera_setup.h"
#include "sources/source_store.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString searchingText()
{
    //: Status line of the "Cameras on This Network" window while it waits for cameras to answer.
    return QCoreApplication::translate("CamerasOnNetworkDialog", "Searching…");
}

QString noneAnsweredText()
{
    //: Status line of the "Cameras on This Network" window when the search found none. ONVIF is
    //: the standard's name; keep it.
    return QCoreApplication::translate(
        "CamerasOnNetworkDialog",
        "No cameras answered. A camera must be on this network with ONVIF turned on.");
}

bool sameHostAndPort(const QUrl& a, const QUrl& b)
{
    return a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(a.scheme() == u"https" ? 443 : 80) == b.port(b.scheme() == u"https" ? 443 : 80);
}

} // namespace

CamerasOnNetworkDialog::CamerasOnNetworkDialog(SourceStore& store, DelayFactory delays,
                                               QWidget* parent)
    : QDialog(parent), store_(store), delays_(delays), discovery_(delays), list_(new QTreeWidget),
      status_(new QLabel),
      //: Button of the "Cameras on This Network" window: asks the network for cameras again.
      searchAgain_(new QPushButton(tr("Search Again"))), address_(new QLineEdit),
      user_(new QLineEdit), password_(new QLineEdit),
      //: Default button of the "Cameras on This Network" window: adds the chosen or typed camera.
      add_(new QPushButton(tr("Add Camera")))
{
    //: Title of the window, opened from the settings' + menu, that lists the cameras found on the
    //: local network.
    setWindowTitle(tr("Cameras on This Network"));
    list_->setColumnCount(2);
    list_->setHeaderHidden(true);
    list_->setRootIsDecorated(false);
    //: What a screen reader calls the list of cameras found on the network.
    list_->setAccessibleName(tr("Cameras on This Network"));
    list_->header()->setStretchLastSection(false);
    list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    list_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    status_->setWordWrap(true);
    //: Placeholder of the address field under the list of cameras found on the network.
    address_->setPlaceholderText(tr("Or type a camera's address, e.g. 192.168.1.64"));
    //: What a screen reader calls the address field of the "Cameras on This Network" window.
    address_->setAccessibleName(tr("Camera address"));
    //: What a screen reader calls the camera's user name field of the "Cameras on This Network"
    //: window.
    user_->setAccessibleName(tr("User name"));
    //: What a screen reader calls the camera's password field of the "Cameras on This Network"
    //: window.
    password_->setAccessibleName(tr("Password"));
    password_->setEchoMode(QLineEdit::Password);

    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(status_, 1);
    searchRow->addWidget(searchAgain_);

    auto* form = new QFormLayout;
    //: Label of the address field of the "Cameras on This Network" window.
    form->addRow(tr("Camera address"), address_);
    //: Label of the camera's user name field of the "Cameras on This Network" window.
    form->addRow(tr("User name"), user_);
    //: Label of the camera's password field of the "Cameras on This Network" window.
    form->addRow(tr("Password"), password_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    buttons->addButton(add_, QDialogButtonBox::AcceptRole);
    for (QAbstractButton* button : buttons->buttons()) {
        if (auto* push = qobject_cast<QPushButton*>(button))
            push->setAutoDefault(false);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(searchRow);
    layout->addLayout(form);
    layout->addWidget(buttons);
    resize(520, 420);
    add_->setDefault(true); // once it is inside the dialog, which looks for it there

    connect(&discovery_, &OnvifDiscovery::found, this, &CamerasOnNetworkDialog::addFound);
    connect(&discovery_, &OnvifDiscovery::finished, this, &CamerasOnNetworkDialog::searchEnded);
    connect(searchAgain_, &QPushButton::clicked, this, &CamerasOnNetworkDialog::search);
    connect(&store_, &SourceStore::sourcesChanged, this, &CamerasOnNetworkDialog::markAdded);
    connect(list_, &QTreeWidget::currentItemChanged, this,
            &CamerasOnNetworkDialog::refreshAddButton);
    connect(address_, &QLineEdit::textChanged, this, &CamerasOnNetworkDialog::refreshAddButton);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Not the button box's accepted(): adding waits for the camera's answers.
    connect(add_, &QPushButton::clicked, this, &CamerasOnNetworkDialog::addCamera);
    refreshAddButton();
}

CamerasOnNetworkDialog::~CamerasOnNetworkDialog() = default;

QString CamerasOnNetworkDialog::rowText(const DiscoveredDevice& device)
{
    //: A row of the list of cameras found on the network, for a camera that gives no name.
    const QString name = device.name.isEmpty() ? tr("Camera") : device.name;
    const QString model = device.model.isEmpty() ? QString() : QStringLiteral(" — ") + device.model;
    // A host can answer in another's name: the row says so, so that a forged answer does not pass
    // for the camera it names.
    //: In parentheses after a found camera's name when another host answered for it. %1: the
    //: camera's address, %2: the address that answered.
    const QString forged = tr("camera at %1, answered from %2");
    const QString where =
        device.onSender() ? device.host() : forged.arg(device.host(), device.sender.toString());
    return name + model + QStringLiteral(" (") + where + u')';
}

void CamerasOnNetworkDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Showing the dialog again keeps the earlier results; after the first time only Search Again
    // starts a search.
    if (!searchedOnce_)
        search();
}

void CamerasOnNetworkDialog::search()
{
    searchedOnce_ = true;
    // The rows hold indices into devices_, so both are emptied together, and before the search
    // starts so that its answers land in fresh lists.
    devices_.clear();
    list_->clear();
    status_->setText(searchingText());
    searchAgain_->setEnabled(false);
    discovery_.start();
    refreshAddButton();
}

bool CamerasOnNetworkDialog::isAdded(const QUrl& device) const
{
    for (const CameraSource& camera : store_.sources()) {
        // Cameras set up without ONVIF have no device address to compare and never match.
        if (camera.onvif && sameHostAndPort(QUrl(camera.onvif->device), device))
            return true;
    }
    return false;
}

void CamerasOnNetworkDialog::addFound(const DiscoveredDevice& device)
{
    devices_.append(device);
    auto* item = new QTreeWidgetItem(
        //: Second column of the list of cameras found on the network: the camera is in the
        //: settings already.
        list_, {rowText(device), isAdded(device.device) ? tr("Added") : QString()});
    // The device was appended just above, so its index is the new size less one: 0 for the first
    // answer, 2 for the third.
    item->setData(0, Qt::UserRole, devices_.size() - 1);
    // Only the first answer is selected, which makes Add usable without a click; later ones leave
    // the user's choice alone.
    if (list_->topLevelItemCount() == 1)
        list_->setCurrentItem(item);
}

void CamerasOnNetworkDialog::markAdded()
{
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list_->topLevelItem(i);
        const qsizetype index = item->data(0, Qt::UserRole).toLongLong();
        // The mark is rewritten both ways: it also disappears when the camera is removed from the
        // store.
        if (index >= 0 && index < devices_.size())
            //: Second column of the list of cameras found on the network: the camera is in the
            //: settings already.
            item->setText(1, isAdded(devices_.at(index).device) ? tr("Added") : QString());
    }
}

void CamerasOnNetworkDialog::searchEnded()
{
    searchAgain_->setEnabled(true);
    status_->setText(devices_.isEmpty() ? noneAnsweredText() : QString());
}

void CamerasOnNetworkDialog::refreshAddButton()
{
    const bool typed = !address_->text().trimmed().isEmpty();
    // Typed text takes precedence over the list: if it does not parse as an address, the button
    // stays disabled even with a row selected. addCamera chooses in the same order.
    add_->setEnabled(!setup_ && (typed ? deviceAddressFromTyped(address_->text()).has_value()
                                       : list_->currentItem() != nullptr));
}

void CamerasOnNetworkDialog::addCamera()
{
    QUrl device;
    QString name;
    if (!address_->text().trimmed().isEmpty()) {
        device = deviceAddressFromTyped(address_->text()).value_or(QUrl());
    } else if (const QTreeWidgetItem* item = list_->currentItem()) {
        const DiscoveredDevice& found = devices_.at(item->data(0, Qt::UserRole).toInt());
        device = found.device;
        //: The name a camera found on the network gets in the settings when it gives none.
        name = found.name.isEmpty() ? tr("Camera") : found.name;
    }
    if (device.isEmpty() || setup_)
        return;
    status_->clear();
    setup_ =
        std::make_unique<OnvifCameraSetup>(device, user_->text(), password_->text(), name, delays_);
    connect(setup_.get(), &OnvifCameraSetup::finished, this,
            [this](const CameraSource& camera, bool otherHost) {
                setup_.release()->deleteLater();
                refreshAddButton();
                Q_EMIT cameraFound(camera);
                if (otherHost) {
                    //: Status line of the "Cameras on This Network" window after adding a camera
                    //: whose stream is on another host, which must get the password typed in the
                    //: camera's settings.
                    status_->setText(tr("The camera named another host for its stream; add its "
                                        "password there by hand."));
                    return;
                }
                accept();
            });
    connect(setup_.get(), &OnvifCameraSetup::failed, this, [this](const QString& message) {
        setup_.release()->deleteLater();
        status_->setText(message);
        refreshAddButton();
    });
    refreshAddButton();
    setup_->start();
}
