#include "settings/cameras_on_network_dialog.h"

#include "onvif/camera_setup.h"
#include "sources/source_store.h"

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
    return QStringLiteral("Searching…");
}

QString noneAnsweredText()
{
    return QStringLiteral(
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
      status_(new QLabel), searchAgain_(new QPushButton(tr("Search Again"))),
      address_(new QLineEdit), user_(new QLineEdit), password_(new QLineEdit),
      add_(new QPushButton(tr("Add Camera")))
{
    setWindowTitle(tr("Cameras on This Network"));
    list_->setColumnCount(2);
    list_->setHeaderHidden(true);
    list_->setRootIsDecorated(false);
    list_->setAccessibleName(tr("Cameras on This Network"));
    list_->header()->setStretchLastSection(false);
    list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    list_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    status_->setWordWrap(true);
    address_->setPlaceholderText(tr("Or type a camera's address, e.g. 192.168.1.64"));
    address_->setAccessibleName(tr("Camera address"));
    user_->setAccessibleName(tr("User name"));
    password_->setAccessibleName(tr("Password"));
    password_->setEchoMode(QLineEdit::Password);

    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(status_, 1);
    searchRow->addWidget(searchAgain_);

    auto* form = new QFormLayout;
    form->addRow(tr("Camera address"), address_);
    form->addRow(tr("User name"), user_);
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
    const QString name = device.name.isEmpty() ? QStringLiteral("Camera") : device.name;
    const QString model = device.model.isEmpty() ? QString() : QStringLiteral(" — ") + device.model;
    // A host can answer in another's name: the row says so, so that a forged answer does not pass
    // for the camera it names.
    const QString where = device.onSender() ? device.host()
                                            : QStringLiteral("camera at %1, answered from %2")
                                                  .arg(device.host(), device.sender.toString());
    return name + model + QStringLiteral(" (") + where + u')';
}

void CamerasOnNetworkDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!searchedOnce_)
        search();
}

void CamerasOnNetworkDialog::search()
{
    searchedOnce_ = true;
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
        if (camera.onvif && sameHostAndPort(QUrl(camera.onvif->device), device))
            return true;
    }
    return false;
}

void CamerasOnNetworkDialog::addFound(const DiscoveredDevice& device)
{
    devices_.append(device);
    auto* item = new QTreeWidgetItem(
        list_, {rowText(device), isAdded(device.device) ? tr("Added") : QString()});
    item->setData(0, Qt::UserRole, devices_.size() - 1);
    if (list_->topLevelItemCount() == 1)
        list_->setCurrentItem(item);
}

void CamerasOnNetworkDialog::markAdded()
{
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list_->topLevelItem(i);
        const qsizetype index = item->data(0, Qt::UserRole).toLongLong();
        if (index >= 0 && index < devices_.size())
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
        name = found.name.isEmpty() ? QStringLiteral("Camera") : found.name;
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
