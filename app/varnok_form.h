// The main window: every control as a named member, the state that the
// handlers share, and the handlers themselves. The single-file and batch
// pages' handlers are defined in single_page.cpp and batch_page.cpp.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "engine/io/file_convert.h"
#include "engine/letters/charsets.h"
#include "settings/settings.h"

class Dialogs;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QThreadPool;
struct ExactCharsets;
struct PreviewRequest;
struct PreviewResult;

// Where start-up looks for things; tests point these at temporary folders.
struct StartupPaths {
  QString executable_dir;  // the running program's folder
  QString config_parent;   // per-user local application data: ~/.config, AppData\Local
  QString home_dir;        // the user's home folder, ending in a separator

  [[nodiscard]] static StartupPaths fromPlatform();
};

class TVarnokForm : public QMainWindow {
  Q_OBJECT

 public:
  // Builds the controls and runs FormCreate. `dialogs` must outlive the window.
  TVarnokForm(Dialogs& dialogs, const StartupPaths& paths, QWidget* parent = nullptr);
  ~TVarnokForm() override;

  // Handlers of the window.
  void FormCreate();
  void FormShow();
  void FormClose();
  void InputFileFormatComboBoxChange();
  void OutputFileFormatComboBoxChange();
  void ConvertAllCharactersCheckBoxChange();
  void RefuseLossyConversionsCheckBoxChange();

  // Handlers of the "Single file" page (single_page.cpp).
  void OutputFileComboBoxChange();
  void InputFileNameEditChange();
  void OpenOutputFileCheckBoxChange();
  void OpenInputFileButtonClick();
  void ConvertSingleFileButtonClick();
  void OpenOutputFileButtonClick();

  // A file or folder from outside the window (open_from_outside.cpp): a
  // file becomes the "Single file" page's input, a folder the "Batch
  // convert" page's input directory. Of several names the first file wins,
  // else the first folder.
  void FormDropFiles(const QStringList& AFileNames);
  // The program's arguments, without its own name: the first is opened as a
  // dropped one would be.
  void OpenCommandLine(const QStringList& AArguments);

  // The preview of the "Single file" page (preview_page.cpp): read again
  // from the input and the charset choices, off the GUI thread.
  void RefreshPreview();
  // Waits until the preview being made is shown; true when it is.
  bool waitForPreview(int AMilliseconds = 30000);

  // Lists what a batch run would do to each file, writing nothing
  // (batch_check.cpp).
  void CheckBatchButtonClick();

  // Handlers of the "Batch convert" page (batch_page.cpp).
  void IncludeSubdirectoriesCheckBoxChange();
  void InputDirectoryNameEditChange();
  void OpenInputDirectoryButtonClick();
  void OpenOutputDirectoryButtonClick();
  void StartBatchConversionButtonClick();
  void StopBatchConversionButtonClick();

  // An information message with one OK button, centred over AParent (this
  // window when null); returns when the user has closed it.
  void MessageDlgEx(const QString& AMsg, QWidget* AParent = nullptr);
  // The same for a failure, with an error's title and icon.
  void ErrorDlg(const QString& AMsg);

  // Converts one file by the two charset lists and the whole-text boxes and
  // shows the outcome: in the memos while the "Single file" page is active,
  // failures in messages (in a batch run, whole text's refusals are listed
  // after the run instead). Leaves input_charset_select,
  // output_charset_select, number_of_replaced_letters and last_conversion
  // for the caller; they are meaningful only when the input could be read,
  // which the result tells (it has been reported).
  varnok::FileError ConvertLithuanianFile(const QString& input_filename_string,
                                          const QString& output_filename_string);
  varnok::FileError ConvertLithuanianFile(const std::filesystem::path& input,
                                          const std::filesystem::path& output);

  [[nodiscard]] Dialogs& dialogs() const { return dialogs_; }

  // The About page's lines for a settings file name.
  [[nodiscard]] static QStringList aboutLines(const QString& ini_filename);

  // Controls, named after role and kind (also their object names).
  QMenuBar* MainMenu = nullptr;
  QTabWidget* LithuanianCharsetPageControl = nullptr;
  QLabel* InputFileFormatLabel = nullptr;
  QComboBox* InputFileFormatComboBox = nullptr;
  QLabel* OutputFileFormatLabel = nullptr;
  QComboBox* OutputFileFormatComboBox = nullptr;
  QPlainTextEdit* ResultsMemo = nullptr;
  QPlainTextEdit* OutputMemo = nullptr;
  QCheckBox* ConvertAllCharactersCheckBox = nullptr;
  QCheckBox* RefuseLossyConversionsCheckBox = nullptr;

  QWidget* TabSheetSingle = nullptr;
  QLabel* InputFileNameLabel = nullptr;
  QLineEdit* InputFileNameEdit = nullptr;
  QLabel* OutputFileNameLabel = nullptr;
  QLineEdit* OutputFileNameEdit = nullptr;
  QLabel* OutpuFileAutoNameLabel = nullptr;
  QComboBox* OutputFileComboBox = nullptr;
  QCheckBox* OpenOutputFileCheckBox = nullptr;
  QPushButton* OpenInputFileButton = nullptr;
  QPushButton* ConvertSingleFileButton = nullptr;
  QPushButton* OpenOutputFileButton = nullptr;
  // The exact code page of an entry that stands for several, and the
  // preview's account of the input.
  QLabel* InputCodePageLabel = nullptr;
  QComboBox* InputCodePageComboBox = nullptr;
  QLabel* OutputCodePageLabel = nullptr;
  QComboBox* OutputCodePageComboBox = nullptr;
  QLabel* PreviewLabel = nullptr;

  QWidget* TabSheetBatchConvert = nullptr;
  QLabel* InputDirectoryNameLabel = nullptr;
  QCheckBox* IncludeSubdirectoriesCheckBox = nullptr;
  QLineEdit* InputDirectoryNameEdit = nullptr;
  QLabel* OutputDirectoryNameLabel = nullptr;
  QLineEdit* OutputDirectoryNameEdit = nullptr;
  QLabel* FileExtensionsLabel = nullptr;
  QLineEdit* FileExtensionsEdit = nullptr;
  QLabel* ConvertProgressLabel = nullptr;
  QProgressBar* ConvertProgressBar = nullptr;
  QPushButton* OpenInputDirectoryButton = nullptr;
  QPushButton* OpenOutputDirectoryButton = nullptr;
  QPushButton* StartBatchConversionButton = nullptr;
  QPushButton* StopBatchConversionButton = nullptr;
  QPushButton* CheckBatchButton = nullptr;

  QWidget* TabSheetAbout = nullptr;
  QPlainTextEdit* AboutMemo = nullptr;

  // State the handlers share; one instance for the whole run.
  varnok::CharsetIndex input_charset_select = varnok::CharsetIndex::Autodetect;
  varnok::CharsetIndex output_charset_select = varnok::CharsetIndex::Utf8Bom;
  std::int64_t number_of_replaced_letters = 0;
  varnok::FileConversion last_conversion;  // everything the last conversion found
  bool whole_text_select = false;          // mirrors ConvertAllCharactersCheckBox
  bool strict_select = false;              // mirrors RefuseLossyConversionsCheckBox
  std::int32_t autofilenaming_charset_select = 0;
  bool open_file_after_conversion_select = false;
  QString file_extensions_string;
  QString file_extensions_string_default;
  QString input_directory;
  QString output_directory;
  QString old_input_directory;
  QString old_output_directory;
  bool include_subdirectories = false;
  bool eformfiller_enabled = false;
  QString language;  // the "language" key: start-up chose the texts by it
  bool stop_conversion = false;
  // Files handed to the conversion in the current batch run.
  std::int64_t number_of_converted_files = 0;
  QString ini_filename;  // the settings file in use, fixed at start-up
  QString ini_filepath;  // the per-user settings folder the location rule computed

  // Called after each file of a batch run, once its progress shows and before
  // the window handles pending events: where tests act as the user would.
  std::function<void()> after_batch_file;
  // The threads a whole-text batch run converts on; 0: one per core.
  std::size_t batch_jobs = 0;

  // Once set, a conversion under way ends at its next chunk with its output
  // left as it was (the program sets it when asked by the system to end).
  const std::atomic<bool>* conversion_stop = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void createSharedBand(QWidget* central);
  void createSinglePage();
  void createBatchPage();
  void createAboutPage();
  void createPreviewControls();
  void createBatchCheckButton();
  void installDrops();
  void placeMemos();
  void useInputDirectory(const QString& chosen);
  void deriveOutputName();
  void fillCodePageList(QComboBox* list, varnok::CharsetIndex entry);
  void showPreview(std::uint64_t generation, const PreviewResult& result);
  void clearPreview();
  [[nodiscard]] PreviewRequest previewRequest() const;
  [[nodiscard]] std::optional<varnok::Encoding> chosenMember(const QComboBox* list,
                                                             varnok::CharsetIndex entry) const;
  void connectHandlers();
  void loadSettings();
  [[nodiscard]] varnok::settings::ClosingValues closingValues();
  void saveSettings();
  void restoreSinglePageIdle();
  // The charsets and mode the controls ask for now.
  struct ConversionChoices {
    varnok::ConversionOptions options;
    varnok::CharsetIndex from = varnok::CharsetIndex::Autodetect;
    varnok::CharsetIndex to = varnok::CharsetIndex::Utf8;
  };
  [[nodiscard]] ConversionChoices chosenConversion() const;
  void showOutputText(const std::filesystem::path& output, varnok::Encoding encoding);
  [[nodiscard]] ExactCharsets wholeTextCharsets(const std::filesystem::path& input,
                                                const ConversionChoices& chosen, bool single) const;
  // Converts one file by choices fixed beforehand, in whole text by the code
  // pages `exact` gives (none: those that suit the file). Touches no
  // control, so a batch's workers run it.
  [[nodiscard]] static varnok::FileConversion convertByChoices(
      const std::filesystem::path& input, const std::filesystem::path& output,
      const ConversionChoices& chosen, const ExactCharsets* exact = nullptr);
  bool mayOverwriteInput(const std::filesystem::path& input, const std::filesystem::path& output);
  bool mayOverwriteInputFolder();
  bool prepareBatchDirectories();
  void convertBatchFiles();
  void showBatchSummary();
  void keepBatchBusy();
  void noteBatchFile(const QString& name, const varnok::FileConversion& r);
  void batchFailure(const QString& message, const QString& reason);
  [[nodiscard]] QString detectedCharsetText(const varnok::FileConversion& r) const;
  void reportNotConverted(const varnok::FileConversion& r, const std::filesystem::path& input,
                          const std::filesystem::path& output);

  Dialogs& dialogs_;
  StartupPaths paths_;
  // What closing would write had the user changed nothing; a failed save is
  // worth a message only when the user's own changes are lost.
  varnok::settings::ClosingValues values_at_start_;
  QString settings_read_error_;         // why the settings file could not be read, once
  bool batch_running_ = false;          // a batch run's handler is on the stack
  bool converting_batch_file_ = false;  // the conversion runs for the batch loop
  // The files of this batch run worth a look, one line each: failures, and in
  // whole text refusals, repairs and losses.
  QStringList batch_notes_;
  std::int64_t batch_not_converted_ = 0;     // skipped, refused or failed: nothing written
  std::int64_t batch_refused_ = 0;           // whole text refused to write it
  std::int64_t batch_failed_ = 0;            // its input or output failed
  std::int64_t batch_binary_ = 0;            // skipped as binary data
  std::int64_t batch_mixed_ = 0;             // read in two charsets
  bool batch_stopped_ = false;               // Stop ended the run early
  bool batch_failure_asked_ = false;         // the run's first failure asked whether to go on
  std::int64_t batch_other_characters_ = 0;  // letters only: changed or dropped, in files written
  QString batch_file_name_;                  // the file under way, as its lines name it
  QStringList batch_unmatched_;              // whole text: typed masks that selected no file
  bool output_directory_made_ = false;       // this run created the output directory
  QString batch_last_step_;                  // where the run was after its last file
  // What a run fixed at Start, so that ticking a box meanwhile does not turn
  // the rest of the run into another mode: whole text and strict, and in
  // whole text the two charsets.
  std::optional<ConversionChoices> batch_choices_;
  bool close_after_batch_ = false;  // the window was closed during that run
  // A whole-text file a batch worker converted, for ConvertLithuanianFile to
  // report on this thread in its turn.
  std::optional<varnok::FileConversion> batch_result_;
  // The user typed or chose the output name (folder) since it was derived
  // from the input: a new input then leaves it alone.
  bool output_name_edited_ = false;
  bool output_directory_edited_ = false;
  // Previews are made one at a time on a thread of their own; a result
  // whose generation is not the latest is dropped.
  std::unique_ptr<QThreadPool> preview_pool_;
  std::uint64_t preview_generation_ = 0;
  bool preview_pending_ = false;
};
