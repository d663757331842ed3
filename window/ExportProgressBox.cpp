#include "window/ExportProgressBox.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace teintelle {

namespace {
constexpr int kShowDelayMs = 500;
}

ExportProgressBox::ExportProgressBox(const QString& title, const QString& fileName, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("exportProgress"));
    setWindowTitle(title);
    setWindowModality(Qt::NonModal);
    text_ = new QLabel(QStringLiteral("Enregistrement de « %1 »…").arg(fileName), this);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    auto* buttons = new QDialogButtonBox(this);
    cancel_ = buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    cancel_->setObjectName(QStringLiteral("exportCancel"));
    connect(buttons, &QDialogButtonBox::rejected, this, &ExportProgressBox::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(bar_);
    layout->addWidget(buttons);
    setMinimumWidth(320);
}

void ExportProgressBox::setFraction(double fraction)
{
    bar_->setValue(int(std::floor(std::clamp(fraction, 0.0, 1.0) * 100.0)));
}

int ExportProgressBox::percent() const { return bar_->value(); }

void ExportProgressBox::showSoon()
{
    // With the box as the context, the call is dropped if the box is gone.
    QTimer::singleShot(kShowDelayMs, this, [this] {
        // Shown with the keyboard, so that Escape reaches it even where no
        // window manager hands the focus to a new window.
        show();
        raise();
        activateWindow();
    });
}

void ExportProgressBox::reject()
{
    if (cancelAsked_)
        return;
    cancelAsked_ = true;
    cancel_->setEnabled(false);
    text_->setText(QStringLiteral("Annulation de l'enregistrement…"));
    emit cancelRequested();
}

} // namespace teintelle
