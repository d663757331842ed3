// The photo commands' pieces that need Qt: its GUI module started on the
// offscreen platform, the platform decoders, PNG through Qt's writer.
#include "cli/PhotoOutput.h"

#include "platform/QtTexts.h"
#include "platform/PlatformDecoders.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTranslator>
#include <QImage>

namespace teintelle::cli {

namespace {

QtMessageHandler qtDefaultHandler = nullptr;

// Qt's own diagnostics ("libpng error: Read Error", a TIFF reader's warnings,
// "QStandardPaths: XDG_RUNTIME_DIR not set") would stand around the tool's
// one line for a failure, which already says it in its words: only a fatal
// message gets through.
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg && qtDefaultHandler != nullptr)
        qtDefaultHandler(type, context, message);
}

} // namespace

void startOffscreenGui()
{
    if (QCoreApplication::instance() == nullptr) {
        qtDefaultHandler = qInstallMessageHandler(quietHandler);
        static int argc = 1;
        static char name[] = "teintelle-cli";
        static char* argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static QGuiApplication application(argc, argv);
        static QTranslator qtTexts; // Qt's messages in French, as the tool's own
        installQtFrenchTexts(qtTexts);
    }
}

PhotoDecoders photoDecoders()
{
    startOffscreenGui();
    return platformPhotoDecoders();
}

std::string writePng(const TBitmap32& surface, const std::string& path)
{
    startOffscreenGui();
    const QImage image(reinterpret_cast<const uchar*>(surface.Bits()), surface.Width(), surface.Height(),
                       qsizetype(surface.Width()) * 4, QImage::Format_RGB32);
    // Encoded in memory first: the file is only touched once the PNG is whole.
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return "impossible de coder « " + path + " » en PNG";
    return replaceFile(path, [&](OutputFile& out) { out.write(png.constData(), std::size_t(png.size())); });
}

} // namespace teintelle::cli
