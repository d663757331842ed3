#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace teintelle {

// The small box of a running export: what is written, how far it has gone,
// and "Annuler". Escape and the box's own close button ask the same; the box
// then says so and stays until the export has stopped, so that it never
// seems to have ended while the file is still being written. Not modal: the
// window stays usable meanwhile.
class ExportProgressBox : public QDialog {
    Q_OBJECT
public:
    ExportProgressBox(const QString& title, const QString& fileName, QWidget* parent);

    // From 0 to 1.
    void setFraction(double fraction);
    int percent() const;
    bool cancelAsked() const { return cancelAsked_; }
    QPushButton* cancelButton() const { return cancel_; }

    // Shown after a short delay, so that a quick export shows no box at all.
    void showSoon();

signals:
    void cancelRequested();

public slots:
    void reject() override;

private:
    QLabel* text_;
    QProgressBar* bar_;
    QPushButton* cancel_;
    bool cancelAsked_ = false;
};

} // namespace teintelle
