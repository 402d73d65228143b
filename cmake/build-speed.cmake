# Most of the build's time goes to the test programs and to the window's and
# the command line's third-party headers (gtest, Qt, CLI11).

# A test program's files, and the window's and the command line's, are
# compiled together: each file would otherwise generate the same gtest, Qt
# and CLI11 templates again (and instrument them again under the
# sanitizers). A file keeps its helpers in its own namespace for this.
option(VARNOK_UNITY "Compile the files of the test programs, the window and the command line together"
       ON)
function(varnok_unity target)  # [BATCH_SIZE]: files per unit, 0 for all
  set(batch 0)
  if(ARGC GREATER 1)
    set(batch ${ARGV1})
  endif()
  if(VARNOK_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  endif()
endfunction()
function(varnok_test_program target)
  varnok_unity(${target})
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
