# gtest, CLI11 and Qt's widget headers take most of the build's time; each
# target that includes them in most of its files compiles them once. A
# compiler without precompiled headers, or VARNOK_PCH=OFF, builds the same.
option(VARNOK_PCH "Precompile the heavy third-party headers" ON)

function(varnok_precompile target)
  if(VARNOK_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# What every test program includes.
set(VARNOK_TEST_PCH <gtest/gtest.h> <algorithm> <filesystem> <fstream> <string> <string_view>
    <vector>)
# The widget classes the window's files and its tests use most.
set(VARNOK_QT_PCH <QCheckBox> <QComboBox> <QCoreApplication> <QDir> <QLabel> <QLineEdit>
    <QPlainTextEdit> <QPushButton> <QTabWidget>)
