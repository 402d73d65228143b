# Most of the build's time goes to the test programs and to the window's and
# the command line's third-party headers (gtest, Qt, CLI11).

# A test program's files are compiled as one: each would otherwise generate
# the same gtest and library templates again. A test file keeps its helpers
# in its own namespace for this.
option(VARNOK_UNITY_TESTS "Compile each test program's files together" ON)
function(varnok_test_program target)
  if(VARNOK_UNITY_TESTS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
  endif()
endfunction()

# The window's and the command line's files precompile the headers most of
# them include. A compiler without precompiled headers, or VARNOK_PCH=OFF,
# builds the same.
option(VARNOK_PCH "Precompile the heavy third-party headers" ON)
function(varnok_precompile target)
  if(VARNOK_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# The widget classes the window's files use most.
set(VARNOK_QT_PCH <QCheckBox> <QComboBox> <QCoreApplication> <QDir> <QLabel> <QLineEdit>
    <QPlainTextEdit> <QPushButton> <QTabWidget>)
