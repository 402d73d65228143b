/*
 * Builds the main window, with its three tabs and the band of lists and memos below them, and
 * keeps the user's choices in members that are read from the settings file at start and written
 * back at closing. The constructor creates the controls page by page, connects their handlers and
 * then runs FormCreate, which loads the settings and fills the controls from them. Handlers copy a
 * control's state back into its member, and closingValues gathers those members for saving.
 * Closing passes through closeEvent, which keeps the window open while a batch run is under way
 * and otherwise saves through FormClose.
 */
#include "app/varnok_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStandardPaths>
#include <QTabWidget>
#include <QThreadPool>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <string_view>
#include <utility>

#include "app/anchor_layout.h"
#include "app/dialogs.h"
#include "app/file_names.h"
#include "app/message_dialog.h"
#include "app/qt_text.h"
#include "app/translations.h"
#include "app/varnok_version.h"
#include "settings/settings.h"

namespace {

using varnok::CharsetIndex;

// Sizes of the client areas the geometry below was laid out for, at 96 dpi.
constexpr QSize kWindowDesign(948, 608);
// The layouts of all three tab pages use this size, so their positions count from the page's own
// corner, not the window's.
constexpr QSize kPageDesign(936, 260);

// The object name lets the control be found by findChild or a style sheet. The parent, if there is
// one, is passed among `args` and then owns the control.
template <typename T, typename... Args>
T* named(const char* name, Args&&... args) {
  auto* widget = new T(std::forward<Args>(args)...);
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// The buddy has to exist already, so callers create the edit or list first and its label after it.
// A null buddy leaves a plain label, as for the progress text.
QLabel* label(const char* name, const QString& text, QWidget* parent, QWidget* buddy = nullptr) {
  auto* l = named<QLabel>(name, text, parent);
  if (buddy != nullptr) {
    l->setBuddy(buddy);
  }
  return l;
}

QPlainTextEdit* memo(const char* name, QWidget* parent) {
  auto* m = named<QPlainTextEdit>(name, parent);
  m->setReadOnly(true);
  // setReadOnly chooses interaction flags of its own, so these must be set after it; they let the
  // keyboard as well as the mouse select text for copying.
  m->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  m->setTabChangesFocus(true);
  m->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  return m;
}

// Enter presses a focused button as Space does; outside a dialog Qt's
// buttons take only Space unless they are auto-default.
QPushButton* button(const char* name, const QString& text, QWidget* parent) {
  auto* b = named<QPushButton>(name, text, parent);
  b->setAutoDefault(true);
  return b;
}

// With no free text allowed, currentIndex is either a row of the list or -1 for none, which is
// what the change handlers count on.
QComboBox* pickList(const char* name, QWidget* parent) {
  auto* c = named<QComboBox>(name, parent);
  c->setEditable(false);
  return c;
}

// A check box's designed width, or what its caption needs in the platform's font.
int checkBoxWidth(const QCheckBox* box, int designed) {
  // If the design gives 270 and the caption needs 300, the box gets 300; if it needs 200, it keeps
  // 270.
  return std::max(designed, box->sizeHint().width());
}

// Uses the separators of the platform, so backslashes on Windows. ini_filename is kept in this
// form for the messages and the About page, and saveSettings turns it back with toPath.
QString displayPath(const std::filesystem::path& path) {
  return QDir::toNativeSeparators(fromPath(path));
}

// Selects `index`, or nothing when the list has no such entry.
void selectItem(QComboBox* list, int index) {
  // Qt takes -1 as "nothing selected", so an index out of range leaves the list blank instead of
  // picking some other entry.
  list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

QIcon varnokIcon() {
  QIcon icon;
  // One picture per size lets Qt take a fitting one for the title bar, task bar or switcher. Each
  // size in the list needs its own resource, such as varnok-16.png for 16.
  for (int size : {16, 24, 32, 48, 64, 96, 128, 192, 256}) {
    icon.addFile(QStringLiteral(":/icons/varnok-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

// The About page's online address: the one set at build, else the page that
// ships with the program (beside it on Windows, in share/varnok on Linux).
QString onlineAddress() {
  if (varnok::kOnlineUrl[0] != '\0') {
    return QString::fromUtf8(varnok::kOnlineUrl);
  }
  const QDir dir(QCoreApplication::applicationDirPath());
  // Both paths start from the program's folder: with the program in /usr/bin, the second becomes
  // /usr/share/varnok/web/index.html once cleanPath has resolved the "..".
  for (const char* shipped : {"web/index.html", "../share/varnok/web/index.html"}) {
    const QString page = QDir::cleanPath(dir.absoluteFilePath(QString::fromLatin1(shipped)));
    if (QFileInfo::exists(page)) {
      return QUrl::fromLocalFile(page).toString();
    }
  }
  // With no address set and no shipped page found, the About page has a blank line after the
  // sentence that announces the address.
  return QString();
}

}  // namespace

StartupPaths StartupPaths::fromPlatform() {
  StartupPaths paths;
  // applicationDirPath needs the application object, so that must be created before this is
  // called.
  paths.executable_dir = QCoreApplication::applicationDirPath();
  // The parent of the application's own configuration folder:
  // ~/.config (or $XDG_CONFIG_HOME) here, AppData\Local on Windows.
  paths.config_parent = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  // homePath ends without a slash, so one is added before the separators are made native:
  // /home/user becomes /home/user/.
  paths.home_dir = QDir::toNativeSeparators(QDir::homePath() + QLatin1Char('/'));
  return paths;
}

// Controls are created in their tab order: Qt's focus chain follows creation,
// runs through the shown page's controls and then on to the shared band,
// and skips the hidden pages.
TVarnokForm::TVarnokForm(Dialogs& dialogs, const StartupPaths& paths, QWidget* parent)
    : QMainWindow(parent), dialogs_(dialogs), paths_(paths) {
  setObjectName("VarnokForm");
  setWindowTitle("Varnok");
  setWindowIcon(varnokIcon());

  // Holds no items; kept so that menus have their place.
  MainMenu = named<QMenuBar>("MainMenu", this);
  setMenuBar(MainMenu);

  auto* central = named<QWidget>("VarnokFormClient", this);
  setCentralWidget(central);
  LithuanianCharsetPageControl = named<QTabWidget>("LithuanianCharsetPageControl", central);
  // Each of these calls adds its own tab, so their order is the order of the tabs.
  createSinglePage();
  createBatchPage();
  createAboutPage();
  createSharedBand(central);
  createPreviewControls();
  createBatchCheckButton();
  installDrops();
  // Every control connected here must exist by now, and FormCreate must come after, since the
  // handlers are already live when it sets the check boxes.
  connectHandlers();
  resize(sizeHint());

  FormCreate();
}

// The body runs before the members and child controls are destroyed, so a preview that is still
// running finds them all alive while it is waited for.
TVarnokForm::~TVarnokForm() {
  // A preview being made reports to this window; let it finish first.
  preview_pool_->waitForDone();
}

// Places the tab control as well as the band below it, so LithuanianCharsetPageControl must have
// been created before this is called.
void TVarnokForm::createSharedBand(QWidget* central) {
  InputFileFormatComboBox = pickList("InputFileFormatComboBox", central);
  InputFileFormatLabel =
      label("InputFileFormatLabel", tr("Input file charset"), central, InputFileFormatComboBox);
  OutputFileFormatComboBox = pickList("OutputFileFormatComboBox", central);
  OutputFileFormatLabel =
      label("OutputFileFormatLabel", tr("Output file charset"), central, OutputFileFormatComboBox);
  OutputMemo = memo("OutputMemo", central);
  ResultsMemo = memo("ResultsMemo", central);
  // Whole text came after the rest of the window: last in the tab order.
  ConvertAllCharactersCheckBox = named<QCheckBox>(
      "ConvertAllCharactersCheckBox", tr("Convert all characters (full code page)"), central);
  RefuseLossyConversionsCheckBox =
      named<QCheckBox>("RefuseLossyConversionsCheckBox", tr("Refuse lossy conversions"), central);

  // Rectangles are x, y, width and height within the design size: the lists start at about 9 and
  // are 931 wide, which ends them near 940 of 948.
  auto* layout = new AnchorLayout(central, kWindowDesign);
  using A = AnchorLayout;
  layout->place(LithuanianCharsetPageControl, {0, 0, 944, 288}, A::kTopLeftRight);
  layout->place(InputFileFormatLabel, {12, 296, 0, 0});
  layout->place(InputFileFormatComboBox, {10, 312, 931, 23}, A::kTopLeftRight);
  layout->place(OutputFileFormatLabel, {12, 346, 0, 0});
  layout->place(OutputFileFormatComboBox, {9, 362, 931, 23}, A::kTopLeftRight);
  layout->place(ResultsMemo, {9, 397, 931, 59}, A::kTopLeftRight);
  // Ends at 464 + 137 = 601 of the 608 designed. The positions are fixed numbers, so making a
  // control above taller means moving those below it by hand.
  layout->place(OutputMemo, {9, 464, 931, 137}, A::kAll);
  // On the output label's line, between the two lists, as the batch page
  // puts its check box beside the "Input directory" label.
  const int whole_text_width = checkBoxWidth(ConvertAllCharactersCheckBox, 270);
  layout->place(ConvertAllCharactersCheckBox, {160, 343, whole_text_width, 19});
  // Starts 20 past the end of the box before it, but never left of 450. At the designed width that
  // is 160 + 270 + 20 = 450; a caption that needs 300 moves it to 480, so the two cannot overlap
  // in a longer translation.
  layout->place(RefuseLossyConversionsCheckBox,
                {std::max(450, 160 + whole_text_width + 20), 343,
                 checkBoxWidth(RefuseLossyConversionsCheckBox, 160), 19});
}

void TVarnokForm::createSinglePage() {
  // Created without a parent, because addTab hands the page to the tab control on the next line.
  auto* page = TabSheetSingle = named<QWidget>("TabSheetSingle");
  LithuanianCharsetPageControl->addTab(page, tr("Single file"));

  InputFileNameEdit = named<QLineEdit>("InputFileNameEdit", page);
  InputFileNameLabel = label("InputFileNameLabel", tr("Input filename"), page, InputFileNameEdit);
  OutputFileNameEdit = named<QLineEdit>("OutputFileNameEdit", page);
  OutputFileNameLabel =
      label("OutputFileNameLabel", tr("Output filename"), page, OutputFileNameEdit);
  OutputFileComboBox = pickList("OutputFileComboBox", page);
  OutpuFileAutoNameLabel =
      label("OutpuFileAutoNameLabel", tr("Output file auto-naming"), page, OutputFileComboBox);
  OpenOutputFileCheckBox =
      named<QCheckBox>("OpenOutputFileCheckBox", tr("Open output file after conversion"), page);
  // The creation order of the three buttons, and so their tab order, matches their places from
  // left to right: 6, 167 and 328.
  OpenInputFileButton = button("OpenInputFileButton", tr("Open input file"), page);
  ConvertSingleFileButton = button("ConvertSingleFileButton", tr("Convert"), page);
  OpenOutputFileButton = button("OpenOutputFileButton", tr("Select output file"), page);

  auto* layout = new AnchorLayout(page, kPageDesign);
  using A = AnchorLayout;
  layout->place(InputFileNameLabel, {9, 8, 0, 0});
  layout->place(InputFileNameEdit, {7, 29, 922, 23}, A::kTopLeftRight);
  layout->place(OutputFileNameLabel, {11, 62, 0, 0});
  layout->place(OutputFileNameEdit, {6, 84, 922, 23}, A::kTopLeftRight);
  layout->place(OutpuFileAutoNameLabel, {9, 118, 0, 0});
  layout->place(OutputFileComboBox, {7, 141, 655, 23});
  layout->place(OpenOutputFileCheckBox, {8, 190, checkBoxWidth(OpenOutputFileCheckBox, 195), 19});
  layout->place(OpenInputFileButton, {6, 224, 136, 33});
  layout->place(ConvertSingleFileButton, {167, 224, 136, 33});
  layout->place(OpenOutputFileButton, {328, 224, 136, 33});
}

void TVarnokForm::createBatchPage() {
  auto* page = TabSheetBatchConvert = named<QWidget>("TabSheetBatchConvert");
  LithuanianCharsetPageControl->addTab(page, tr("Batch convert"));

  InputDirectoryNameEdit = named<QLineEdit>("InputDirectoryNameEdit", page);
  InputDirectoryNameLabel =
      label("InputDirectoryNameLabel", tr("Input directory"), page, InputDirectoryNameEdit);
  OutputDirectoryNameEdit = named<QLineEdit>("OutputDirectoryNameEdit", page);
  OutputDirectoryNameLabel =
      label("OutputDirectoryNameLabel", tr("Output directory"), page, OutputDirectoryNameEdit);
  IncludeSubdirectoriesCheckBox =
      named<QCheckBox>("IncludeSubdirectoriesCheckBox", tr("Include subdirectories"), page);
  FileExtensionsEdit = named<QLineEdit>("FileExtensionsEdit", page);
  FileExtensionsLabel =
      label("FileExtensionsLabel",
            tr("File extensions for conversion (as for example: txt;c;h;  * means any extension)"),
            page, FileExtensionsEdit);
  ConvertProgressLabel = label("ConvertProgressLabel", tr("0 %"), page);
  ConvertProgressBar = named<QProgressBar>("ConvertProgressBar", page);
  // The bar counts in per cent, the same scale as the label above it.
  ConvertProgressBar->setRange(0, 100);
  ConvertProgressBar->setValue(0);
  ConvertProgressBar->setTextVisible(false);  // the label above tells the progress
  // Tab reaches these buttons in creation order, Stop, Start, input directory, output directory,
  // which is not their order on the screen. While Stop is disabled the focus skips it.
  StopBatchConversionButton = button("StopBatchConversionButton", tr("Stop"), page);
  StopBatchConversionButton->setEnabled(false);  // until a run starts
  StartBatchConversionButton = button("StartBatchConversionButton", tr("Start conversion"), page);
  OpenInputDirectoryButton = button("OpenInputDirectoryButton", tr("Select input directory"), page);
  OpenOutputDirectoryButton =
      button("OpenOutputDirectoryButton", tr("Select output directory"), page);

  auto* layout = new AnchorLayout(page, kPageDesign);
  using A = AnchorLayout;
  layout->place(InputDirectoryNameLabel, {2, 8, 0, 0});
  layout->place(IncludeSubdirectoriesCheckBox,
                {160, 4, checkBoxWidth(IncludeSubdirectoriesCheckBox, 136), 19});
  layout->place(InputDirectoryNameEdit, {1, 24, 930, 23}, A::kTopLeftRight);
  layout->place(OutputDirectoryNameLabel, {3, 56, 0, 0});
  layout->place(OutputDirectoryNameEdit, {2, 72, 930, 23}, A::kTopLeftRight);
  layout->place(FileExtensionsLabel, {3, 112, 0, 0});
  layout->place(FileExtensionsEdit, {3, 128, 127, 23});
  layout->place(ConvertProgressLabel, {16, 160, 0, 0});
  layout->place(ConvertProgressBar, {3, 184, 927, 28}, A::kTopLeftRight);
  layout->place(OpenInputDirectoryButton, {3, 224, 170, 33});
  layout->place(OpenOutputDirectoryButton, {192, 224, 170, 33});
  layout->place(StartBatchConversionButton, {384, 224, 170, 33});
  layout->place(StopBatchConversionButton, {576, 224, 170, 33});
}

void TVarnokForm::createAboutPage() {
  auto* page = TabSheetAbout = named<QWidget>("TabSheetAbout");
  LithuanianCharsetPageControl->addTab(page, tr("About"));
  // Stays empty until FormCreate fills it, since the text ends with the settings path that
  // loadSettings has yet to find.
  AboutMemo = memo("AboutMemo", page);
  auto* layout = new AnchorLayout(page, kPageDesign);
  layout->place(AboutMemo, {0, 0, kPageDesign.width(), kPageDesign.height()}, AnchorLayout::kAll);
}

// The lists report the user's picks only (activated), not the selections the
// program makes, so start-up needs no detaching while it selects entries.
void TVarnokForm::connectHandlers() {
  connect(InputFileFormatComboBox, &QComboBox::activated, this,
          [this] { InputFileFormatComboBoxChange(); });
  connect(OutputFileFormatComboBox, &QComboBox::activated, this,
          [this] { OutputFileFormatComboBoxChange(); });
  connect(OutputFileComboBox, &QComboBox::activated, this, [this] { OutputFileComboBoxChange(); });
  // textEdited comes from the user's typing and not from setText, so a name filled in by the
  // program does not set the "edited" flags that mark a name or directory as the user's own.
  connect(InputFileNameEdit, &QLineEdit::textEdited, this, [this] { InputFileNameEditChange(); });
  connect(OutputFileNameEdit, &QLineEdit::textEdited, this, [this] { output_name_edited_ = true; });
  connect(InputDirectoryNameEdit, &QLineEdit::textEdited, this,
          [this] { InputDirectoryNameEditChange(); });
  connect(OutputDirectoryNameEdit, &QLineEdit::textEdited, this,
          [this] { output_directory_edited_ = true; });
  // Unlike the signals above, toggled is also sent when FormCreate sets a box. For the two
  // conversion boxes that does no harm: the members are loaded first, and the handlers store the
  // same value again.
  connect(ConvertAllCharactersCheckBox, &QCheckBox::toggled, this,
          [this] { ConvertAllCharactersCheckBoxChange(); });
  connect(RefuseLossyConversionsCheckBox, &QCheckBox::toggled, this,
          [this] { RefuseLossyConversionsCheckBoxChange(); });
  connect(OpenOutputFileCheckBox, &QCheckBox::toggled, this,
          [this] { OpenOutputFileCheckBoxChange(); });
  connect(OpenInputFileButton, &QPushButton::clicked, this, [this] { OpenInputFileButtonClick(); });
  connect(ConvertSingleFileButton, &QPushButton::clicked, this,
          [this] { ConvertSingleFileButtonClick(); });
  connect(OpenOutputFileButton, &QPushButton::clicked, this,
          [this] { OpenOutputFileButtonClick(); });
  connect(IncludeSubdirectoriesCheckBox, &QCheckBox::toggled, this,
          [this] { IncludeSubdirectoriesCheckBoxChange(); });
  connect(OpenInputDirectoryButton, &QPushButton::clicked, this,
          [this] { OpenInputDirectoryButtonClick(); });
  connect(OpenOutputDirectoryButton, &QPushButton::clicked, this,
          [this] { OpenOutputDirectoryButtonClick(); });
  connect(StartBatchConversionButton, &QPushButton::clicked, this,
          [this] { StartBatchConversionButtonClick(); });
  connect(StopBatchConversionButton, &QPushButton::clicked, this,
          [this] { StopBatchConversionButtonClick(); });
}

// Brings members and controls to the state the settings give. The order matters: the members are
// cleared, loadSettings overwrites them, each list is filled before an entry is selected, and the
// values at start are taken once everything is in place.
void TVarnokForm::FormCreate() {
  LithuanianCharsetPageControl->setCurrentWidget(TabSheetSingle);

  file_extensions_string_default = fromUtf8(varnok::settings::kDefaultFileExtensions);
  input_directory.clear();
  old_input_directory.clear();
  output_directory.clear();
  old_output_directory.clear();
  file_extensions_string.clear();
  stop_conversion = false;

  OutputMemo->clear();
  ResultsMemo->clear();

  loadSettings();

  FileExtensionsEdit->setText(file_extensions_string);
  IncludeSubdirectoriesCheckBox->setChecked(include_subdirectories);

  InputFileFormatComboBox->clear();
  // Index -1 comes first, so each charset stands one row below its number: row 0 is -1 and row 1
  // is charset 0. The + 1 in the selection below and the - 1 in InputFileFormatComboBoxChange both
  // depend on this.
  for (int i = -1; i < varnok::kCharsetCount; ++i) {
    InputFileFormatComboBox->addItem(charsetLabel(CharsetIndex{i}));
  }
  // This mode overrides the charset just loaded. closingValues reads the lists, so the value set
  // here is also the one handed over for saving, unless the user picks another.
  if (eformfiller_enabled) {
    input_charset_select = CharsetIndex::Dos771;
  }
  selectItem(InputFileFormatComboBox, varnok::to_int(input_charset_select) + 1);

  OutputFileFormatComboBox->clear();
  // Starts at 0, without the -1 entry of the input list, so here row and charset number are equal.
  for (int i = 0; i < varnok::kCharsetCount; ++i) {
    OutputFileFormatComboBox->addItem(charsetLabel(CharsetIndex{i}));
  }
  if (eformfiller_enabled) {
    output_charset_select = CharsetIndex::Utf8Bom;
  }
  selectItem(OutputFileFormatComboBox, varnok::to_int(output_charset_select));

  OutputFileComboBox->clear();
  OutputFileComboBox->addItem(tr("filename + _out + original file extention"));
  OutputFileComboBox->addItem(tr("filename + _out.txt"));
  // Row numbers have a meaning here, as autofilenaming_charset_select is used as a row. Only this
  // mode adds row 2, and it selects that row whatever was stored.
  if (eformfiller_enabled) {
    OutputFileComboBox->addItem(tr("filename + .ffdata (ABBYY eFormFiller format)"));
    selectItem(OutputFileComboBox, 2);
  } else {
    selectItem(OutputFileComboBox, autofilenaming_charset_select);
  }
  // Called directly, because a selection made by the program does not send activated.
  OutputFileComboBoxChange();

  OpenOutputFileCheckBox->setChecked(open_file_after_conversion_select);
  OutputFileNameEdit->clear();
  RefuseLossyConversionsCheckBox->setChecked(strict_select);
  ConvertAllCharactersCheckBox->setChecked(whole_text_select);
  // Needed besides the handler: if whole_text_select is false the box does not change, toggled is
  // not sent and the handler never runs.
  RefuseLossyConversionsCheckBox->setEnabled(whole_text_select);

  AboutMemo->setPlainText(aboutLines(ini_filename).join(QLatin1Char('\n')));

  // Taken from the controls and not from the file, so a fallback applied by a list handler is
  // already included and does not look like a change made by the user at closing.
  values_at_start_ = closingValues();
  // Said last, when the controls already hold the defaults that the message speaks of.
  if (!settings_read_error_.isEmpty()) {
    ErrorDlg(tr("The settings could not be read from\r\n%1\r\n%2\r\n"
                "The program starts with the default settings.")
                 .arg(ini_filename, settings_read_error_));
  }
}

// Each entry is one line of the memo and an empty string is a blank line. Sentences go through tr,
// while the charset names read the same in both languages.
QStringList TVarnokForm::aboutLines(const QString& ini_filename) {
  return {
      tr("Varnok v. %1").arg(QString::fromLatin1(varnok::kProductVersion)),
      QString(),
      QString(),
      QString::fromUtf8(varnok::kMakerUrl),
      QString(),
      tr("Before UTF-8 character encoding adoption, Lithuanians had used different "
         "character encodings which were incompatible between each other."),
      tr("\u201CVarnok\u201D converts between legacy character encodings and modern UTF-8."),
      QString(),
      tr("\u201CVarnok\u201D converts between:"),
      QStringLiteral("\u2022 ASCII;"),
      QStringLiteral("\u2022 772/774/775;"),
      QStringLiteral("\u2022 770 (IBM Baltic);"),
      QStringLiteral("\u2022 771/773/KBL;"),
      QStringLiteral("\u2022 Windows-1257/Baltic-RIM/Latin-7/ISO-8859-13;"),
      QStringLiteral("\u2022 Latin-4/ISO-8859-4/Latin-6/ISO-8859-10;"),
      QStringLiteral("\u2022 UTF-8;"),
      QStringLiteral("\u2022 UTF-8 BOM."),
      QString(),
      tr("Online version of \"Varnok\" (HTML5 + JavaScript) is available at the address:"),
      onlineAddress(),
      QString(),
      tr("Last updated: 2021-07-04"),
      QString(),
      tr("INI file location:"),
      ini_filename,
  };
}

// Fills members only; the controls change when FormCreate uses the values afterwards.
void TVarnokForm::loadSettings() {
  namespace settings = varnok::settings;
  // storedLanguage makes the same call with the same two folders, so the language and the other
  // settings come from the same file. Change both together.
  const auto location =
      settings::locate_settings_file(toPath(paths_.executable_dir), toPath(paths_.config_parent));
  ini_filename = displayPath(location.ini_filename);
  ini_filepath = displayPath(location.ini_filepath);

  // A file that cannot be read gives the defaults and is said once, here;
  // closing reads it again and leaves it alone rather than overwrite it.
  const auto read = settings::read_ini_file(location.ini_filename);
  // FormCreate takes an empty text to mean that reading succeeded.
  settings_read_error_ = QString::fromStdString(read.error);
  const auto s = settings::read_settings(read.document, paths_.home_dir.toStdString());
  input_charset_select = s.input_charset_select;
  output_charset_select = s.output_charset_select;
  autofilenaming_charset_select = s.autofilenaming_charset_select;
  open_file_after_conversion_select = s.open_file_after_conversion_select;
  // Settings hold their text as UTF-8. fromUtf8 here and toStdString in closingValues are the two
  // directions of one conversion and must stay a pair.
  file_extensions_string = fromUtf8(s.file_extensions);
  input_directory = fromUtf8(s.input_directory);
  output_directory = fromUtf8(s.output_directory);
  include_subdirectories = s.include_subdirectories;
  eformfiller_enabled = s.eformfiller_enabled;
  whole_text_select = s.whole_text_select;
  strict_select = s.strict_select;
  language = fromUtf8(s.language);
}

// More than a getter: it first brings the members up to date from the lists, the extensions edit
// and the subdirectories box. FormCreate calls it for the values at start, saveSettings for those
// at the end.
varnok::settings::ClosingValues TVarnokForm::closingValues() {
  InputFileFormatComboBoxChange();
  OutputFileFormatComboBoxChange();
  file_extensions_string = FileExtensionsEdit->text();
  include_subdirectories = IncludeSubdirectoriesCheckBox->isChecked();
  // The values are matched by position, so their order must follow ClosingValues. Two neighbouring
  // flags such as whole_text_select and strict_select could be swapped without the compiler
  // noticing.
  return {
      input_charset_select,
      output_charset_select,
      autofilenaming_charset_select,
      open_file_after_conversion_select,
      file_extensions_string.toStdString(),
      include_subdirectories,
      whole_text_select,
      strict_select,
      language.toStdString(),
  };
}

void TVarnokForm::saveSettings() {
  const auto values = closingValues();
  const std::string error = varnok::settings::save_settings(
      toPath(ini_filename), values, file_extensions_string_default.toStdString());
  // Saving is tried at every close, but a failure is reported only if something changed since the
  // start. Otherwise the user has lost nothing, for instance when the settings file lies in a
  // read-only folder.
  if (!error.empty() && values != values_at_start_) {
    ErrorDlg(tr("The settings could not be saved to\r\n%1\r\n%2")
                 .arg(ini_filename, QString::fromStdString(error)));
  }
}

void TVarnokForm::FormShow() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // Centres on the whole screen, panels included, using the window's present size, so any resize
    // has to come before the show. With no primary screen the place is left to the window system.
    move(centredIn(screen->geometry(), size()));
  }
}

void TVarnokForm::FormClose() {
  // No batch run goes on past this point (closeEvent waits for it to end).
  stop_conversion = true;
  // Runs while the window and its controls still exist, as closingValues reads them.
  saveSettings();
}

void TVarnokForm::InputFileFormatComboBoxChange() {
  // Undoes the shift of the input list: row 0 gives -1 and row 5 gives 4. With nothing selected
  // the number is -1 - 1 = -2, and where no charset answers to a number Autodetect is used.
  input_charset_select = varnok::charset_from_int(InputFileFormatComboBox->currentIndex() - 1)
                             .value_or(CharsetIndex::Autodetect);
}

void TVarnokForm::OutputFileFormatComboBoxChange() {
  // No shift here, as the output list starts at charset 0; Utf8Bom stands in when the row gives no
  // charset.
  output_charset_select = varnok::charset_from_int(OutputFileFormatComboBox->currentIndex())
                              .value_or(CharsetIndex::Utf8Bom);
}

void TVarnokForm::ConvertAllCharactersCheckBoxChange() {
  // strict_select is left as it is while its box is greyed out, so turning whole text on again
  // brings back the earlier choice.
  whole_text_select = ConvertAllCharactersCheckBox->isChecked();
  // Refusing lossy output is a choice of whole text; the letter rules have none.
  RefuseLossyConversionsCheckBox->setEnabled(whole_text_select);
}

void TVarnokForm::RefuseLossyConversionsCheckBoxChange() {
  strict_select = RefuseLossyConversionsCheckBox->isChecked();
}

// A null AParent makes this window the parent of the message.
void TVarnokForm::MessageDlgEx(const QString& AMsg, QWidget* AParent) {
  dialogs_.showMessage(AParent != nullptr ? AParent : this, AMsg);
}

// Can be called before the window is first shown, since FormCreate reports a settings error from
// within the constructor.
void TVarnokForm::ErrorDlg(const QString& AMsg) {
  dialogs_.showError(this, AMsg);
}

void TVarnokForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Spontaneous shows come from the window system, e.g. restoring a
  // minimised window; those keep the place the user gave it.
  if (!event->spontaneous()) {
    // Runs at each show the program asks for, not only the first, so hiding the window and showing
    // it again centres it anew.
    FormShow();
  }
}

void TVarnokForm::closeEvent(QCloseEvent* event) {
  // A batch run lets events through between files, so a close can arrive
  // with the run's handler still beneath this one. Stop the run and close
  // once it has returned: settings are saved after its last file, and the
  // window outlives the handler.
  if (batch_running_) {
    // Refuses this close and keeps the window open; the settings are not saved on this path.
    event->ignore();
    // The flag is tested first, so once the user has agreed, further attempts to close do not ask
    // again. The answer "Go on" changes nothing and the run continues.
    if (close_after_batch_ ||
        dialogs_.ask(this,
                     tr("A conversion is running. Stop it after the file under way and close?"),
                     tr("Stop and close"), tr("Go on"))) {
      close_after_batch_ = true;
      // Takes the same way as a press of the Stop button, so both ways of stopping a run behave
      // alike.
      StopBatchConversionButtonClick();
    }
    return;
  }
  // Comes before the base class handles the event, so the settings are written before the close
  // goes ahead.
  FormClose();
  QMainWindow::closeEvent(event);
}
