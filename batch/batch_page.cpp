// Handlers of the "Batch convert" page, members of the main window.
#include <QCheckBox>

#include "app/varnok_form.h"

void TVarnokForm::IncludeSubdirectoriesCheckBoxChange() {
  include_subdirectories = IncludeSubdirectoriesCheckBox->isChecked();
}

// The directory choosers and the run come with the batch workflow.
void TVarnokForm::OpenInputDirectoryButtonClick() {}

void TVarnokForm::OpenOutputDirectoryButtonClick() {}

void TVarnokForm::StartBatchConversionButtonClick() {}

void TVarnokForm::StopBatchConversionButtonClick() {}
