// teintelle-cli sheet with Qt: the effects applied on every core, the
// thumbnails and their labels painted, the sheet written.
#include "cli/Sheet.h"

#include "cli/CliFiles.h"
#include "cli/PhotoOutput.h"
#include "cli/ProgressLine.h"
#include "cli/SheetEffects.h"
#include "cli/SheetPng.h"

#include "imaging/PhotoLoading.h"
#include "library/AnalyseRepertoire.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QtGlobal>

namespace teintelle::cli {

namespace {


// Grid geometry in pixels: each cell is a picture box with a label strip below it, with margins
// around the sheet and gaps between cells.
struct Layout {
    static constexpr int kMargin = 16;
    static constexpr int kGap = 16;
    int boxWidth = 0, boxHeight = 0, labelHeight = 0, columns = 1, rows = 1;

    // Cells fill rows left to right: with 3 columns, index 4 lies in column 1, row 1.
    int cellX(std::size_t index) const { return kMargin + int(index % std::size_t(columns)) * (boxWidth + kGap); }
    int cellY(std::size_t index) const
    {
        return kMargin + int(index / std::size_t(columns)) * (boxHeight + labelHeight + kGap);
    }
    // Three 256-pixel columns give 2·16 + 3·256 + 2·16 = 832 pixels.
    int width() const { return 2 * kMargin + columns * boxWidth + (columns - 1) * kGap; }
    int height() const { return 2 * kMargin + rows * (boxHeight + labelHeight) + (rows - 1) * kGap; }
};

constexpr QRgb kBackground = 0xFF202020;
constexpr QRgb kEmptyCell = 0xFF3A3A3A;
constexpr QRgb kLabel = 0xFFE0E0E0;
constexpr QRgb kReason = 0xFFFF9A8A;

void copyPicture(const TBitmap32& picture, TBitmap32& sheet, int left, int top)
{
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x)
            sheet.pixel(left + x, top + y) = picture.pixel(x, y) | 0xFF000000u;
}

// Paints the cells and their labels onto the sheet and lists them on
// standard output.
void paintSheet(TBitmap32& sheet, const Layout& layout, const QFont& font, const std::vector<std::string>& labels,
                const std::vector<std::string>& files, const std::vector<const SheetCell*>& cells)
{
    // QImage wraps the sheet's own buffer without copying, so fill and the painter write straight
    // into sheet.
    QImage image(reinterpret_cast<uchar*>(sheet.Bits()), sheet.Width(), sheet.Height(),
                 qsizetype(sheet.Width()) * 4, QImage::Format_RGB32);
    image.fill(kBackground);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const int x = layout.cellX(i), y = layout.cellY(i);
        if (cells[i]->failure.empty()) {
            // The thumbnail is centred in its box, as a view centres a picture.
            const int left = x + (layout.boxWidth - cells[i]->picture.Width()) / 2;
            const int top = y + (layout.boxHeight - cells[i]->picture.Height()) / 2;
            copyPicture(cells[i]->picture, sheet, left, top);
            // Each cell's rectangle is listed on standard output, tab, its file. For a failed cell
            // the whole box is listed instead, with the reason after a second tab.
            std::printf("%d %d %d %d\t%s\n", left, top, cells[i]->picture.Width(), cells[i]->picture.Height(),
                        files[i].c_str());
        } else {
            std::printf("%d %d %d %d\t%s\t%s\n", x, y, layout.boxWidth, layout.boxHeight, files[i].c_str(),
                        cells[i]->failure.c_str());
        }
    }
    // The painter starts only after the raw copies, so failure boxes and labels are drawn over the
    // finished pixels.
    QPainter painter(&image);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const int x = layout.cellX(i), y = layout.cellY(i);
        if (!cells[i]->failure.empty()) {
            const QRect box(x, y, layout.boxWidth, layout.boxHeight);
            painter.fillRect(box, QColor::fromRgb(kEmptyCell));
            painter.setPen(QColor::fromRgb(kReason));
            painter.drawText(box.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                             QString::fromStdString(cells[i]->failure));
        }
        painter.setPen(QColor::fromRgb(kLabel));
        // ElideMiddle keeps the start and end of a long name and fits it to the box width.
        const QString label =
            metrics.elidedText(QString::fromUtf8(labels[i].data(), qsizetype(labels[i].size())), Qt::ElideMiddle,
                               layout.boxWidth);
        painter.drawText(QRect(x, y + layout.boxHeight, layout.boxWidth, layout.labelHeight),
                         Qt::AlignHCenter | Qt::AlignVCenter, label);
    }
}

// PNG through the sheet's own writer (see SheetPng.h), PPM for any other
// name. Returns an error message, empty on success.
std::string writeSheet(const TBitmap32& sheet, const std::string& path)
{
    if (endsWithPng(path))
        return writeSheetPng(sheet, path);
    // PPM is the fallback for any other name, and it also goes through replaceFile.
    return replaceFile(path, [&](OutputFile& out) { writePpm(sheet, out); });
}

} // namespace

int makeSheet(const SheetRequest& arguments)
{
    ProgressLine progress("sheet");
    // Both paths are checked before any thread starts or any decoding begins.
    if (!isFolder(arguments.folder)) {
        std::fprintf(stderr, "teintelle-cli sheet: aucun dossier « %s »\n", arguments.folder.c_str());
        return kMissing;
    }
    if (!namesRegularFile(arguments.photo)) {
        std::fprintf(stderr, "teintelle-cli sheet: aucun fichier « %s »\n", arguments.photo.c_str());
        return kMissing;
    }
    // The effects are read while the photo decodes.
    std::vector<SheetEffect> effects;
    try {
        // The scan throws Error when it passes its budget of nodes.
        effects = effectsOfFolder(arguments.folder);
    } catch (const Error& error) {
        // The scan passed its budget of nodes, as the window's tree would.
        std::fprintf(stderr, "teintelle-cli sheet: « %s » : %s (plus de %zu éléments)\n", arguments.folder.c_str(),
                     error.what(), kScanNodeBudget);
        return kNotAvailable;
    }
    SheetCell photoCell;
    // The renderer starts before decoding, so effects are read meanwhile. photoCell is declared
    // first, so its picture outlives the renderer, as publish requires.
    SheetRenderer renderer(effects, arguments.rendering);
    TBitmap32 source; // the small view's surface
    if (ChargePhotoReduite(arguments.photo, source) != 4) {
        std::fprintf(stderr, "teintelle-cli sheet: « %s » ne se décode pas en JPEG au quart de sa taille\n",
                     arguments.photo.c_str());
        // On this early return the renderer's destructor runs finish(nullptr), which stops and
        // joins the workers since no pixels were published.
        return kNotDecoded;
    }
    sampleAsShown(source, arguments.size, photoCell.picture);
    renderer.publish(photoCell.picture);

    // The GUI is started before QFont and QFontMetrics are used below.
    startOffscreenGui();
    const std::vector<SheetCell>& effectCells =
        renderer.finish([&](std::size_t done) {
        progress.show(std::to_string(done) + "/" + std::to_string(effects.size()) + " effets");
    });
    progress.finish();

    // The plain photo is cell 0; the effects follow in the order effectsOfFolder gave them.
    std::vector<std::string> labels{baseName(arguments.photo) + " (sans effet)"};
    std::vector<std::string> files{arguments.photo};
    std::vector<const SheetCell*> cells{&photoCell};
    for (std::size_t i = 0; i < effects.size(); ++i) {
        labels.push_back(effects[i].name);
        files.push_back(effects[i].path);
        cells.push_back(&effectCells[i]);
    }

    QFont font;
    // The font follows the thumbnail size: 256 / 18 gives 14 pixels, held between 10 and 18.
    font.setPixelSize(std::clamp(arguments.size / 18, 10, 18));
    Layout layout;
    // Boxes are at least 64 × 48, so a failure message has room even beside a tiny thumbnail.
    layout.boxWidth = std::max(photoCell.picture.Width(), 64);
    layout.boxHeight = std::max(photoCell.picture.Height(), 48);
    layout.labelHeight = QFontMetrics(font).height() + 8;
    // Without --columns the grid is near square: 10 cells give ceil(√10) = 4 columns, and rows =
    // (10 + 3) / 4 = 3.
    layout.columns = arguments.columns > 0 ? arguments.columns
                                           : int(std::ceil(std::sqrt(double(cells.size()))));
    // There are never more columns than cells: --columns 20 with 5 cells gives 5. The photo cell
    // keeps the count at one or more, so the divisions never see zero.
    layout.columns = std::min<int>(layout.columns, int(cells.size()));
    layout.rows = int((cells.size() + std::size_t(layout.columns) - 1) / std::size_t(layout.columns));

    TBitmap32 sheet;
    try {
        // SetSize throws Error when the dimensions cannot be allocated.
        sheet.SetSize(layout.width(), layout.height());
    } catch (const Error& error) {
        std::fprintf(stderr, "teintelle-cli sheet: planche trop grande (%d x %d) : %s\n", layout.width(),
                     layout.height(), error.what());
        return kNotAvailable;
    }
    paintSheet(sheet, layout, font, labels, files, cells);
    // The listing is flushed before the file is written, so it is out even if writing fails.
    std::fflush(stdout);

    // A failed write ends with kCannotWrite, though the listing has already been printed.
    if (const std::string problem = writeSheet(sheet, arguments.out); !problem.empty()) {
        std::fprintf(stderr, "teintelle-cli sheet: %s\n", problem.c_str());
        return kCannotWrite;
    }
    return kDone;
}

} // namespace teintelle::cli
