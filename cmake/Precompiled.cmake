# Precompiled headers: the standard library, JSON, Qt and GoogleTest headers that nearly every file of a
# target includes are parsed once per target instead of once per file, which was most of the build's time.
option(LUMENVALE_PCH "Precompile the headers most files include" ON)

set(LUMENVALE_PCH_STD
  <algorithm> <chrono> <cstdint> <filesystem> <functional> <map> <memory> <mutex> <optional> <string>
  <string_view> <utility> <variant> <vector>)
set(LUMENVALE_PCH_QT_CORE
  <QCoreApplication> <QDBusConnection> <QDBusMessage> <QObject> <QPointer> <QString> <QTimer>)
set(LUMENVALE_PCH_QT_WIDGETS
  <QApplication> <QColor> <QEvent> <QHBoxLayout> <QLabel> <QLineEdit> <QPainter> <QPainterPath>
  <QVBoxLayout> <QWidget>)
# The runtime and the root state machine are what most tests build on.
set(LUMENVALE_PCH_TESTS
  <gtest/gtest.h> <gmock/gmock.h> <nlohmann/json.hpp>
  "${PROJECT_SOURCE_DIR}/src/Runtime/Store.h"
  "${PROJECT_SOURCE_DIR}/tests/support/TestStore.h"
  "${PROJECT_SOURCE_DIR}/src/App/AppFeature.h")

# lumenvale_precompile(target core|platform|ui|tests|qt-tests)
function(lumenvale_precompile target kind)
  if(NOT LUMENVALE_PCH)
    return()
  endif()
  set(headers ${LUMENVALE_PCH_STD})
  if(kind STREQUAL "core")
    list(APPEND headers <nlohmann/json.hpp>)
  elseif(kind STREQUAL "platform")
    list(APPEND headers ${LUMENVALE_PCH_QT_CORE})
  elseif(kind STREQUAL "ui")
    list(APPEND headers ${LUMENVALE_PCH_QT_CORE} ${LUMENVALE_PCH_QT_WIDGETS})
  elseif(kind STREQUAL "tests")
    list(APPEND headers ${LUMENVALE_PCH_TESTS})
  elseif(kind STREQUAL "qt-tests")
    list(APPEND headers ${LUMENVALE_PCH_TESTS} ${LUMENVALE_PCH_QT_CORE} ${LUMENVALE_PCH_QT_WIDGETS}
         <QSignalSpy> <QTest>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# GLib names struct members "signals", which Qt's keywords turn into a macro: files that include GLib
# (libsecret) are compiled without the precompiled Qt headers.
function(lumenvale_precompile_skip_glib)
  foreach(source ${ARGN})
    file(STRINGS ${source} glib REGEX "#include <(libsecret|glib|gio)/")
    if(glib)
      set_source_files_properties(${source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()
