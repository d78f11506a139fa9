#include "onvif/camera_setup.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

using Outcome = OnvifClient::Result::Outcome;

qint64 area(const OnvifMessages::Profile& profile)
{
    return qint64(profile.resolution.width()) * profile.resolution.height();
}

QString unnamedCamera()
{
    //: The name a camera added from the network gets in the settings when it gives none.
    return QCoreApplication::translate("OnvifCameraSetup", "Camera");
}

} // namespace

OnvifCameraSetup::OnvifCameraSetup(const QUrl& device, const QString& user, const QString& password,
                                   const QString& name, DelayFactory delays, QObject* parent)
    : QObject(parent), client_(device, user, password, std::move(delays)), user_(user),
      password_(password), name_(name)
{
}

void OnvifCameraSetup::start()
{
    client_.readClock([this](const OnvifClient::Result& result) {
        // A camera that refuses its clock to strangers is still asked with ours.
        if (result.outcome == Outcome::noAnswer)
            fail(result.outcome);
        else
            askServices();
    });
}

void OnvifCameraSetup::fail(Outcome outcome)
{
    Q_EMIT failed(onvifFailureText(outcome));
}

void OnvifCameraSetup::askServices()
{
    client_.call(client_.device(), OnvifMessages::getServices(),
                 [this](const OnvifClient::Result& result) {
                     if (result.outcome == Outcome::answered)
                         media_ = OnvifMessages::fromServices(result.answer).media;
                     if (result.outcome == Outcome::refused || result.outcome == Outcome::noAnswer)
                         fail(result.outcome);
                     else if (media_.isEmpty())
                         askCapabilities();
                     else
                         askName();
                 });
}

void OnvifCameraSetup::askCapabilities()
{
    client_.call(client_.device(), OnvifMessages::getCapabilities(),
                 [this](const OnvifClient::Result& result) {
                     if (result.outcome == Outcome::answered)
                         media_ = OnvifMessages::fromCapabilities(result.answer).media;
                     if (result.outcome != Outcome::answered)
                         fail(result.outcome);
                     else if (media_.isEmpty())
                         fail(Outcome::notOnvif);
                     else
                         askName();
                 });
}

void OnvifCameraSetup::askName()
{
    if (!name_.isEmpty()) {
        askProfiles();
        return;
    }
    client_.call(client_.device(), OnvifMessages::getDeviceInformation(),
                 [this](const OnvifClient::Result& result) {
                     if (result.outcome == Outcome::answered)
                         name_ = OnvifMessages::deviceTitle(result.answer);
                     if (name_.isEmpty())
                         name_ = unnamedCamera();
                     askProfiles();
                 });
}

void OnvifCameraSetup::askProfiles()
{
    client_.call(media_, OnvifMessages::getProfiles(), [this](const OnvifClient::Result& result) {
        if (result.outcome != Outcome::answered) {
            fail(result.outcome);
            return;
        }
        const QList<OnvifMessages::Profile> profiles = OnvifMessages::profiles(result.answer);
        if (profiles.isEmpty()) {
            fail(Outcome::notOnvif);
            return;
        }
        const auto byArea = [](const auto& a, const auto& b) { return area(a) < area(b); };
        main_ = *std::max_element(profiles.cbegin(), profiles.cend(), byArea);
        const OnvifMessages::Profile smallest =
            *std::min_element(profiles.cbegin(), profiles.cend(), byArea);
        if (area(smallest) < area(main_))
            grid_ = smallest;
        askStreams();
    });
}

void OnvifCameraSetup::askStreams()
{
    client_.call(
        media_, OnvifMessages::getStreamUri(main_.token),
        [this](const OnvifClient::Result& result) {
            mainUri_ = result.outcome == Outcome::answered ? OnvifMessages::streamUri(result.answer)
                                                           : QString();
            if (result.outcome != Outcome::answered || mainUri_.isEmpty()) {
                fail(result.outcome == Outcome::answered ? Outcome::notOnvif : result.outcome);
                return;
            }
            if (!grid_) {
                complete();
                return;
            }
            client_.call(media_, OnvifMessages::getStreamUri(grid_->token),
                         [this](const OnvifClient::Result& grid) {
                             // The grid goes without a sub-stream the camera will not name.
                             if (grid.outcome == Outcome::answered)
                                 gridUri_ = OnvifMessages::streamUri(grid.answer);
                             complete();
                         });
        });
}

QString OnvifCameraSetup::withCredentials(const QString& uri)
{
    QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid())
        return uri;
    if (url.host().compare(client_.device().host(), Qt::CaseInsensitive) != 0) {
        otherHost_ = true;
        return url.adjusted(QUrl::RemoveUserInfo).toString(QUrl::FullyEncoded);
    }
    if (user_.isEmpty())
        return url.toString(QUrl::FullyEncoded);
    // Every character outside the unreserved set escaped, so "@:/%" in a password stay inside it
    // for every reader of the address.
    const QString userInfo = QString::fromLatin1(QUrl::toPercentEncoding(user_)) + u':' +
                             QString::fromLatin1(QUrl::toPercentEncoding(password_));
    const QString bare = url.adjusted(QUrl::RemoveUserInfo).toString(QUrl::FullyEncoded);
    const qsizetype authority = bare.indexOf(QStringLiteral("://"));
    return bare.left(authority + 3) + userInfo + u'@' + bare.mid(authority + 3);
}

void OnvifCameraSetup::complete()
{
    CameraSource camera;
    camera.kind = SourceKind::ffmpeg;
    camera.name = name_;
    camera.interval = 2;
    camera.url = withCredentials(mainUri_);
    if (!gridUri_.isEmpty())
        camera.gridURL = withCredentials(gridUri_);
    camera.onvif = OnvifLink{client_.device().toString(QUrl::FullyEncoded), main_.token, main_.ptz};
    Q_EMIT finished(camera, otherHost_);
}

std::optional<QUrl> deviceAddressFromTyped(const QString& typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (text.contains(QStringLiteral("://"))) {
        const QUrl url(text, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
            return std::nullopt;
        return url;
    }
    const QUrl url(QStringLiteral("http://") + text + QStringLiteral("/onvif/device_service"),
                   QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

QString onvifFailureText(OnvifClient::Result::Outcome outcome)
{
    switch (outcome) {
    case Outcome::refused:
        //: Failure text in the "Cameras on This Network" window and under the Alerts section of
        //: a camera added from the network.
        return QCoreApplication::translate("OnvifCameraSetup",
                                           "The camera refused the user name or password.");
    case Outcome::noAnswer:
        //: Failure text in the "Cameras on This Network" window and under the Alerts section of
        //: a camera added from the network.
        return QCoreApplication::translate("OnvifCameraSetup", "The camera did not answer.");
    case Outcome::answered:
    case Outcome::notOnvif:
        break;
    }
    //: Failure text in the "Cameras on This Network" window and under the Alerts section of a
    //: camera added from the network. ONVIF is the standard's name; keep it.
    return QCoreApplication::translate("OnvifCameraSetup",
                                       "The camera answered, but not as an ONVIF camera.");
}
