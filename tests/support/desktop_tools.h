#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QProcess;

// What the end-to-end tests use to act and look as a person on the X display would: programs of
// the desktop (xdotool, ImageMagick's import) and checks of what is on screen.
namespace DesktopTools {

// How long an end-to-end wait may last; each look runs programs and takes time.
inline constexpr int patience = 60'000;

// Runs `program` and returns its standard output; empty when it did not finish in 30 s.
QByteArray run(const QString& program, const QStringList& arguments);
QByteArray xdotool(const QStringList& arguments);

// Polls `condition` every 100 ms, running the event loop, until it holds (true) or `patience`
// has passed (false).
bool eventually(const std::function<bool()>& condition);

// What an assistive tool does over the accessibility bus (AT-SPI, through python3-pyatspi): finds
// the first showing object of the application named Varno with this role ("push button",
// "text") and name, waiting up to 30 s, and runs `action` on it: Python statements with the object
// bound to `node` and the extra arguments in `arguments`. Empty when that went well, else what
// the script said.
std::optional<QByteArray> actOverAtSpi(const QString& role, const QString& name,
                                       const QString& action, const QStringList& arguments = {});
// Presses the button, as a screen reader does.
inline constexpr char pressAction[] = R"(
action = node.queryAction()
names = [action.getName(i).lower() for i in range(action.nActions)]
action.doAction(names.index('press') if 'press' in names else 0))";
// Sets the text of a field to arguments[0], as voice control and dictation tools do.
inline constexpr char setTextAction[] = R"(
if not node.queryEditableText().setTextContents(arguments[0]):
    raise RuntimeError('the field refused the text'))";

// trayer along the top edge as the session's tray, once its window shows; none when it did not
// start or ended at once (another tray runs).
std::unique_ptr<QProcess> startTray();

// varno-testcam (`program`) on a free port, with the addresses it serves.
struct TestCamera
{
    std::unique_ptr<QProcess> process;
    QString stream;   // MJPEG
    QString snapshot; // one JPEG picture
};
// None when it did not start or said no addresses.
std::optional<TestCamera> startTestCamera(const QString& program);

// The geometry xdotool reports for a window id.
std::optional<QRect> geometryOf(const QString& id);

// That part of the screen.
QImage grab(const QRect& rect);

// Writes the store of a Varno started with XDG_CONFIG_HOME=`configFolder`: one MJPEG camera,
// "Test camera", of `streamUrl`, in the grid.
void writeOneCameraSettings(const QString& configFolder, const QString& streamUrl);

// How many of the test pattern's six bar colours (yellow, cyan, green, magenta, red, blue) cover
// a visible share of the picture. A black or frozen-grey picture has none.
int barColours(const QImage& image);

} // namespace DesktopTools
