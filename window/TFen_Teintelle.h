#pragma once

#include "imaging/DecodedPicture.h"
#include "imaging/TBitmap32.h"
#include "library/AnalyseRepertoire.h"
#include "export/PhotoExport.h"
#include "lut/AppliedEffect.h"
#include "lut/LutTable.h"
#include "window/UserDialogs.h"

#include <QIcon>
#include <QList>
#include <QPersistentModelIndex>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class QAction;
class QFileInfo;
class QLabel;
class QTreeView;

namespace teintelle {

class BevelPanel;
class EffectTreeModel;
class ExportProgressBox;
class GalleryWindow;
class PanelSplitter;
class PathEdit;
class PushButton;
class IniFileStorage;
class Preferences;
class TImage32;
class UserDialogs;

// The settings store bound to "Teintelle.ini" beside the program: it reads
// the file once when the window's controls exist and writes its copy back
// when it is destroyed with the window.
class SettingsComponent {
public:
    explicit SettingsComponent(const QString& filePath);
    ~SettingsComponent();
    IniFileStorage& storage() { return *storage_; }

private:
    std::unique_ptr<IniFileStorage> storage_;
};

// The window-state store of the window: switched off, it stores and restores
// nothing.
struct FormStorage {
    bool active = false;
};

// The main window: a dark window with the effect library on the left and the
// photo with its two views on the right. Its handlers are the program's
// operations; each reads the controls, calls the engine and shows the result.
//
// The controls keep their historical names:
//   FichierImage           the photo field ("Photo à traiter : ", Label2)
//   RepertoireFichiersCube the effect folder field (its caption is Label1)
//   TreeView1              the effect tree; NoeudRacine is its root node
//   Image321               the small view: the photo as loaded, at a quarter
//                          of its size for a large JPEG; every effect is
//                          applied to its surface
//   Image322               the large view: the photo with or without the
//                          effect; its context menu holds what goes beyond
//                          the controls (the export)
//   Bt_SansEffet           "Voir sans l'effet": the photo without the effect
//                          while the pointer rests on it
//   Bt_AnnuleEffet         "Annuler l'effet", as a double click on Image322
//   Label3                 the photo's size
//   Bt_Fermer              "Fermer", in the bottom bar Panel1
//   Label_Infos            the status line; Label5 the credit label
//   Panel_Tables, Splitter1, Panel_Images: the left side, the splitter, the
//                          right side
//   ImageList1             the tree's icons
//   TableLut, TailleTableLut, coef: the table last read, its edge size and
//                          its cell width; ImageTraitee the photo with it
//   ResolutionChargee      4: the small view holds a quarter-size decode;
//                          1: a full-size load or a failed decode; 0: none yet
class TFen_Teintelle : public QWidget {
    Q_OBJECT
public:
    // programFile: full path of the program file; the window scans its folder
    // at start-up. dialogs: every modal box goes through it. preferences: the
    // user's own choices, outside "Teintelle.ini"; without it they are kept
    // for the run only.
    TFen_Teintelle(UserDialogs& dialogs, const QString& programFile, QWidget* parent = nullptr);
    TFen_Teintelle(UserDialogs& dialogs, Preferences& preferences, const QString& programFile,
                   QWidget* parent = nullptr);
    ~TFen_Teintelle() override;

    // Controls and components, in their order of declaration.
    PathEdit* FichierImage = nullptr;
    TImage32* Image322 = nullptr;
    PushButton* Bt_AnnuleEffet = nullptr;
    std::unique_ptr<SettingsComponent> JvAppIniFileStorage1;
    FormStorage JvFormStorage1;
    TImage32* Image321 = nullptr;
    PathEdit* RepertoireFichiersCube = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    PushButton* Bt_SansEffet = nullptr;
    BevelPanel* Panel1 = nullptr;
    PushButton* Bt_Fermer = nullptr;
    QLabel* Label5 = nullptr;
    BevelPanel* Panel_Tables = nullptr;
    PanelSplitter* Splitter1 = nullptr;
    BevelPanel* Panel_Images = nullptr;
    QTreeView* TreeView1 = nullptr;
    QLabel* Label_Infos = nullptr;
    QList<QIcon> ImageList1;

    // Public fields.
    std::int32_t TailleTableLut = 0;
    std::int32_t ResolutionChargee = 0;

    // The root node of the effect tree; invalid when there is none.
    QPersistentModelIndex NoeudRacine;

    // The application title: caption of the notice and error boxes.
    const QString& applicationTitle() const { return title_; }
    const QString& programFolder() const { return programFolder_; }
    const TBitmap32* imageTraitee() const { return ImageTraitee.get(); }

    // Handlers of the event table.
    void FormCreate();
    void FormDestroy();
    void Bt_FermerClick();
    void RepertoireFichiersCubeChange();
    void TreeView1Change();
    void FichierImageChange();
    void Bt_SansEffetMouseEnter();
    void Bt_SansEffetMouseLeave();
    void Image322DblClick();
    // The large view's context menu and Ctrl+S: the photo at full size with
    // the effect applied, into a file the user names.
    void saveWithEffect();
    QAction* exportAction() const { return exportAction_; }
    bool exporting() const { return exporting_; }
    // The large view's checkable entry and Ctrl+R: each effect read and
    // applied as its author made it instead of by the window's own
    // arithmetic, from now on and at once on the effect shown.
    QAction* renderingAction() const { return renderingAction_; }
    Rendering rendering() const { return rendering_; }
    // The large view's context menu and Ctrl+G: every effect of a folder on
    // the photo at once, in the gallery's window.
    void openGallery();
    QAction* galleryAction() const { return galleryAction_; }
    GalleryWindow* gallery() const { return gallery_; }

    void ChargeIcones(const QString& libraryPath);
    bool ChargeTableLut(const std::string& path);
    void AppliqueLut(const TBitmap32& source, TBitmap32& destination);
    EffectTreeModel& effectTree() { return *effectTree_; }
    const LutTable& tableLut() const { return TableLut; }

    // Runs one handler: an error that escapes it is shown in the error box
    // and the program goes on.
    void runHandler(const std::function<void()>& handler);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TFen_Teintelle(UserDialogs& dialogs, Preferences* preferences, const QString& programFile, QWidget* parent);
    void createControls();
    void createBottomBar();
    void createEffectPanel();
    void createPhotoPanel();
    void connectEvents();
    void layoutPanels();
    void setTablesWidth(int width);
    void setStatus(const QString& text);
    ScanEnd scanEffectFolder(const std::string& searchPath);
    void browseForPhoto();
    void browseForEffectFolder();
    void showError(const QString& message);
    void createExportAction();
    // The road of a selected effect from its reading: read (a failure stops
    // it there), applied to the small view's photo under the hourglass,
    // shown on the large view, kept for the export.
    void readAndShowEffect(const std::string& path);
    void keepAppliedEffect(const std::string& path);
    void updateExportAction();
    QString refusedExportName(const QString& path) const;
    QString exportStartFolder(const QFileInfo& photo) const;
    void startExport(const QString& chosen, ExportFormat format);
    void cancelExport();
    void exportFinished(const QString& failure, bool cancelled);
    void askBeforeClosingDuringExport();
    void createRenderingAction();
    void showRendering(Rendering rendering);
    void setFaithfulRendering(bool on);
    bool loadFaithfulEffect(const std::string& path);
    void createGalleryAction();
    void updateGalleryAction();
    void galleryPhotoChanged();

    UserDialogs& dialogs_;
    std::unique_ptr<Preferences> ownPreferences_; // when none was given
    Preferences& preferences_;
    // The photo decoders of the full-size path and of the export (from its
    // thread): BMP, icons, TIFF, metafiles, and PNG and WebP for the export.
    const PhotoDecoders photoDecoders_;
    QString title_;
    QString programFolder_;
    int tablesWidth_ = 353;
    QString lastPhotoFolder_;
    QString lastEffectFolder_;
    bool pointerOnCompareButton_ = false;
    bool scanRunning_ = false;       // the effect folder's scan is under way
    bool folderTextChanged_ = false; // the effect folder field changed during it
    bool closing_ = false;           // closed, not shown again since

    EffectTreeModel* effectTree_ = nullptr;
    LutTable TableLut;
    std::unique_ptr<TBitmap32> ImageTraitee;
    float coef = 0.0f;

    // The export: the photo whose pixels the small view holds (empty when
    // it holds none, or what a failed decode left), the table and effect
    // last applied since (a copy, so that a later selection cannot change it
    // under a running export), and the export running off the window's
    // thread.
    QAction* exportAction_ = nullptr;
    std::string sourcePhoto_;
    std::shared_ptr<const AppliedEffect> appliedEffect_;
    std::string appliedEffectPath_;
    std::thread exportThread_;
    bool exporting_ = false;
    std::shared_ptr<std::atomic<bool>> exportCancel_; // asked by the export's thread
    ExportProgressBox* exportProgress_ = nullptr;
    QString exportOutput_;
    // Set when the window was closed during the export: what then.
    CloseDuringExport afterExport_ = CloseDuringExport::KeepOpen;

    // The rendering of effects, and in the faithful one the effect just read,
    // until it is applied and kept (the described one reads into TableLut).
    QAction* renderingAction_ = nullptr;
    Rendering rendering_ = Rendering::Described;
    std::shared_ptr<const AppliedEffect> faithfulEffect_;

    QAction* galleryAction_ = nullptr;
    GalleryWindow* gallery_ = nullptr; // a child window, made at its first opening
};

// The icon library the tree's icons come from: here the generic icons of the
// Fusion style, which every Qt build carries, named as "style:Fusion".
QString CheminShell32();

} // namespace teintelle
