// Handlers of the "Single file" page, members of the main window.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "app/varnok_form.h"
#include "single/auto_naming.h"

void TVarnokForm::OutputFileComboBoxChange() {
  const QString input = InputFileNameEdit->text();
  const int entry = OutputFileComboBox->currentIndex();
  if (input.isEmpty()) {
    OutputFileNameEdit->clear();
  } else if (const auto name = varnok::derive_output_name(input.toStdString(), entry)) {
    OutputFileNameEdit->setText(QString::fromStdString(*name));
  }
  // Only the eFormFiller mode has the third entry, and only it steers the
  // output charset.
  if (OutputFileComboBox->count() == 3) {
    output_charset_select = varnok::eformfiller_output_charset(entry, output_charset_select);
    OutputFileFormatComboBox->setCurrentIndex(varnok::to_int(output_charset_select));
  }
  autofilenaming_charset_select = entry;
}

void TVarnokForm::OpenOutputFileCheckBoxChange() {
  open_file_after_conversion_select = OpenOutputFileCheckBox->isChecked();
}

// The file choosers and the conversion come with the single-file workflow.
void TVarnokForm::OpenInputFileButtonClick() {}

void TVarnokForm::ConvertSingleFileButtonClick() {}

void TVarnokForm::OpenOutputFileButtonClick() {}
