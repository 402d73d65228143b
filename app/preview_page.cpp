// The preview on the "Single file" page: as soon as the page has an input,
// the output memo shows the input's first part as the conversion would read
// it, until a conversion writes there. The exact-code-page lists beside it
// name one member of an entry that stands for several.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QThreadPool>

#include "app/anchor_layout.h"
#include "app/file_names.h"
#include "app/preview.h"
#include "app/qt_text.h"
#include "app/varnok_form.h"
#include "engine/io/preview.h"

namespace {

using varnok::CharsetIndex;

CharsetIndex inputEntry(const QComboBox* list) {
  return varnok::charset_from_int(list->currentIndex() - 1).value_or(CharsetIndex::Autodetect);
}

CharsetIndex outputEntry(const QComboBox* list) {
  const auto c = varnok::charset_from_int(list->currentIndex()).value_or(CharsetIndex::Utf8Bom);
  return c == CharsetIndex::Autodetect ? CharsetIndex::Utf8Bom : c;
}

// The memos' two arrangements: the Parts' one, and whole text's, where the
// results memo shows a whole report without scrolling.
constexpr QRect kResultsMemo(9, 397, 931, 59);
constexpr QRect kOutputMemo(9, 464, 931, 137);
constexpr QRect kWholeTextResultsMemo(9, 397, 931, 98);
constexpr QRect kWholeTextOutputMemo(9, 503, 931, 98);

}  // namespace

void TVarnokForm::createPreviewControls() {
  auto* page = TabSheetSingle;
  InputCodePageComboBox = new QComboBox(page);
  InputCodePageComboBox->setObjectName("InputCodePageComboBox");
  InputCodePageLabel = new QLabel(tr("Input code page"), page);
  InputCodePageLabel->setObjectName("InputCodePageLabel");
  InputCodePageLabel->setBuddy(InputCodePageComboBox);
  OutputCodePageComboBox = new QComboBox(page);
  OutputCodePageComboBox->setObjectName("OutputCodePageComboBox");
  OutputCodePageLabel = new QLabel(tr("Output code page"), page);
  OutputCodePageLabel->setObjectName("OutputCodePageLabel");
  OutputCodePageLabel->setBuddy(OutputCodePageComboBox);
  PreviewLabel = new QLabel(page);
  PreviewLabel->setObjectName("PreviewLabel");
  PreviewLabel->setWordWrap(true);
  PreviewLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  PreviewLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

  // In the free space right of the auto-naming list and of the buttons.
  auto* layout = static_cast<AnchorLayout*>(page->layout());
  using A = AnchorLayout;
  layout->place(InputCodePageLabel, {680, 118, 0, 0}, A::kTopRight);
  layout->place(InputCodePageComboBox, {680, 141, 249, 23}, A::kTopRight);
  layout->place(OutputCodePageLabel, {680, 168, 0, 0}, A::kTopRight);
  layout->place(OutputCodePageComboBox, {680, 185, 249, 23}, A::kTopRight);
  layout->place(PreviewLabel, {480, 212, 449, 47}, A::kTopLeftRight);

  preview_pool_ = std::make_unique<QThreadPool>();
  preview_pool_->setMaxThreadCount(1);

  connect(InputFileNameEdit, &QLineEdit::textChanged, this, [this] { RefreshPreview(); });
  connect(InputFileFormatComboBox, &QComboBox::currentIndexChanged, this, [this] {
    fillCodePageList(InputCodePageComboBox, inputEntry(InputFileFormatComboBox));
    RefreshPreview();
  });
  connect(OutputFileFormatComboBox, &QComboBox::currentIndexChanged, this, [this] {
    fillCodePageList(OutputCodePageComboBox, outputEntry(OutputFileFormatComboBox));
    RefreshPreview();
  });
  connect(ConvertAllCharactersCheckBox, &QCheckBox::toggled, this, [this] {
    fillCodePageList(InputCodePageComboBox, inputEntry(InputFileFormatComboBox));
    fillCodePageList(OutputCodePageComboBox, outputEntry(OutputFileFormatComboBox));
    placeMemos();
    RefreshPreview();
  });
  connect(InputCodePageComboBox, &QComboBox::activated, this, [this] { RefreshPreview(); });
  connect(OutputCodePageComboBox, &QComboBox::activated, this, [this] { RefreshPreview(); });
  fillCodePageList(InputCodePageComboBox, CharsetIndex::Autodetect);
  fillCodePageList(OutputCodePageComboBox, CharsetIndex::Utf8Bom);
}

// The first entry lets the text decide; the others name each member. Only
// whole text tells the members apart: the letter rules read them alike.
void TVarnokForm::fillCodePageList(QComboBox* list, CharsetIndex entry) {
  const auto members = varnok::entry_members(entry);
  list->clear();
  list->addItem(tr("Automatic"));
  for (const varnok::Encoding e : members) {
    list->addItem(encodingName(e));
  }
  list->setCurrentIndex(0);
  list->setEnabled(ConvertAllCharactersCheckBox->isChecked() && members.size() > 1);
}

std::optional<varnok::Encoding> TVarnokForm::chosenMember(const QComboBox* list,
                                                          CharsetIndex entry) const {
  const auto members = varnok::entry_members(entry);
  const int i = list->currentIndex() - 1;
  if (!list->isEnabled() || i < 0 || i >= static_cast<int>(members.size())) {
    return std::nullopt;
  }
  return members[static_cast<std::size_t>(i)];
}

PreviewRequest TVarnokForm::previewRequest() const {
  PreviewRequest request;
  request.input = toPath(InputFileNameEdit->text());
  request.whole_text = ConvertAllCharactersCheckBox->isChecked();
  request.from = inputEntry(InputFileFormatComboBox);
  request.to = outputEntry(OutputFileFormatComboBox);
  if (request.whole_text) {
    request.from_member = chosenMember(InputCodePageComboBox, request.from);
    request.to_member = chosenMember(OutputCodePageComboBox, request.to);
  }
  return request;
}

void TVarnokForm::placeMemos() {
  auto* layout = static_cast<AnchorLayout*>(centralWidget()->layout());
  const bool whole_text = ConvertAllCharactersCheckBox->isChecked();
  layout->move(ResultsMemo, whole_text ? kWholeTextResultsMemo : kResultsMemo);
  layout->move(OutputMemo, whole_text ? kWholeTextOutputMemo : kOutputMemo);
}

void TVarnokForm::clearPreview() {
  OutputMemo->setExtraSelections({});
  PreviewLabel->clear();
}

void TVarnokForm::RefreshPreview() {
  const std::uint64_t generation = ++preview_generation_;
  if (InputFileNameEdit->text().isEmpty()) {
    preview_pending_ = false;
    clearPreview();
    return;
  }
  preview_pending_ = true;
  const PreviewRequest request = previewRequest();
  preview_pool_->start([this, request, generation] {
    const PreviewResult result = makePreview(request);
    // The window waits for this pool before it goes, so `this` outlives
    // the call; a result for a window already closed is never delivered.
    QMetaObject::invokeMethod(
        this, [this, result, generation] { showPreview(generation, result); },
        Qt::QueuedConnection);
  });
}

bool TVarnokForm::waitForPreview(int AMilliseconds) {
  if (!preview_pool_->waitForDone(AMilliseconds)) {
    return false;
  }
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
  return !preview_pending_;
}

void TVarnokForm::showPreview(std::uint64_t generation, const PreviewResult& result) {
  // A newer input, or a conversion that wrote the memos since, wins; and the
  // shared memos belong to the batch page while it is shown.
  if (generation != preview_generation_ ||
      LithuanianCharsetPageControl->currentWidget() != TabSheetSingle) {
    return;
  }
  preview_pending_ = false;
  PreviewLabel->setText(result.status);
  // The memo no longer shows what the last conversion wrote.
  ResultsMemo->clear();
  OutputMemo->setExtraSelections({});
  OutputMemo->setPlainText(result.text);
  // The first entry names what the text chose while it stands.
  if (InputCodePageComboBox->isEnabled() && InputCodePageComboBox->currentIndex() == 0 &&
      result.from_used) {
    InputCodePageComboBox->setItemText(0,
                                       tr("Automatic (%1)").arg(encodingName(*result.from_used)));
  }
  if (OutputCodePageComboBox->isEnabled() && OutputCodePageComboBox->currentIndex() == 0 &&
      result.shown) {
    OutputCodePageComboBox->setItemText(0, tr("Automatic (%1)").arg(encodingName(result.to_used)));
  }
  QList<QTextEdit::ExtraSelection> marks;
  marks.reserve(result.marks.size());
  QTextCharFormat marked;
  marked.setBackground(QColor(255, 200, 120));
  marked.setForeground(Qt::black);
  for (const int at : result.marks) {
    QTextEdit::ExtraSelection s;
    s.cursor = QTextCursor(OutputMemo->document());
    s.cursor.setPosition(at);
    s.cursor.setPosition(at + 1, QTextCursor::KeepAnchor);
    s.format = marked;
    marks << s;
  }
  OutputMemo->setExtraSelections(marks);
}
